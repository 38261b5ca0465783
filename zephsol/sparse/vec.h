// The vector and matrix-vector operations of the factorisation, the
// solution and the condition estimate, in loops of the library's own. A
// BLAS may round the same call differently when its operands lie at other
// addresses (its kernels take a few leading entries apart until the rest
// is aligned, or choose another kernel for an odd start), and the library
// moves its operands with the thread count and the size of work. These
// loops fix the order of every sum by the entries' indices alone, so that
// a result never depends on where its vectors lie. They run on four
// entries at a time (the processor's vector registers) with the same
// arithmetic for every entry.
#pragma once

#include "zephsol/sparse/work.h"

namespace zephsol::sparse::vec {

// sum x(i) y(i) (0-based i): eight partial sums, entry i to sum i mod 8,
// added last as ((s0 + s4) + (s2 + s6)) + ((s1 + s5) + (s3 + s7)).
double dot(i64 n, const double* x, const double* y);
// y := y + a x.
void axpy(i64 n, double a, const double* x, double* y);
// x := a x.
void scal(i64 n, double a, double* x);
// y := y - x.
void sub(i64 n, const double* x, double* y);
// y := y + alpha A x, A m x n by columns (leading dimension lda), x(j) at
// x[j incx], y(i) at y[i incy]: y(i) takes alpha x(j) a(i, j) for j = 1,
// 2, ... in turn, one rounding each.
void gemv_n(i64 m, i64 n, double alpha, const double* a, i64 lda, const double* x, i64 incx, double* y, i64 incy);
// y := beta y + alpha A^T x: y(j) from dot(A(:, j), x) (y not read when
// beta is 0).
void gemv_t(i64 m, i64 n, double alpha, const double* a, i64 lda, const double* x, i64 incx, double beta, double* y,
            i64 incy);

}  // namespace zephsol::sparse::vec
