// Large fronts assembled and eliminated in a dense square outside work
// against the same fronts packed in work: the same pivot blocks, inertia,
// factor layout and control words, the factor, D, each row's pivot and the
// solution equal to within what two orders of summation may leave; with
// and without pivoting, delayed columns, perturbed and negative pivots, and
// in work of every size (the factor and the stack on their files, fronts
// built on the front file).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <string>

#include "common/env.h"
#include "support/factor_result.h"
#include "support/matrix.h"
#include "support/sparse_fixture.h"
#include "zephsol/sparse/blas.h"
#include "zephsol/sparse/state.h"

namespace zephsol::sparse {
namespace {

class DenseFronts : public OneThreadTest {};

struct Case {
  const char* name;
  Sym a;
  std::map<int, double> options;
};

struct Outcome {
  i32 ier = 0;
  Result r;
  std::vector<double> control;
};

// Factorises c with fronts of order `dense` and more in a dense square.
Outcome factorise(const Case& c, i32 lwork, i64 dense, const std::vector<double>& b) {
  library_state().dense_order = dense;
  Outcome o;
  SparseRun run(c.a, lwork, c.options);
  o.ier = run.ier;
  if (run.ier == 0) o.r = result_of(run, b, 1);
  for (int k = 0; k < 200; ++k)
    if (k < cw::cpu_input || k > cw::wall_solve) o.control.push_back(run.word(k));
  std::copy(run.inertia, run.inertia + 3, o.r.inertia);
  scratch_close_all();
  library_state().dense_order = kDenseOrder;
  return o;
}

// Largest difference relative to the largest magnitude of a.
double spread(const std::vector<double>& a, const std::vector<double>& b) {
  double big = 0.0, diff = 0.0;
  for (std::size_t k = 0; k < a.size(); ++k) {
    big = std::max(big, std::abs(a[k]));
    diff = std::max(diff, std::abs(a[k] - b[k]));
  }
  return big > 0.0 ? diff / big : diff;
}

// The rows' pivots in two parts: the infinite ones (a row of a 2x2 block
// whose partner's diagonal is zero) with their rows, the same in both, and
// the finite ones, compared within the bound (a spread over all of them
// divides by infinity and is 0 whatever the others are).
struct Pivots {
  std::vector<std::pair<std::size_t, double>> infinite;
  std::vector<double> finite;
};

Pivots split(const std::vector<double>& pivots) {
  Pivots p;
  for (std::size_t k = 0; k < pivots.size(); ++k)
    if (std::isfinite(pivots[k])) {
      p.finite.push_back(pivots[k]);
    } else {
      p.infinite.emplace_back(k, pivots[k]);
    }
  return p;
}

// How far two correct factorisations of a with the same pivots may lie
// apart, as spreads (relative to the largest magnitude), from the
// factorisation r of the packed fronts.
//
// Both take the same pivots (the pivot blocks are compared exactly) and
// assemble the fronts alike; they differ in how the BLAS sums the updates:
// an update of a front entry, a_ij - sum_k l_ik d_k l_jk, is an inner
// product over the front's pivots, at most n_f terms (n_f about the
// largest front's order: the most rows below a panel, control word 34).
// Each order of summation lies within gamma(n_f) sum_k |l_ik| |d_k| |l_jk|
// of the exact sum, gamma(k) = k u / (1 - k u), u = 2^-53, so the two
// factorisations are the exact ones of A + E1 and A + E2 with
// |E1 - E2| <= 2 gamma(n_f) |L| |D| |L^T|: a change of each entry of
// 2 gamma(n_f) relative to the size of the entries it is summed from.
//  - The factor, D and the pivots: the later eliminations carry that
//    change as the matrix's conditioning does, by up to about kappa, the
//    one-norm condition estimate (control word 95). Relative to their own
//    largest entry, which grows as the terms do, the spread is then within
//    2 gamma(n_f) kappa.
//  - The solution has not grown with the entries: where the pivots grow
//    to rho = max |d| / max |a_ij| times the matrix's size (delayed
//    columns, small perturbed pivots whose multipliers of 1 / pivot put
//    terms of that size into the updates), a solution passing through
//    them carries 2 gamma(n_f) rho relative to its own size; the larger of
//    that and the conditioning's part bounds it.
// The first-order worst case, kappa times the growth, is above 1 for the
// perturbed pivots, where it could not tell a fault from rounding. A fault
// (a missed update, a wrong sign, a pivot of the wrong block) moves
// entries by their own size: spreads of order 1, and of 1e-5 or more
// beside the perturbed pivots' entries of 1e8.
struct Bound {
  double factor, x;
};

Bound rounding_bound(const Sym& a, const Result& r, double nf) {
  constexpr double u = std::numeric_limits<double>::epsilon() / 2;
  double amax = 0.0, dmax = 0.0;
  for (const auto& entry : a.a) amax = std::max(amax, std::abs(entry.second));
  for (double d : r.diag) dmax = std::max(dmax, std::abs(d));
  const double gamma2 = 2.0 * nf * u / (1.0 - nf * u), kappa = std::max(1.0, r.cond);
  return {gamma2 * kappa, gamma2 * std::max(kappa, dmax / amax)};
}

void expect_close(const Outcome& packed, const Outcome& dense, const Case& c, const std::string& what) {
  ASSERT_EQ(dense.ier, packed.ier) << what;
  EXPECT_EQ(std::vector<i32>(dense.r.inertia, dense.r.inertia + 3),
            std::vector<i32>(packed.r.inertia, packed.r.inertia + 3))
      << what;
  if (packed.ier != 0) return;
  EXPECT_EQ(dense.r.pivblk, packed.r.pivblk) << what;
  ASSERT_EQ(dense.r.factor.size(), packed.r.factor.size()) << what;
  const Bound bound = rounding_bound(c.a, packed.r, packed.control[cw::panel_rows]);
  ASSERT_LT(bound.x, 1e-5) << what << ": a bound this loose would hide faults";
  EXPECT_LT(spread(packed.r.factor, dense.r.factor), bound.factor) << what;
  EXPECT_LT(spread(packed.r.diag, dense.r.diag), bound.factor) << what;
  const Pivots pp = split(packed.r.pivots), dp = split(dense.r.pivots);
  EXPECT_EQ(dp.infinite, pp.infinite) << what;
  if (dp.infinite == pp.infinite) {
    EXPECT_LT(spread(pp.finite, dp.finite), bound.factor) << what;
  }
  EXPECT_LT(spread(packed.r.x, dense.r.x), bound.x) << what;
  // Control words: the figures and counts the same but the condition
  // estimate (word 95), which follows the factor's rounding.
  ASSERT_EQ(dense.control.size(), packed.control.size());
  for (std::size_t k = 0; k < packed.control.size(); ++k)
    if (k != 95 && k != cw::perturb + 3 && k != cw::perturb + 4 && k != cw::monitor + 3 && k != cw::monitor + 4) {
      EXPECT_EQ(dense.control[k], packed.control[k]) << what << ", word " << k;
    }
}

std::vector<Case> cases() {
  return {
      {"hex", hex_matrix(14, 13, 12, 3, 23), {}},
      {"hex, no pivoting", hex_matrix(12, 12, 12, 3, 5), {{cw::pvttol, 0.0}}},
      {"hex, narrow panels", hex_matrix(12, 11, 10, 3, 7), {{cw::panel, 24.0}}},
      {"indefinite, delayed pivots", indefinite(9, 3, 19, 0.4), {}},
      {"saddle, delayed columns", saddle(8, 300, 31), {}},
      // Pivots of 1e-8 in place of zeros: multipliers of 1e8 carry the rounding.
      {"perturbed small pivots", indefinite(8, 3, 3, 0.3), {{cw::pvttol, 0.0}, {cw::perturb, 1e-8}}},
      {"root perturbed", indefinite(7, 3, 11, 0.5), {{cw::perturb, 1e-6}}},
      {"negative pivots recorded", indefinite(8, 3, 13, 0.0), {{cw::pvttol, 0.0}, {cw::monitor, 1.0}}},
      {"a negative pivot stops", indefinite(8, 3, 17, 0.0), {{cw::pvttol, 0.0}, {cw::monitor, 2.0}}},
  };
}

TEST_F(DenseFronts, GiveThePackedFrontsResults) {
  for (const Case& c : cases()) {
    const auto b = random_rhs(c.a.n, 1, 29);
    const Outcome packed = factorise(c, 6000000, kDenseOrder, b);
    for (i64 dense : {1, 40, 200})
      expect_close(packed, factorise(c, 6000000, dense, b), c, std::string(c.name) + ", dense from " + std::to_string(dense));
  }
}

// Work from the least figure to room for all: the factor on its file from
// the start or leaving work on the way, the stack spilled to its file (the
// fronts over children on file assembled in work first), fronts on the
// front file.
TEST_F(DenseFronts, EveryWorkSizeGivesThePackedResult) {
  const Case c{"saddle", saddle(8, 300, 31), {}};
  const auto b = random_rhs(c.a.n, 1, 31);
  const WorkFigures figures = work_figures(c.a, c.options);
  ASSERT_EQ(figures.ier, 0) << figures.failed;
  for (double f : {0.0, 0.3, 0.6, 0.9, 1.0, 1.06, 3.0}) {
    const i32 lw = figures.at(f);
    expect_close(factorise(c, lw, kDenseOrder, b), factorise(c, lw, 40, b), c, "lwork " + std::to_string(lw));
  }
}

}  // namespace
}  // namespace zephsol::sparse
