// The library's own vector loops (zephsol/sparse/vec.h). Pairs of entries
// go through the processor's vector registers as GCC vector values, loaded
// and stored without alignment; every lane and every entry left over does
// the same operations in the same order, so the bits follow from the
// values and their indices alone. The file is compiled without contraction
// of products and sums into fused operations, which a build for another
// processor might otherwise apply to some entries and not to others.
#include "zephsol/sparse/vec.h"

#include <cstring>
#include <vector>

namespace zephsol::sparse::vec {
namespace {

using v2 = double __attribute__((vector_size(16)));

inline v2 load(const double* p) {
  v2 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
inline void store(double* p, v2 v) { std::memcpy(p, &v, sizeof v); }

// The eight partial sums of a dot product, as four pairs.
struct Sums {
  v2 s[4] = {};
  // Entries i0..i0+7 of x and y (i0 a multiple of 8).
  void add8(const double* x, const double* y) {
    for (int q = 0; q < 4; ++q) s[q] += load(x + 2 * q) * load(y + 2 * q);
  }
  // The last r < 8 entries, the lanes past them given zeros.
  void add_tail(const double* x, const double* y, i64 r) {
    double tx[8] = {}, ty[8] = {};
    for (i64 i = 0; i < r; ++i) tx[i] = x[i], ty[i] = y[i];
    add8(tx, ty);
  }
  // ((s0 + s4) + (s2 + s6)) + ((s1 + s5) + (s3 + s7)).
  double total() const {
    const v2 v = (s[0] + s[2]) + (s[1] + s[3]);
    return v[0] + v[1];
  }
};

// x gathered to unit stride in scratch of the calling thread.
const double* unit_stride(i64 n, const double* x, i64 incx) {
  if (incx == 1) return x;
  thread_local std::vector<double> g;
  g.resize(static_cast<std::size_t>(n));
  for (i64 i = 0; i < n; ++i) g[static_cast<std::size_t>(i)] = x[i * incx];
  return g.data();
}

// y(i) := (((y(i) + c0(i) b0) + c1(i) b1) + c2(i) b2) + c3(i) b3 for the
// first `nc` of the four columns.
template <int nc>
void columns_into(i64 m, const double* const* c, const double* b, double* y, i64 incy) {
  i64 i = 0;
  if (incy == 1) {
    for (; i + 2 <= m; i += 2) {
      v2 v = load(y + i);
      for (int q = 0; q < nc; ++q) v = v + load(c[q] + i) * b[q];
      store(y + i, v);
    }
  }
  for (; i < m; ++i) {
    double v = y[i * incy];
    for (int q = 0; q < nc; ++q) v = v + c[q][i] * b[q];
    y[i * incy] = v;
  }
}

}  // namespace

double dot(i64 n, const double* x, const double* y) {
  Sums s;
  i64 i = 0;
  for (; i + 8 <= n; i += 8) s.add8(x + i, y + i);
  if (i < n) s.add_tail(x + i, y + i, n - i);
  return s.total();
}

double dot(i64 n, const double* x, i64 incx, const double* y, i64 incy) {
  if (incx == 1 && incy == 1) return dot(n, x, y);
  double s[8] = {};
  for (i64 i = 0; i < n; ++i) s[i % 8] += x[i * incx] * y[i * incy];
  return ((s[0] + s[4]) + (s[2] + s[6])) + ((s[1] + s[5]) + (s[3] + s[7]));
}

void axpy(i64 n, double a, const double* x, double* y) {
  for (i64 i = 0; i < n; ++i) y[i] = y[i] + a * x[i];
}

void scal(i64 n, double a, double* x) {
  for (i64 i = 0; i < n; ++i) x[i] = a * x[i];
}

void sub(i64 n, const double* x, double* y) {
  for (i64 i = 0; i < n; ++i) y[i] = y[i] - x[i];
}

void gemv_n(i64 m, i64 n, double alpha, const double* a, i64 lda, const double* x, i64 incx, double* y, i64 incy) {
  if (m <= 0) return;
  i64 j = 0;
  for (; j + 4 <= n; j += 4) {
    const double* c[4] = {a + j * lda, a + (j + 1) * lda, a + (j + 2) * lda, a + (j + 3) * lda};
    const double b[4] = {alpha * x[j * incx], alpha * x[(j + 1) * incx], alpha * x[(j + 2) * incx],
                         alpha * x[(j + 3) * incx]};
    columns_into<4>(m, c, b, y, incy);
  }
  for (; j < n; ++j) {
    const double* c[1] = {a + j * lda};
    const double b[1] = {alpha * x[j * incx]};
    columns_into<1>(m, c, b, y, incy);
  }
}

void gemv_t(i64 m, i64 n, double alpha, const double* a, i64 lda, const double* x, i64 incx, double beta, double* y,
            i64 incy) {
  if (n <= 0) return;
  const double* xu = unit_stride(m, x, incx);
  auto put = [&](i64 j, double s) {
    double& yj = y[j * incy];
    yj = beta == 0.0 ? alpha * s : beta * yj + alpha * s;
  };
  i64 j = 0;
  // Two columns at a time over the same entries of x.
  for (; j + 2 <= n; j += 2) {
    const double* c0 = a + j * lda;
    const double* c1 = c0 + lda;
    Sums s0, s1;
    i64 i = 0;
    for (; i + 8 <= m; i += 8) {
      s0.add8(c0 + i, xu + i);
      s1.add8(c1 + i, xu + i);
    }
    if (i < m) {
      s0.add_tail(c0 + i, xu + i, m - i);
      s1.add_tail(c1 + i, xu + i, m - i);
    }
    put(j, s0.total());
    put(j + 1, s1.total());
  }
  if (j < n) put(j, dot(m, a + j * lda, xu));
}

}  // namespace zephsol::sparse::vec
