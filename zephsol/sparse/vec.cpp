// The library's own vector loops (zephsol/sparse/vec.h). Four entries at a
// time go through the processor's vector registers as GCC vector values,
// loaded and stored without alignment; every lane and every entry left
// over does the same operations in the same order, so the bits follow from
// the values and their indices alone. The entries are built twice, for
// processors with AVX2 and for the rest, and the loader picks one: both
// round alike, since no product and sum is fused into one operation (the
// file is compiled without contraction), so that a build for another
// processor rounds no entry otherwise either.
#include "zephsol/sparse/vec.h"

#include <vector>

namespace zephsol::sparse::vec {
namespace {

#define ZEPH_VEC_CLONES __attribute__((target_clones("avx2", "default")))
#define ZEPH_VEC_INLINE inline __attribute__((always_inline))

using v4 = double __attribute__((vector_size(32)));
// Four entries of a vector of doubles as one vector value, wherever they
// start: the same type without alignment, and allowed to alias the doubles.
using v4_at = double __attribute__((vector_size(32), aligned(8), may_alias));

// The four entries from p on. Vector values only ever pass by reference:
// a helper that took or gave one by value would, where the compiler keeps
// it out of line (at -O0), pass it one way from the AVX2 clones and take
// it another way as built for the baseline.
ZEPH_VEC_INLINE v4_at& at(double* p) { return *reinterpret_cast<v4_at*>(p); }
ZEPH_VEC_INLINE const v4_at& at(const double* p) { return *reinterpret_cast<const v4_at*>(p); }

// The eight partial sums of a dot product, as two sets of four.
struct Sums {
  v4 s[2] = {};
  // Entries i0..i0+7 of x and y (i0 a multiple of 8).
  ZEPH_VEC_INLINE void add8(const double* x, const double* y) {
    s[0] += at(x) * at(y);
    s[1] += at(x + 4) * at(y + 4);
  }
  // The last r < 8 entries, the lanes past them given zeros.
  ZEPH_VEC_INLINE void add_tail(const double* x, const double* y, i64 r) {
    double tx[8] = {}, ty[8] = {};
    for (i64 i = 0; i < r; ++i) tx[i] = x[i], ty[i] = y[i];
    add8(tx, ty);
  }
  // ((s0 + s4) + (s2 + s6)) + ((s1 + s5) + (s3 + s7)).
  ZEPH_VEC_INLINE double total() const {
    const v4 v = s[0] + s[1];
    return (v[0] + v[2]) + (v[1] + v[3]);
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

// Entries i..i+3 of y, held in v, take the columns' terms.
template <int nc>
ZEPH_VEC_INLINE void columns_step(v4& v, i64 i, const double* c0, const double* c1, const double* c2,
                                  const double* c3, double b0, double b1, double b2, double b3) {
  v = v + at(c0 + i) * b0;
  if constexpr (nc > 1) {
    v = v + at(c1 + i) * b1;
    v = v + at(c2 + i) * b2;
    v = v + at(c3 + i) * b3;
  }
}

// y(i) := (((y(i) + c0(i) b0) + c1(i) b1) + c2(i) b2) + c3(i) b3 (the
// columns past nc left out): thirty-two entries a step (eight sets of four,
// whose sums run side by side), then four, then one by one.
template <int nc>
ZEPH_VEC_INLINE void columns_into(i64 m, const double* c0, const double* c1, const double* c2, const double* c3,
                                  double b0, double b1, double b2, double b3, double* y, i64 incy) {
  i64 i = 0;
  if (incy == 1) {
    for (; i + 32 <= m; i += 32) {
      v4 v[8];
      for (int r = 0; r < 8; ++r) v[r] = at(y + i + 4 * r);
      for (int r = 0; r < 8; ++r) columns_step<nc>(v[r], i + 4 * r, c0, c1, c2, c3, b0, b1, b2, b3);
      for (int r = 0; r < 8; ++r) at(y + i + 4 * r) = v[r];
    }
    for (; i + 4 <= m; i += 4) {
      v4 v = at(y + i);
      columns_step<nc>(v, i, c0, c1, c2, c3, b0, b1, b2, b3);
      at(y + i) = v;
    }
  }
  for (; i < m; ++i) {
    double v = y[i * incy] + c0[i] * b0;
    if constexpr (nc > 1) v = ((v + c1[i] * b1) + c2[i] * b2) + c3[i] * b3;
    y[i * incy] = v;
  }
}

// dot(A(:, j), x) for the columns c0..c3 (the first only when nc is 1),
// over the same entries of x at once.
template <int nc>
ZEPH_VEC_INLINE void column_dots(i64 m, const double* c0, const double* c1, const double* c2, const double* c3,
                                 const double* x, double* out) {
  Sums s0, s1, s2, s3;
  i64 i = 0;
  for (; i + 8 <= m; i += 8) {
    s0.add8(c0 + i, x + i);
    if constexpr (nc > 1) {
      s1.add8(c1 + i, x + i);
      s2.add8(c2 + i, x + i);
      s3.add8(c3 + i, x + i);
    }
  }
  if (i < m) {
    s0.add_tail(c0 + i, x + i, m - i);
    if constexpr (nc > 1) {
      s1.add_tail(c1 + i, x + i, m - i);
      s2.add_tail(c2 + i, x + i, m - i);
      s3.add_tail(c3 + i, x + i, m - i);
    }
  }
  out[0] = s0.total();
  if constexpr (nc > 1) out[1] = s1.total(), out[2] = s2.total(), out[3] = s3.total();
}

}  // namespace

ZEPH_VEC_CLONES double dot(i64 n, const double* x, const double* y) {
  double s = 0.0;
  column_dots<1>(n, x, x, x, x, y, &s);
  return s;
}

// The elementwise operations, eight entries a step written out in sets of
// four (the compiler would not vectorise them without checking that x and
// y do not overlap), the entries left over one by one with the same
// operation.
ZEPH_VEC_CLONES void axpy(i64 n, double a, const double* x, double* y) {
  i64 i = 0;
  for (; i + 8 <= n; i += 8) {
    const v4 y0 = at(y + i) + a * at(x + i), y1 = at(y + i + 4) + a * at(x + i + 4);
    at(y + i) = y0;
    at(y + i + 4) = y1;
  }
  for (; i < n; ++i) y[i] = y[i] + a * x[i];
}

ZEPH_VEC_CLONES void scal(i64 n, double a, double* x) {
  i64 i = 0;
  for (; i + 8 <= n; i += 8) {
    const v4 x0 = a * at(x + i), x1 = a * at(x + i + 4);
    at(x + i) = x0;
    at(x + i + 4) = x1;
  }
  for (; i < n; ++i) x[i] = a * x[i];
}

ZEPH_VEC_CLONES void sub(i64 n, const double* x, double* y) {
  i64 i = 0;
  for (; i + 8 <= n; i += 8) {
    const v4 y0 = at(y + i) - at(x + i), y1 = at(y + i + 4) - at(x + i + 4);
    at(y + i) = y0;
    at(y + i + 4) = y1;
  }
  for (; i < n; ++i) y[i] = y[i] - x[i];
}

ZEPH_VEC_CLONES void gemv_n(i64 m, i64 n, double alpha, const double* a, i64 lda, const double* x, i64 incx,
                            double* y, i64 incy) {
  if (m <= 0) return;
  i64 j = 0;
  for (; j + 4 <= n; j += 4) {
    columns_into<4>(m, a + j * lda, a + (j + 1) * lda, a + (j + 2) * lda, a + (j + 3) * lda, alpha * x[j * incx],
                    alpha * x[(j + 1) * incx], alpha * x[(j + 2) * incx], alpha * x[(j + 3) * incx], y, incy);
  }
  for (; j < n; ++j) {
    const double* c = a + j * lda;
    columns_into<1>(m, c, c, c, c, alpha * x[j * incx], 0.0, 0.0, 0.0, y, incy);
  }
}

ZEPH_VEC_CLONES void gemv_t(i64 m, i64 n, double alpha, const double* a, i64 lda, const double* x, i64 incx,
                            double beta, double* y, i64 incy) {
  if (n <= 0) return;
  const double* xu = unit_stride(m, x, incx);
  auto put = [&](i64 j, double s) {
    double& yj = y[j * incy];
    yj = beta == 0.0 ? alpha * s : beta * yj + alpha * s;
  };
  i64 j = 0;
  // Four columns at a time over the same entries of x.
  for (; j + 4 <= n; j += 4) {
    double s[4];
    column_dots<4>(m, a + j * lda, a + (j + 1) * lda, a + (j + 2) * lda, a + (j + 3) * lda, xu, s);
    for (int q = 0; q < 4; ++q) put(j + q, s[q]);
  }
  for (; j < n; ++j) {
    const double* c = a + j * lda;
    double s = 0.0;
    column_dots<1>(m, c, c, c, c, xu, &s);
    put(j, s);
  }
}

}  // namespace zephsol::sparse::vec
