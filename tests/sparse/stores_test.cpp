// Matrices whose largest fronts update hundreds of trailing columns at a
// time, factorised with the fronts packed in work, in dense blocks outside
// work, and built and eliminated on the front file at the least work, on
// one thread and on a team: the factor, D, the pivot blocks, each row's
// pivot, inertia, condition estimate and solution the same to the bit
// wherever the fronts are held.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "common/env.h"
#include "support/factor_result.h"
#include "support/matrix.h"
#include "support/sparse_fixture.h"
#include "zephsol/sparse/blas.h"
#include "zephsol/sparse/state.h"

namespace zephsol::sparse {
namespace {

// The factorisation's own choice fixed at one thread: the teams below are
// the tests' own.
class FrontStores : public OneThreadTest {};

struct Case {
  const char* name;
  Sym a;
  std::map<int, double> options;
};

// Where a run holds its fronts: work of lwork words, fronts of order
// `dense` and more in dense blocks, on a team of `threads`.
struct Store {
  const char* name;
  i32 lwork;
  i64 dense;
  i32 threads;
};

struct Outcome {
  Result r;
  double front_words = 0;  // words moved on the front file
  double front_tri = 0;    // the largest front's triangle as the analysis predicts it
};

Outcome factorise(const Case& c, const Store& s, const std::vector<double>& b) {
  library_state().dense_order = s.dense;
  const ProductTeam team(s.threads);
  SparseRun run(c.a, s.lwork, c.options);
  Outcome o;
  EXPECT_EQ(run.ier, 0) << run.failed << " " << c.name << ", " << s.name;
  if (run.ier == 0) o.r = result_of(run, b, 2);
  o.front_words = run.word(149);
  o.front_tri = run.front_tri;
  scratch_close_all();
  library_state().dense_order = kDenseOrder;
  return o;
}

// Each matrix packed in work on one thread against the same on a team, in
// dense blocks from order 40 on (every large front), and at the least work;
// with the default options, update blocks of an odd width, delayed pivots
// (panels that take fewer pivots than columns) and row-oriented panels.
TEST_F(FrontStores, EveryStoreGivesTheBitsOfPackedFrontsInWork) {
  const std::vector<Case> cases = {
      {"hex", hex_matrix(11, 11, 11, 3, 5), {}},
      {"hex, update blocks of 13 columns", hex_matrix(11, 11, 10, 3, 9), {{cw::updblk, 13.0}}},
      {"indefinite, delayed pivots", indefinite(10, 3, 19, 0.3), {}},
      {"indefinite, row panels", indefinite(10, 3, 7, 0.3), {{cw::orient, 0.0}, {cw::panel, 32.0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const WorkFigures figures = work_figures(c.a, c.options);
    ASSERT_EQ(figures.ier, 0) << figures.failed;
    const i32 room = figures.at(1.5);
    const auto b = random_rhs(c.a.n, 2, 37);
    const Outcome in = factorise(c, {"packed in work", room, kDenseOrder, 1}, b);
    // A front of order 500 or more: its first panel's update alone reaches
    // hundreds of trailing columns.
    ASSERT_GT(in.front_tri, 500.0 * 501.0 / 2.0);
    const Store stores[] = {
        {"packed in work, team of 3", room, kDenseOrder, 3},
        {"dense from order 40", room, 40, 1},
        {"dense from order 40, team of 3", room, 40, 3},
        {"least work", figures.needmn, kDenseOrder, 1},
        {"least work, team of 3", figures.needmn, kDenseOrder, 3},
    };
    for (const Store& s : stores) {
      const Outcome out = factorise(c, s, b);
      expect_same(in.r, out.r, s.name);
      if (s.lwork == figures.needmn) {
        EXPECT_GT(out.front_words, 0.0) << s.name << ": no front on the front file";
      }
    }
  }
}

}  // namespace
}  // namespace zephsol::sparse
