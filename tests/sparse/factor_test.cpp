// Numerical factorisation, solution and condition estimate of the sparse
// library against independent values: residuals in long double, the
// analytic inertia of shifted Laplacians, CHOLMOD's solutions, LAPACK's
// condition numbers, and the same solutions in every work layout.
#include <gtest/gtest.h>

#include <cholmod.h>

#include <array>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "common/env.h"
#include "support/eigen.h"
#include "support/factor_result.h"
#include "support/matrix.h"
#include "support/sparse_fixture.h"
#include "zephsol/sparse/blas.h"
#include "zephsol/sparse/fronts.h"
#include "zephsol/sparse/state.h"

extern "C" {
void dgetrf_(const int* m, const int* n, double* a, const int* lda, int* ipiv, int* info);
void dgetri_(const int* n, double* a, const int* lda, const int* ipiv, double* work, const int* lwork, int* info);
void dsytrf_(const char* uplo, const int* n, double* a, const int* lda, int* ipiv, double* work, const int* lwork,
             int* info, std::size_t);
void dsycon_(const char* uplo, const int* n, const double* a, const int* lda, const int* ipiv, const double* anorm,
             double* rcond, double* work, int* iwork, int* info, std::size_t);
}

namespace zephsol::sparse {
namespace {

class Factorisation : public SparseTest {};

TEST_F(Factorisation, LaplacianSolvesWithItsInertia) {
  const Sym a = laplace3d(6);
  SparseRun r(a, 2000000);
  ASSERT_EQ(r.ier, 0) << r.failed;
  EXPECT_EQ(r.inertia[0], a.n);
  EXPECT_EQ(r.inertia[1], 0);
  EXPECT_EQ(r.inertia[2], 0);
  const auto b = random_rhs(a.n, 1, 3);
  const auto x = r.solve(b);
  EXPECT_LT(a.residual(x, b), 1e-14);
}

TEST_F(Factorisation, ShiftedLaplacianCountsTheEigenvaluesBelowTheShift) {
  for (double sigma : {0.7, 2.3, 5.1}) {
    const i32 k = 8;
    const Sym a = laplace3d(k, sigma);
    SparseRun r(a, 4000000);
    ASSERT_EQ(r.ier, 0) << r.failed;
    const i64 below = laplace3d_below(k, sigma);
    EXPECT_EQ(r.inertia[1], below) << sigma;
    EXPECT_EQ(r.inertia[0], a.n - below) << sigma;
    const auto b = random_rhs(a.n, 1, 5);
    EXPECT_LT(a.residual(r.solve(b), b), 1e-12) << sigma;
  }
}

TEST_F(Factorisation, IndefiniteMatricesWithZeroDiagonals) {
  for (double zeros : {0.0, 0.3, 0.8}) {
    const Sym a = indefinite(4, 2, 11, zeros);
    SparseRun r(a, 4000000);
    ASSERT_EQ(r.ier, 0) << r.failed << " " << zeros;
    EXPECT_EQ(r.inertia[0] + r.inertia[1], a.n);
    const auto b = random_rhs(a.n, 1, 7);
    EXPECT_LT(a.residual(r.solve(b), b), 1e-10) << zeros;
  }
}

// CHOLMOD's supernodal solution of a positive definite matrix.
std::vector<double> cholmod_solve(const Sym& a, const std::vector<double>& b) {
  cholmod_common cm;
  cholmod_start(&cm);
  cm.supernodal = CHOLMOD_SUPERNODAL;
  std::vector<i32> colptr, rowind;
  std::vector<double> vals;
  a.columns(colptr, rowind, vals);
  cholmod_sparse* A = cholmod_allocate_sparse(a.n, a.n, vals.size(), 1, 1, -1, CHOLMOD_REAL, &cm);
  for (i32 j = 0; j <= a.n; ++j) static_cast<int*>(A->p)[j] = colptr[j] - 1;
  for (std::size_t q = 0; q < vals.size(); ++q) {
    static_cast<int*>(A->i)[q] = rowind[q] - 1;
    static_cast<double*>(A->x)[q] = vals[q];
  }
  cholmod_factor* L = cholmod_analyze(A, &cm);
  cholmod_factorize(A, L, &cm);
  cholmod_dense* B = cholmod_zeros(a.n, 1, CHOLMOD_REAL, &cm);
  std::copy(b.begin(), b.end(), static_cast<double*>(B->x));
  cholmod_dense* X = cholmod_solve(CHOLMOD_A, L, B, &cm);
  std::vector<double> x(static_cast<double*>(X->x), static_cast<double*>(X->x) + a.n);
  cholmod_free_dense(&X, &cm);
  cholmod_free_dense(&B, &cm);
  cholmod_free_factor(&L, &cm);
  cholmod_free_sparse(&A, &cm);
  cholmod_finish(&cm);
  return x;
}

double max_rel_diff(const std::vector<double>& x, const std::vector<double>& y) {
  double d = 0, m = 0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    d = std::max(d, std::abs(x[i] - y[i]));
    m = std::max(m, std::abs(y[i]));
  }
  return d / m;
}

TEST_F(Factorisation, HexahedralCouplingMatchesCholmod) {
  const Sym a = hex_matrix(12, 12, 12, 3, 21);
  SparseRun r(a, 5000000);
  ASSERT_EQ(r.ier, 0) << r.failed;
  EXPECT_EQ(r.inertia[0], a.n);
  const auto b = random_rhs(a.n, 1, 9);
  const auto x = r.solve(b);
  EXPECT_LT(max_rel_diff(x, cholmod_solve(a, b)), 1e-10);
  EXPECT_LT(a.residual(x, b), 1e-14);
}

// Several threads for the large products of the fronts: the solution of
// the one-thread factorisation, and the same bits from run to run.
TEST_F(Factorisation, ThreadsChangeNeitherTheSolutionNorItsBits) {
  const Sym a = hex_matrix(16, 16, 16, 3, 23);
  const auto b = random_rhs(a.n, 1, 4);
  auto solve_on = [&](const char* threads) {
    // As OMP_NUM_THREADS asks, the count fixed whatever the machine's load.
    const zephsol::testing::ScopedEnv omp("OMP_NUM_THREADS", threads), fixed(kFixedThreads, threads);
    EXPECT_EQ(factor_threads(), std::atoi(threads));
    SparseRun r(a, 16000000);
    EXPECT_EQ(r.ier, 0) << r.failed << " " << threads;
    EXPECT_EQ(r.inertia[0], a.n) << threads;
    return r.solve(b);
  };
  const auto one = solve_on("1");
  EXPECT_LT(a.residual(one, b), 1e-14);
  for (const char* threads : {"2", "3", "8"}) {
    const auto x = solve_on(threads), again = solve_on(threads);
    EXPECT_LT(max_rel_diff(x, one), 1e-13) << threads;
    EXPECT_TRUE(x == one) << threads;  // each piece of the update on one thread
    EXPECT_TRUE(x == again) << threads;
  }
}

// ||A||_1 ||A^-1||_1 from a dense inverse, and LAPACK's estimate.
struct DenseCond {
  double exact = 0, lapack = 0;
};
DenseCond dense_cond(const Sym& a) {
  const int n = a.n;
  std::vector<double> d = a.dense(), f = d;
  double anorm = 0;
  for (int j = 0; j < n; ++j) {
    double s = 0;
    for (int i = 0; i < n; ++i) s += std::abs(d[static_cast<std::size_t>(j) * n + i]);
    anorm = std::max(anorm, s);
  }
  std::vector<int> ipiv(n), iwork(n);
  int info = 0, lw = 64 * n;
  std::vector<double> work(lw);
  dgetrf_(&n, &n, d.data(), &n, ipiv.data(), &info);
  dgetri_(&n, d.data(), &n, ipiv.data(), work.data(), &lw, &info);
  double inorm = 0;
  for (int j = 0; j < n; ++j) {
    double s = 0;
    for (int i = 0; i < n; ++i) s += std::abs(d[static_cast<std::size_t>(j) * n + i]);
    inorm = std::max(inorm, s);
  }
  DenseCond c;
  c.exact = anorm * inorm;
  dsytrf_("L", &n, f.data(), &n, ipiv.data(), work.data(), &lw, &info, 1);
  double rcond = 0;
  dsycon_("L", &n, f.data(), &n, ipiv.data(), &anorm, &rcond, work.data(), iwork.data(), &info, 1);
  c.lapack = 1.0 / rcond;
  return c;
}

TEST_F(Factorisation, ConditionEstimateIsALowerBoundCloseToTheCondition) {
  const std::vector<Sym> cases = {laplace3d(10), laplace3d(6, 2.3), indefinite(3, 2, 5, 0.3), hex_matrix(3, 3, 3, 3, 8)};
  for (std::size_t c = 0; c < cases.size(); ++c) {
    const Sym& a = cases[c];
    SparseRun r(a, 2000000);
    ASSERT_EQ(r.ier, 0) << r.failed;
    const DenseCond d = dense_cond(a);
    EXPECT_LE(r.cond, d.exact * (1 + 1e-12)) << c;
    EXPECT_GE(r.cond, d.exact / 10) << c;
    EXPECT_GE(r.cond, d.lapack / 10) << c;
    EXPECT_EQ(r.word(95), r.cond);
  }
  // The identity and a 1x1 matrix are perfectly conditioned; without the
  // estimate the figure is 0.
  Sym one;
  one.n = 1;
  one.add(1, 1, -7.0);
  SparseRun r1(one, 10000);
  ASSERT_EQ(r1.ier, 0) << r1.failed;
  EXPECT_EQ(r1.cond, 1.0);
  EXPECT_EQ(r1.inertia[1], 1);
  EXPECT_DOUBLE_EQ(r1.solve({14.0})[0], -2.0);
  SparseRun r0(laplace3d(4), 200000, {{cw::condest, 0.0}});
  ASSERT_EQ(r0.ier, 0) << r0.failed;
  EXPECT_EQ(r0.cond, 0.0);
  EXPECT_EQ(r0.word(95), 0.0);
}

TEST_F(Factorisation, SeveralRightHandSidesSolveAsOneByOne) {
  const Sym a = indefinite(3, 3, 17, 0.2);
  SparseRun r(a, 4000000);
  ASSERT_EQ(r.ier, 0) << r.failed;
  for (i32 nrhs : {1, 4, 5, 8, 13, 20}) {
    const auto b = random_rhs(a.n, nrhs, 100 + nrhs);
    const auto x = r.solve(b, nrhs);
    for (i32 j = 0; j < nrhs; ++j) {
      const std::vector<double> bj(b.begin() + j * a.n, b.begin() + (j + 1) * a.n);
      const auto xj = r.solve(bj);
      for (i32 i = 0; i < a.n; ++i) ASSERT_NEAR(x[j * a.n + i], xj[i], 1e-12 * (1 + std::abs(xj[i]))) << nrhs;
      EXPECT_LT(a.residual(xj, bj), 1e-11);
    }
  }
  // Right-hand sides with a leading dimension beyond n.
  const auto b = random_rhs(a.n, 1, 3);
  std::vector<double> wide(2 * (a.n + 3), 0.0);
  std::copy(b.begin(), b.end(), wide.begin());
  std::copy(b.begin(), b.end(), wide.begin() + a.n + 3);
  i32 ier = 0;
  xdslsl(2, wide.data(), a.n + 3, r.work.data(), r.lwork, ier);
  ASSERT_EQ(ier, 0);
  EXPECT_LT(a.residual(std::vector<double>(wide.begin() + a.n + 3, wide.begin() + 2 * a.n + 3), b), 1e-11);
}

TEST_F(Factorisation, ANewValueCycleRefactorises) {
  const Sym a = laplace3d(5), s = laplace3d(5, 3.3);
  SparseRun r(a, 400000);
  ASSERT_EQ(r.ier, 0) << r.failed;
  const auto b = random_rhs(a.n, 1, 1);
  r.factorise(s);
  ASSERT_EQ(r.ier, 0) << r.failed;
  EXPECT_EQ(r.inertia[1], laplace3d_below(5, 3.3));
  EXPECT_LT(s.residual(r.solve(b), b), 1e-12);
  r.factorise(a);
  ASSERT_EQ(r.ier, 0);
  EXPECT_LT(a.residual(r.solve(b), b), 1e-14);
}

TEST_F(Factorisation, WorkExactlyTheFigureOfTheSymbolicPhase) {
  for (const Sym& a : {hex_matrix(5, 4, 3, 3, 2), laplace3d(9), indefinite(3, 2, 4, 0.5)}) {
    SparseRun big(a, 3000000);
    ASSERT_EQ(big.ier, 0) << big.failed;
    scratch_close_all();
    SparseRun r(a, big.need);
    ASSERT_EQ(r.ier, 0) << r.failed << " need " << big.need;
    EXPECT_EQ(r.word(54), 0.0);
    const auto b = random_rhs(a.n, 1, 2);
    EXPECT_LT(a.residual(r.solve(b), b), 1e-11);
    EXPECT_EQ(stray_files(), 0);
  }
}

// The two figures of the symbolic phase run every phase: the least
// (through the files) and the in-core one (the factor kept in work), for
// saddle points whose constraints' pivots are delayed (their largest
// fronts larger than the analysis foresees) and a dense block given in
// full (whose value phases need more than its factorisation). Each gives
// the factor, inertia and solution of a run with ample work, to the bit.
TEST_F(Factorisation, TheFiguresOfTheSymbolicPhaseRunEveryPhase) {
  struct Case {
    std::string name;
    Sym a;
    i32 negative;
  };
  std::vector<Case> cases;
  for (auto [nx, nc, seed] : {std::tuple{2, 14, 1u}, {2, 20, 1u}, {2, 50, 3u}, {3, 20, 2u}, {3, 50, 2u},
                              {3, 100, 3u}, {4, 50, 1u}, {4, 100, 1u}})
    cases.push_back({"saddle " + std::to_string(nx) + " " + std::to_string(nc) + " " + std::to_string(seed),
                     saddle(nx, nc, seed), nc});
  cases.push_back({"dense block", dense_block(1100, 1), 0});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto b = random_rhs(c.a.n, 2, 3);
    SparseRun big(c.a, 6000000);
    ASSERT_EQ(big.ier, 0) << big.failed;
    EXPECT_EQ(big.inertia[1], c.negative);
    const Result ample = result_of(big, b, 2);
    scratch_close_all();
    for (const i32 lw : {big.needmn, big.need}) {
      SparseRun r(c.a, lw);
      ASSERT_EQ(r.ier, 0) << r.failed << " lwork " << lw;
      if (lw == big.need) {
        EXPECT_EQ(r.word(54), 0.0);
      }
      expect_same(ample, result_of(r, b, 2), c.name.c_str());
      scratch_close_all();
    }
  }
}

// A tridiagonal matrix with narrow panels and update blocks: its ordering
// phase needs more work than its factorisation (1,771 words against
// 1,535), and the least figure holds it, so that every phase runs in that
// work.
TEST_F(Factorisation, TheLeastFigureHoldsTheOrderingOfAVerySparseMatrix) {
  Sym a;
  a.n = 141;
  for (i32 i = 1; i <= a.n; ++i) a.add(i, i, 4.0);
  for (i32 i = 2; i <= a.n; ++i) a.add(i, i - 1, 1.0);
  const std::map<int, double> opts = {{cw::panel, 2.0}, {cw::updblk, 2.0}};
  SparseRun big(a, 1000000, opts);
  ASSERT_EQ(big.ier, 0) << big.failed;
  const auto b = random_rhs(a.n, 1, 4);
  const Result ample = result_of(big, b, 1);
  scratch_close_all();
  SparseRun r(a, big.needmn, opts);
  ASSERT_EQ(r.ier, 0) << r.failed << " lwork " << big.needmn;
  expect_same(ample, result_of(r, b, 1), "least");
}

// Constraints tying most of the freedoms (60 on 81) delay so many pivots
// that the root front outgrows even the room the least work leaves: the
// factorisation stops with -501 naming, in the need word too, the work
// that runs (the values are used up: stage -1), and that work gives the
// ample run's result.
TEST_F(Factorisation, FrontsBeyondTheLeastWorkNameTheWorkThatRuns) {
  const Sym a = saddle(2, 60, 1);
  const auto b = random_rhs(a.n, 1, 5);
  SparseRun big(a, 2000000);
  ASSERT_EQ(big.ier, 0) << big.failed;
  EXPECT_EQ(big.inertia[1], 60);
  const Result ample = result_of(big, b, 1);
  EXPECT_LT(a.residual(ample.x, b), 1e-10);
  scratch_close_all();
  SparseRun r(a, big.needmn, 1, kMsgUnit);
  ASSERT_EQ(r.ier, -501);
  EXPECT_EQ(r.word(cw::stage), -1.0);
  const i32 asked = static_cast<i32>(r.word(cw::need));
  EXPECT_GT(asked, big.needmn);
  const auto msg = messages();
  char line[100];
  std::snprintf(line, sizeof line, "     *** fatal error no.  -501 *** subroutine xdslfa requires %15d", asked);
  EXPECT_EQ(msg[msg.size() - 2], line);
  scratch_close_all();
  SparseRun again(a, asked);
  ASSERT_EQ(again.ier, 0) << again.failed;
  expect_same(ample, result_of(again, b, 1), "asked");
}

// Small matrices whose delayed pivots lengthen the index lists, at every
// work from the least figure up: each run factorises as the run with ample
// work does (its inertia that of the eigenvalues), to the bit, or stops
// with -501 naming a work that then does. Among these works the list must
// grow from an odd length into the words it already holds.
TEST_F(Factorisation, EveryWorkFromTheLeastEndsAsTheAmpleRun) {
  struct Case {
    std::string name;
    Sym a;
    std::map<int, double> options;
  };
  std::vector<Case> cases;
  for (unsigned seed : {1u, 2u, 3u, 4u, 1087u})
    cases.push_back({"saddle 1 5 " + std::to_string(seed), saddle(1, 5, seed), {}});
  cases.push_back({"saddle 1 8 2", saddle(1, 8, 2), {}});
  cases.push_back({"indefinite, rows, panels of one", indefinite(2, 1, 1035, 0.61228412517735809),
                   {{cw::orient, 0.0}, {cw::panel, 1.0}}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto b = random_rhs(c.a.n, 1, 8);
    SparseRun big(c.a, 200000, c.options);
    ASSERT_EQ(big.ier, 0) << big.failed;
    const std::array<int, 3> signs = eigen_signs(c.a.dense(), c.a.n);
    EXPECT_EQ(big.inertia[0], signs[0]);
    EXPECT_EQ(big.inertia[1], signs[1]);
    const Result ample = result_of(big, b, 1);
    scratch_close_all();
    auto expect_ample = [&](SparseRun& r, const std::string& what) {
      SCOPED_TRACE(what);
      ASSERT_EQ(r.ier, 0) << r.failed;
      expect_same(ample, result_of(r, b, 1), what.c_str());
      scratch_close_all();
    };
    std::map<i32, bool> asked;  // the works that -501 named
    for (i32 lw = big.needmn; lw <= 5000; ++lw) {
      SparseRun r(c.a, lw, c.options);
      if (r.ier == -501) {
        const i32 named = static_cast<i32>(r.word(cw::need));
        EXPECT_GT(named, lw);
        asked[named] = true;
        scratch_close_all();
        continue;
      }
      expect_ample(r, "lwork " + std::to_string(lw));
      if (::testing::Test::HasFailure()) return;
    }
    for (const auto& [lw, _] : asked) {
      SparseRun r(c.a, lw, c.options);
      expect_ample(r, "named lwork " + std::to_string(lw));
    }
  }
}

// The new index list grows into the stack area's free words behind the
// last word in use (fend), the words before it moved along; its capacity
// is what its whole words hold, so that a list of odd length takes one
// more entry without growing. A list that the free words cannot hold
// names the words it lacks.
TEST(IndexList, GrowsToWhatItsWordsHold) {
  struct Case {
    i64 gl, glnext, ndel, nrow, room;  // the list's end: glnext + ndel + nrow - 1
    i64 grow, cap, lacking;
  };
  const Case cases[] = {
      {3, 1, 1, 3, 5, 0, 4, 0},      // 4 entries in the two words of 3
      {9, 9, 1, 9, 4, 4, 18, 0},     // 18 entries: four words more than the five of 9
      {9, 9, 1, 9, 3, 0, 9, 1},      // one word short
      {20, 18, 1, 3, 40, 2, 24, 0},  // a fifth more
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.gl * 1000 + c.glnext + c.ndel + c.nrow - 1);
    const i64 n = 30, fend = 3, nelim = 2;
    std::vector<double> buf(200, 0.0);
    const Work w(buf.data(), static_cast<i64>(buf.size()));
    FactorArgs a;
    a.n = n;
    a.nsuper = 1;
    a.pvttol = 0.1;
    a.ptr = 1;
    a.fperm = 2;
    a.gidx = 2 + xisl2d(n);
    a.varea = a.gidx + 5;
    a.gl = c.gl;
    a.sa = a.varea + xisl2d(c.gl);
    a.slen = fend + c.room;
    for (i64 k = 1; k <= n; ++k) w.ints(a.fperm, n)(k) = static_cast<i32>(100 + k);
    for (i64 k = 1; k <= c.nrow; ++k) w.ints(a.gidx, c.nrow)(k) = static_cast<i32>(200 + k);
    for (i64 k = 1; k < c.glnext; ++k) w.ints(a.varea, c.gl)(k) = static_cast<i32>(k);
    w.ints(a.ptr, 2)(1) = 1;
    for (i64 q = 0; q < fend; ++q) w.d(a.sa + q) = 0.5 + static_cast<double>(q);
    const i64 sa0 = a.sa;
    Front f;
    f.s = 1;
    f.np = 1;
    f.npiv = nelim + c.ndel;
    f.nrow = c.nrow;
    i64 glnext = c.glnext;
    const bool fits = extend_index_list(w, a, f, nelim, fend, glnext);
    ASSERT_EQ(fits, c.lacking == 0);
    if (!fits) {
      EXPECT_EQ(a.lacking, c.lacking);
      continue;
    }
    EXPECT_EQ(a.gl, c.cap);
    EXPECT_EQ(a.sa, sa0 + c.grow);
    EXPECT_EQ(a.slen, fend + c.room - c.grow);
    EXPECT_LE(xisl2d(a.gl), a.sa - a.varea);
    for (i64 q = 0; q < fend; ++q) EXPECT_EQ(w.d(a.sa + q), 0.5 + static_cast<double>(q));
    EXPECT_EQ(glnext, c.glnext + c.ndel + c.nrow);
    EXPECT_EQ(w.ints(a.ptr, 2)(1), c.glnext);
    const IVec list = w.ints(a.varea, a.gl);
    for (i64 k = 1; k < c.glnext; ++k) EXPECT_EQ(list(k), k);
    for (i64 q = 0; q < c.ndel; ++q) EXPECT_EQ(list(c.glnext + q), 100 + 1 + nelim + q);
    for (i64 q = 0; q < c.nrow; ++q) EXPECT_EQ(list(c.glnext + c.ndel + q), 201 + q);
  }
}

TEST_F(Factorisation, DelayedPivotsOfASaddlePoint) {
  library_state().order_hook = natural_order;
  const i32 nc = 40;
  const Sym a = saddle(3, nc, 31);
  for (double orient : {1.0, 0.0}) {
    for (double panel : {128.0, 4.0}) {
      SparseRun r(a, 3000000, {{cw::orient, orient}, {cw::panel, panel}});
      ASSERT_EQ(r.ier, 0) << r.failed;
      EXPECT_GT(r.word(43), r.word(32));  // delayed columns lengthen the index lists
      EXPECT_EQ(r.inertia[0], a.n - nc);
      EXPECT_EQ(r.inertia[1], nc);
      const auto b = random_rhs(a.n, 3, 41);
      const auto x = r.solve(b, 3);
      for (i32 j = 0; j < 3; ++j)
        EXPECT_LT(a.residual(std::vector<double>(x.begin() + j * a.n, x.begin() + (j + 1) * a.n),
                             std::vector<double>(b.begin() + j * a.n, b.begin() + (j + 1) * a.n)),
                  1e-10);
      scratch_close_all();
    }
  }
}

// Panels of one, two and three columns over matrices whose pivots are
// delayed, on one thread and on a team (subtrees then factorised apart):
// each front that passes columns to its parent ends with a panel that took
// no pivot, so that panels of one column outnumber the pivots. The inertia
// is that of the eigenvalues.
TEST_F(Factorisation, NarrowPanelsWithDelayedPivots) {
  struct Case {
    const char* name;
    Sym a;
    bool wide_delays;  // pivots delayed in panels of two and three columns too
  };
  const std::vector<Case> cases = {
      {"shifted Laplacian", laplace3d(4, 3.5), true},
      {"saddle point", saddle(2, 14, 1), true},
      {"indefinite, 2x2 pivots in wider panels", indefinite(3, 2, 5, 0.5), false},
  };
  for (const Case& c : cases) {
    const Sym& a = c.a;
    const std::array<int, 3> signs = eigen_signs(a.dense(), a.n);
    ASSERT_EQ(signs[2], 0) << c.name;
    const auto b = random_rhs(a.n, 1, 12);
    for (const char* threads : {"1", "4"})
      for (double orient : {1.0, 0.0})
        for (i32 width : {1, 2, 3}) {
          SCOPED_TRACE(std::string(c.name) + ", threads " + threads + ", orientation " +
                       std::to_string(static_cast<int>(orient)) + ", width " + std::to_string(width));
          const zephsol::testing::ScopedEnv fixed(kFixedThreads, threads);
          SparseRun r(a, 600000, {{cw::orient, orient}, {cw::panel, width}});
          ASSERT_EQ(r.ier, 0) << r.failed;
          if (width == 1 || c.wide_delays) {
            EXPECT_GT(r.word(43), r.word(32));  // delayed columns lengthen the index lists
          }
          const i64 ns = static_cast<i64>(r.word(cw::nsuper));
          const auto* snpan = reinterpret_cast<const i32*>(r.work.data() + static_cast<i64>(r.word(cw::snpan)) - 1);
          if (width == 1) {
            EXPECT_GT(snpan[ns] - 1, a.n);  // panels
          }
          EXPECT_EQ(r.inertia[0], signs[0]);
          EXPECT_EQ(r.inertia[1], signs[1]);
          EXPECT_EQ(r.inertia[2], 0);
          EXPECT_LT(a.residual(r.solve(b), b), 1e-12);
          scratch_close_all();
        }
  }
}

// [[0, B^T], [B, 0]] of order 2m, B with m + 1 on its diagonal and the
// rest uniform in [-1, 1] (dense, or only next to the diagonal): the
// freedoms numbered first and the constraints after them, or each
// constraint right after its freedom. Nonsingular, m eigenvalues of each
// sign, and no 1x1 pivot at all until a 2x2 pivot pairs a freedom with a
// constraint.
Sym zero_blocks(i32 m, bool dense, bool alternate, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  auto freedom = [&](i32 j) { return alternate ? 2 * j - 1 : j; };
  auto constraint = [&](i32 i) { return alternate ? 2 * i : m + i; };
  Sym a;
  a.n = 2 * m;
  for (i32 j = 1; j <= a.n; ++j) a.add(j, j, 0.0);
  for (i32 i = 1; i <= m; ++i)
    for (i32 j = 1; j <= m; ++j)
      if (dense || std::abs(i - j) <= 1) a.add(constraint(i), freedom(j), i == j ? m + 1.0 : u(rng));
  return a;
}

// A dense symmetric matrix with a zero diagonal, the rest uniform in [-1, 1].
Sym zero_diagonal(i32 n, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  Sym a;
  a.n = n;
  for (i32 j = 1; j <= n; ++j) {
    a.add(j, j, 0.0);
    for (i32 i = j + 1; i <= n; ++i) a.add(i, j, u(rng));
  }
  return a;
}

// Nonsingular matrices whose root front holds columns that no panel can
// pivot alone: the zero diagonals pair only with columns of other panels
// (in panels of one column with none at all). The root searches its
// remaining columns together for 2x2 pivots before it calls the matrix
// singular: each factorises with the inertia of its eigenvalues.
TEST_F(Factorisation, RootColumnsThatOnlyPairAcrossPanels) {
  struct Case {
    const char* name;
    Sym a;
    std::vector<i32> widths;
    bool own_order;  // the matrix in its own order
  };
  Sym swap2;
  swap2.n = 2;
  swap2.add(1, 1, 0.0);
  swap2.add(2, 1, 1.0);
  swap2.add(2, 2, 0.0);
  const std::vector<Case> cases = {
      {"[[0, 1], [1, 0]]", swap2, {1}, false},
      {"zero blocks, 4, blocks", zero_blocks(2, true, false, 1), {1, 2}, false},
      {"zero blocks, 12, alternate", zero_blocks(6, true, true, 2), {1, 2}, false},
      {"zero blocks, 40, sparse B, blocks", zero_blocks(20, false, false, 3), {1, 2}, false},
      {"zero blocks, 100, sparse B, alternate", zero_blocks(50, false, true, 4), {1, 2}, false},
      {"zero blocks, 400, own order", zero_blocks(200, true, false, 5), {128}, true},
      {"zero diagonal, 4", zero_diagonal(4, 6), {1}, false},
      {"zero diagonal, 300", zero_diagonal(300, 7), {1}, false},
  };
  for (const Case& c : cases) {
    const Sym& a = c.a;
    const std::array<int, 3> signs = eigen_signs(a.dense(), a.n);
    ASSERT_EQ(signs[2], 0) << c.name;
    library_state().order_hook = c.own_order ? natural_order : nullptr;
    const auto b = random_rhs(a.n, 1, 21);
    for (double orient : {1.0, 0.0})
      for (i32 width : c.widths) {
        SCOPED_TRACE(std::string(c.name) + ", orientation " + std::to_string(static_cast<int>(orient)) +
                     ", width " + std::to_string(width));
        SparseRun r(a, 400000, {{cw::orient, orient}, {cw::panel, width}});
        ASSERT_EQ(r.ier, 0) << r.failed;
        EXPECT_EQ(r.inertia[0], signs[0]);
        EXPECT_EQ(r.inertia[1], signs[1]);
        EXPECT_EQ(r.inertia[2], 0);
        EXPECT_LT(a.residual(r.solve(b), b), 1e-12);
        scratch_close_all();
      }
  }
}

// The search of a root's remaining columns reads them wherever the front
// is: the same bits on the front file, in dense blocks and on a team of
// threads as in work, at panel widths 1 and 128.
TEST_F(Factorisation, RootPairsGiveTheSameBitsWhereverTheFrontIs) {
  library_state().order_hook = natural_order;
  const Sym a = zero_blocks(40, true, false, 8);
  const auto b = random_rhs(a.n, 2, 3);
  for (double width : {1.0, 128.0}) {
    SCOPED_TRACE(width);
    const std::map<int, double> opts{{cw::panel, width}};
    SparseRun ref(a, 1000000, opts);
    ASSERT_EQ(ref.ier, 0) << ref.failed;
    EXPECT_EQ(ref.inertia[0], 40);
    const Result in = result_of(ref, b, 2);
    const i32 tight = ref.tight;
    scratch_close_all();
    {
      // The least work, or the work its -501 names, builds fronts on the
      // front file.
      auto r = std::make_unique<SparseRun>(a, tight, opts);
      if (r->ier == -501) {
        const i32 asked = static_cast<i32>(r->word(cw::need));
        scratch_close_all();
        r = std::make_unique<SparseRun>(a, asked, opts);
      }
      ASSERT_EQ(r->ier, 0) << r->failed;
      EXPECT_GT(r->word(149), 0.0);
      expect_same(in, result_of(*r, b, 2), "front file");
      scratch_close_all();
    }
    {
      const zephsol::testing::ScopedEnv fixed(kFixedThreads, "4");
      library_state().dense_order = 32;
      SparseRun r(a, 1000000, opts);
      library_state().dense_order = kDenseOrder;
      ASSERT_EQ(r.ier, 0) << r.failed;
      expect_same(in, result_of(r, b, 2), "dense blocks, 4 threads");
      scratch_close_all();
    }
  }
}

// One front of 700 fully summed columns with 60 rows behind them: more
// pivots than wait together for the rest of the front, in panels that fill
// the waiting room exactly (64), overrun it (100, 128) or take the last
// panel with the waiting ones. A diagonally dominant matrix has the
// inertia of its diagonal.
TEST_F(Factorisation, AFrontOfMorePivotsThanWaitTogether) {
  library_state().order_hook = natural_order;
  const i32 nb = 700, nr = 60;
  std::mt19937 rng(9);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  Sym a;
  a.n = nb + nr;
  i32 negative = 0;
  for (i32 j = 1; j <= a.n; ++j) {
    const bool neg = j <= nb && j % 7 == 0;
    negative += neg ? 1 : 0;
    a.add(j, j, (neg ? -1.0 : 1.0) * (12.0 + u(rng)));
    if (j <= nb)
      for (i32 i = j + 1; i <= a.n; ++i) a.add(i, j, 0.01 * u(rng));
  }
  const auto b = random_rhs(a.n, 1, 6);
  for (double panel : {64.0, 100.0, 128.0}) {
    SparseRun r(a, 4000000, {{cw::panel, panel}});
    ASSERT_EQ(r.ier, 0) << r.failed << " panel " << panel;
    EXPECT_EQ(r.inertia[1], negative) << panel;
    EXPECT_EQ(r.inertia[0], a.n - negative) << panel;
    EXPECT_LT(a.residual(r.solve(b), b), 1e-14) << panel;
    scratch_close_all();
  }
}

TEST_F(Factorisation, AZeroRowIsASingularMatrix) {
  Sym a = laplace3d(4);
  for (auto& [cr, v] : a.a)
    if (cr.first == 10 || cr.second == 10) v = 0.0;
  SparseRun r(a, 400000, 1, kMsgUnit);
  EXPECT_EQ(r.ier, -503);
  EXPECT_EQ(r.inertia[2], 1);
  EXPECT_EQ(r.word(cw::stage), -1.0);
  const auto msg = messages();
  ASSERT_GE(msg.size(), 3u);
  EXPECT_EQ(msg[msg.size() - 2], "     *** fatal error no.  -503 *** subroutine xdslfa encountered");
  EXPECT_EQ(msg.back(), "     a numerically singular matrix.");
  // The same matrix without pivoting meets the zero pivot itself.
  scratch_close_all();
  SparseRun n0(a, 400000, {{cw::pvttol, 0.0}});
  EXPECT_EQ(n0.ier, -503);
  EXPECT_EQ(n0.inertia[2], 1);
}

// In a positive definite matrix the pivot of row i is its diagonal less
// what the rows eliminated before it took: between 1 / (A^-1)_ii (all
// others before it) and a_ii (none). The last row eliminated meets the
// first bound (in a 2x2 block too, its value being the pivot it would have
// had after the other row); without pivoting the first meets the second.
// The columns of A^-1 come from the library's own solutions.
TEST_F(Factorisation, EachRowsPivotLiesBetweenItsDiagonalAndTheInverseOfItsInverseDiagonal) {
  for (const double pvttol : {0.0, 0.1}) {
    const Sym a = hex_matrix(4, 3, 3, 3, 6);
    SparseRun r(a, 2000000, {{cw::pvttol, pvttol}});
    ASSERT_EQ(r.ier, 0) << r.failed;
    std::vector<double> d(static_cast<std::size_t>(a.n));
    ASSERT_TRUE(factor_pivots(r.work.data(), r.lwork, d));
    double lowest = 2.0, highest = 0.0;  // d_i / a_ii and d_i (A^-1)_ii at their extremes
    for (i32 i = 1; i <= a.n; ++i) {
      std::vector<double> e(static_cast<std::size_t>(a.n), 0.0);
      e[static_cast<std::size_t>(i - 1)] = 1.0;
      const double inverse_ii = r.solve(e)[static_cast<std::size_t>(i - 1)];
      const double di = d[static_cast<std::size_t>(i - 1)], aii = a.a.at({i, i});
      EXPECT_LE(di, aii * (1 + 1e-12)) << i;
      EXPECT_GE(di * inverse_ii, 1 - 1e-10) << i;
      highest = std::max(highest, di / aii);
      lowest = std::min(lowest, di * inverse_ii);
    }
    if (pvttol == 0.0) {
      EXPECT_NEAR(highest, 1.0, 1e-12);
    }
    EXPECT_NEAR(lowest, 1.0, 1e-10) << pvttol;
  }
  // Before the factorisation there is no pivot to read.
  const Sym a = laplace3d(3);
  SparseRun r(a, 200000);
  std::vector<double> d(static_cast<std::size_t>(a.n), -1.0);
  i32 e = 0;
  xdslin(a.n, 'S', 0, 0, 11, 12, 13, 14, 15, 17, r.work.data(), r.lwork, e);
  EXPECT_FALSE(factor_pivots(r.work.data(), r.lwork, d));
  EXPECT_EQ(d[0], -1.0);
}

TEST_F(Factorisation, WithoutPivotingThePositiveDefiniteSolveIsTheSame) {
  const Sym a = hex_matrix(4, 3, 3, 3, 6);
  SparseRun r(a, 2000000, {{cw::pvttol, 0.0}});
  ASSERT_EQ(r.ier, 0) << r.failed;
  EXPECT_EQ(r.word(43), r.word(32));
  const auto b = random_rhs(a.n, 1, 8);
  EXPECT_LT(a.residual(r.solve(b), b), 1e-14);
}

TEST_F(Factorisation, StagesAndArgumentsOfTheFactorisationAndSolution) {
  const Sym a = laplace3d(4);
  SparseRun r(a, 400000, 1, kMsgUnit);
  ASSERT_EQ(r.ier, 0);
  std::vector<double> b = random_rhs(a.n, 2, 1);
  i32 ier = 0;
  xdslsl(0, b.data(), a.n, r.work.data(), r.lwork, ier);
  EXPECT_EQ(ier, -602);
  xdslsl(1, b.data(), a.n - 1, r.work.data(), r.lwork, ier);
  EXPECT_EQ(ier, -603);
  const i32 solve_end = static_cast<i32>(r.word(cw::need));
  xdslsl(1, b.data(), a.n, r.work.data(), solve_end - 1, ier);
  EXPECT_EQ(ier, -601);
  xdslsl(1, b.data(), a.n, r.work.data(), solve_end, ier);
  EXPECT_EQ(ier, 0);
  EXPECT_EQ(r.word(cw::stage), 50.0);
  // A new value cycle not ended: the factorisation refuses, the stage stays.
  std::vector<i32> colptr, rowind;
  std::vector<double> vals;
  a.columns(colptr, rowind, vals);
  xdslvm('A', colptr, rowind, vals, r.work.data(), r.lwork, ier);
  ASSERT_EQ(ier, 0);
  double cond = 0;
  i32 inertia[3] = {};
  xdslfa(r.work.data(), r.lwork, cond, inertia, ier);
  EXPECT_EQ(ier, -500);
  EXPECT_EQ(r.word(cw::stage), 31.0);
  xdslsl(1, b.data(), a.n, r.work.data(), r.lwork, ier);
  EXPECT_EQ(ier, -600);
  const auto msg = messages();
  EXPECT_EQ(msg[msg.size() - 1], "     incorrect sequence.  current stage =         31     should be 50.");
  // Too little work for the factorisation: -501, the stage stays, and the
  // work it names succeeds.
  xdslvf(r.work.data(), r.lwork, ier);
  ASSERT_EQ(ier, 0);
  xdslfa(r.work.data(), static_cast<i32>(r.word(cw::last)) + 10, cond, inertia, ier);
  EXPECT_EQ(ier, -501);
  EXPECT_EQ(r.word(cw::stage), 40.0);
  xdslfa(r.work.data(), r.lwork, cond, inertia, ier);
  ASSERT_EQ(ier, 0);
  EXPECT_LT(a.residual(r.solve(std::vector<double>(b.begin(), b.begin() + a.n)),
                       std::vector<double>(b.begin(), b.begin() + a.n)),
            1e-14);
}

}  // namespace
}  // namespace zephsol::sparse
