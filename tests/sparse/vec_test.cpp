// The library's own vector loops against plain scalar loops that sum in
// the order the header promises: the bits must agree exactly, for every
// length around the loops' steps (8, 4 and 32 entries), vectors starting
// one double off alignment, strided vectors and every column count of the
// matrix-vector products. The values span many magnitudes, so that another
// order of summation would round otherwise.
//
// The same tests are also built with the loops compiled without
// optimisation (sparse_vec_O0_tests): there every helper of the loops is
// kept out of line unless forced inline, and a vector value passed between
// an AVX2 clone and a helper built for the baseline arrives broken.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "zephsol/sparse/vec.h"

namespace zephsol::sparse {
namespace {

// Values of random sign and magnitude 2^-20 .. 2^20.
std::vector<double> values(std::size_t n, unsigned seed) {
  std::mt19937_64 g(seed);
  std::uniform_real_distribution<double> mant(0.5, 1.0), expo(-20.0, 20.0);
  std::vector<double> v(n);
  for (double& x : v) x = (g() & 1 ? -1.0 : 1.0) * std::ldexp(mant(g), static_cast<int>(expo(g)));
  return v;
}

// ((s0 + s4) + (s2 + s6)) + ((s1 + s5) + (s3 + s7)), entry i to sum i mod 8.
double dot_in_order(i64 n, const double* x, i64 incx, const double* y) {
  double s[8] = {};
  for (i64 i = 0; i < n; ++i) s[i % 8] = s[i % 8] + x[i * incx] * y[i];
  return ((s[0] + s[4]) + (s[2] + s[6])) + ((s[1] + s[5]) + (s[3] + s[7]));
}

bool same_bits(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

// Lengths around every step of the loops.
const i64 kLengths[] = {0, 1, 3, 4, 5, 7, 8, 9, 15, 16, 31, 32, 33, 36, 39, 63, 64, 65, 100, 131};

TEST(VectorLoops, ElementwiseAndDotGiveTheBitsOfTheirOrder) {
  for (i64 n : kLengths) {
    for (i64 off : {0, 1}) {
      SCOPED_TRACE(::testing::Message() << "n " << n << " offset " << off);
      std::vector<double> xs = values(n + off + 1, 7 + n), ys = values(n + off + 1, 11 + n);
      const double* x = xs.data() + off;
      const double a = -0.3125 * std::sqrt(3.0);

      EXPECT_EQ(std::bit_cast<std::uint64_t>(vec::dot(n, x, ys.data() + off)),
                std::bit_cast<std::uint64_t>(dot_in_order(n, x, 1, ys.data() + off)));

      std::vector<double> axpy = ys, scal = ys, sub = ys, ra = ys, rs = ys, rd = ys;
      vec::axpy(n, a, x, axpy.data() + off);
      vec::scal(n, a, scal.data() + off);
      vec::sub(n, x, sub.data() + off);
      for (i64 i = 0; i < n; ++i) {
        ra[off + i] = ra[off + i] + a * x[i];
        rs[off + i] = a * rs[off + i];
        rd[off + i] = rd[off + i] - x[i];
      }
      EXPECT_TRUE(same_bits(axpy, ra));
      EXPECT_TRUE(same_bits(scal, rs));
      EXPECT_TRUE(same_bits(sub, rd));
    }
  }
}

TEST(VectorLoops, MatrixVectorProductsGiveTheBitsOfTheirOrder) {
  struct Case {
    i64 incx, incy;
  };
  for (i64 m : kLengths) {
    for (i64 n : {0, 1, 3, 4, 5, 8, 9}) {
      for (Case c : {Case{1, 1}, Case{3, 1}, Case{1, 2}, Case{2, 3}}) {
        SCOPED_TRACE(::testing::Message() << "m " << m << " n " << n << " incx " << c.incx << " incy " << c.incy);
        const i64 lda = m + 3, off = 1;  // columns and vectors one double off alignment
        const std::vector<double> a = values(off + lda * n + 1, 13 + m * 16 + n);
        const double* A = a.data() + off;
        const double alpha = 1.0 / 3.0;

        // y := y + alpha A x: each y(i) takes the columns in turn.
        const std::vector<double> xn = values(off + n * c.incx + 1, 17 + m), y0 = values(off + m * c.incy + 1, 19 + n);
        std::vector<double> yn = y0, rn = y0;
        vec::gemv_n(m, n, alpha, A, lda, xn.data() + off, c.incx, yn.data() + off, c.incy);
        for (i64 j = 0; j < n; ++j) {
          const double b = alpha * xn[off + j * c.incx];
          for (i64 i = 0; i < m; ++i) rn[off + i * c.incy] = rn[off + i * c.incy] + A[i + j * lda] * b;
        }
        EXPECT_TRUE(same_bits(yn, rn));

        // y := beta y + alpha A^T x, and with beta 0 y is not read.
        const std::vector<double> xt = values(off + m * c.incx + 1, 23 + n), z0 = values(off + n * c.incy + 1, 29 + m);
        for (double beta : {0.0, -1.5}) {
          std::vector<double> yt = z0, rt = z0;
          if (beta == 0.0)
            for (i64 j = 0; j < n; ++j) yt[off + j * c.incy] = std::nan("");
          vec::gemv_t(m, n, alpha, A, lda, xt.data() + off, c.incx, beta, yt.data() + off, c.incy);
          for (i64 j = 0; j < n; ++j) {
            const double s = dot_in_order(m, xt.data() + off, c.incx, A + j * lda);
            double& r = rt[off + j * c.incy];
            r = beta == 0.0 ? alpha * s : beta * r + alpha * s;
          }
          EXPECT_TRUE(same_bits(yt, rt)) << "beta " << beta;
        }
      }
    }
  }
}

}  // namespace
}  // namespace zephsol::sparse
