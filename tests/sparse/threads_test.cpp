// The factorisation on a team of threads (subtrees of the assembly tree
// factorised at once, the large fronts' updates shared) against the same
// factorisation on one thread: the same factor, index lists, inertia,
// control words and solution to the bit, in work of every size from the
// least to room for everything, with and without delayed pivots.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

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
class FactorThreads : public OneThreadTest {};

// A factorisation's result with the control words (but its times) and the
// arrays the solution reads besides the factor: the permutation, the panel
// partition, each supernode's first panel and index-list place, the lists.
struct Image {
  Result r;
  std::vector<double> control;
  std::vector<i32> lists;
  i32 ier = 0, inertia[3] = {};
};

Image image_of(SparseRun& run, const std::vector<double>& b) {
  Image m;
  m.ier = run.ier;
  std::copy(run.inertia, run.inertia + 3, m.inertia);
  if (run.ier != 0) return m;
  m.r = result_of(run, b, 1);
  for (int k = 0; k < 200; ++k)
    if (k < cw::cpu_input || k > cw::wall_solve) m.control.push_back(run.word(k));
  const i64 n = run.n, ns = static_cast<i64>(run.word(cw::nsuper));
  auto ints = [&](int word, i64 count) {
    const auto* p = reinterpret_cast<const i32*>(run.work.data() + static_cast<i64>(run.word(word)) - 1);
    m.lists.insert(m.lists.end(), p, p + count);
  };
  ints(cw::fperm, n);
  ints(cw::snpan, ns + 1);
  ints(cw::fptr, ns + 1);
  const auto* snpan = reinterpret_cast<const i32*>(run.work.data() + static_cast<i64>(run.word(cw::snpan)) - 1);
  ints(cw::panpart, snpan[ns]);
  ints(cw::fgidx, static_cast<i64>(run.word(cw::glcount)));
  return m;
}

void expect_same(const Image& one, const Image& team, const std::string& what) {
  ASSERT_EQ(team.ier, one.ier) << what;
  EXPECT_EQ(std::vector<i32>(team.inertia, team.inertia + 3), std::vector<i32>(one.inertia, one.inertia + 3)) << what;
  if (one.ier != 0) return;
  expect_same(one.r, team.r, what.c_str());
  EXPECT_EQ(team.control, one.control) << what;
  EXPECT_EQ(team.lists, one.lists) << what;
}

struct Case {
  const char* name;
  Sym a;
  std::map<int, double> options;
};

// Factorises c in lwork words on `threads` threads (one: the
// factorisation's own single thread).
Image factorise(const Case& c, i32 lwork, i32 threads, const std::vector<double>& b) {
  const ProductTeam team(threads);
  EXPECT_EQ(ProductTeam::size(), threads);
  SparseRun run(c.a, lwork, c.options);
  Image m = image_of(run, b);
  scratch_close_all();
  return m;
}

TEST_F(FactorThreads, TeamsGiveTheBitsOfOneThread) {
  const std::vector<Case> cases = {
      {"hex", hex_matrix(14, 13, 12, 3, 23), {}},
      {"hex, no pivoting", hex_matrix(12, 12, 12, 3, 5), {{cw::pvttol, 0.0}}},
      {"indefinite, delayed pivots", indefinite(9, 3, 19, 0.4), {}},
      {"indefinite, row panels", indefinite(8, 2, 7, 0.5), {{cw::orient, 0.0}, {cw::panel, 8.0}}},
      {"perturbed small pivots", indefinite(8, 3, 3, 0.3), {{cw::pvttol, 0.0}, {cw::perturb, 1e-8}}},
      {"negative pivots recorded", indefinite(8, 3, 13, 0.0), {{cw::pvttol, 0.0}, {cw::monitor, 1.0}}},
      {"a negative pivot stops", indefinite(8, 3, 17, 0.0), {{cw::pvttol, 0.0}, {cw::monitor, 2.0}}},
  };
  // Fronts packed in work, and from order 40 on in dense squares.
  for (i64 dense : {kDenseOrder, i64{40}})
    for (const Case& c : cases) {
      library_state().dense_order = dense;
      const std::string name = std::string(c.name) + (dense < kDenseOrder ? ", dense" : "");
      const auto b = random_rhs(c.a.n, 1, 29);
      const Image one = factorise(c, 6000000, 1, b);
      EXPECT_EQ(one.ier != 0, c.options.count(cw::monitor) && c.options.at(cw::monitor) == 2.0) << name;
      for (i32 threads : {2, 3, 8}) {
        const Image team = factorise(c, 6000000, threads, b);
        expect_same(one, team, name + ", threads " + std::to_string(threads));
        expect_same(team, factorise(c, 6000000, threads, b), name + ", again");
      }
    }
}

// A front of more than twice the waiting pivots: the updates of the far
// columns made ahead on the team while the next panels are eliminated.
TEST_F(FactorThreads, UpdatesMadeAheadGiveTheBitsOfOneThread) {
  const Case c{"hex, root front of 1323 pivots", hex_matrix(20, 20, 20, 3, 41), {}};
  library_state().dense_order = 40;
  const auto b = random_rhs(c.a.n, 1, 43);
  const Image one = factorise(c, 40000000, 1, b);
  ASSERT_EQ(one.ier, 0);
  for (i32 threads : {2, 8}) expect_same(one, factorise(c, 40000000, threads, b), "threads " + std::to_string(threads));
}

// The scratch of the held-back updates and of the products goes back to
// the system when the factorisation ends, as it ends on an error too; a
// team of the caller's that outlives the factorisation keeps it until it
// ends itself.
TEST_F(FactorThreads, ScratchIsGivenBackWhenTheFactorisationEnds) {
  const std::vector<Case> cases = {
      {"hex", hex_matrix(12, 12, 12, 3, 5), {}},
      {"fill limit passed", saddle(8, 300, 31), {{cw::fillmax, 3e-3}}},
  };
  for (const Case& c : cases)
    for (const char* threads : {"1", "4"}) {
      const std::string what = std::string(c.name) + ", threads " + threads;
      const zephsol::testing::ScopedEnv fixed(kFixedThreads, threads);
      {
        const SparseRun run(c.a, 6000000, c.options);
        EXPECT_EQ(run.ier != 0, c.options.count(cw::fillmax) > 0) << what;
        EXPECT_EQ(team_scratch_bytes(), 0u) << what;
      }
      {
        const ProductTeam outer(1);
        const SparseRun run(c.a, 6000000, c.options);
        EXPECT_GT(team_scratch_bytes(), 0u) << what;
      }
      EXPECT_EQ(team_scratch_bytes(), 0u) << what;
      scratch_close_all();
    }
}

// Blocks given back are kept for the next take of their size or less (in
// builds with checks filled with NaN first), and go back to the system at
// the second trim that finds them not taken again.
TEST(KeptBlocks, ATakenBlockIsKeptUntilATrimFindsItUnused) {
  trim_blocks();
  trim_blocks();
  ASSERT_EQ(kept_block_bytes(), 0u);
  auto* p = static_cast<double*>(take_block(std::size_t{1} << 20));
  ASSERT_NE(p, nullptr);
  p[0] = 1.0;
  give_block(p);
  EXPECT_EQ(kept_block_bytes(), std::size_t{1} << 20);
  void* larger = take_block(std::size_t{2} << 20);
  EXPECT_NE(larger, p) << "a kept block does not serve a larger take";
  auto* q = static_cast<double*>(take_block(std::size_t{1} << 19));
  EXPECT_EQ(q, p) << "the kept block serves a smaller take";
  if constexpr (kChecked) {
    EXPECT_TRUE(std::isnan(q[0]));
  }
  give_block(q);
  give_block(larger);
  trim_blocks();
  EXPECT_EQ(kept_block_bytes(), std::size_t{3} << 20) << "taken since the last trim";
  trim_blocks();
  EXPECT_EQ(kept_block_bytes(), 0u);
}

// A factorisation takes the blocks of the one before it again: the same
// problem factorised again makes few new ones and gives the same bits, and
// a smaller problem after it leaves what it did not take to the system.
TEST_F(FactorThreads, AFactorisationTakesTheMemoryOfTheOneBefore) {
  const zephsol::testing::ScopedEnv fixed(kFixedThreads, "4");
  const Sym large = hex_matrix(12, 12, 12, 3, 5);
  const auto b = random_rhs(large.n, 1, 7);
  Image first, again;
  const std::size_t made0 = made_block_bytes();
  {
    SparseRun run(large, 6000000, {});
    first = image_of(run, b);
  }
  const std::size_t kept = kept_block_bytes(), made1 = made_block_bytes();
  EXPECT_GT(kept, 0u);
  {
    SparseRun run(large, 6000000, {});
    again = image_of(run, b);
  }
  const std::size_t made2 = made_block_bytes();
  EXPECT_LT(made2 - made1, (made1 - made0) / 4) << "the second made anew most of what the first made";
  expect_same(first, again, "factorised again");
  { const SparseRun run(hex_matrix(3, 3, 3, 3, 5), 600000, {}); }
  EXPECT_LT(kept_block_bytes(), kept);
  scratch_close_all();
}

// Work from the least figure to room for all: the factor on its file from
// the start, leaving work on the way, or kept; panels of the default width
// and of one column (a panel for each pivot, and one more ending each
// front that delays). Each size runs.
TEST_F(FactorThreads, EveryWorkSizeGivesTheResultOfOneThread) {
  const Case c{"saddle", saddle(8, 300, 31), {}};
  const auto b = random_rhs(c.a.n, 1, 31);
  const std::vector<Case> widths = {c, {"saddle, panels of one column", c.a, {{cw::panel, 1.0}}}};
  for (const Case& k : widths) {
    const WorkFigures figures = work_figures(k.a, k.options);
    ASSERT_EQ(figures.ier, 0) << figures.failed;
    for (double f : {0.0, 0.3, 0.6, 0.8, 0.9, 0.95, 1.0, 1.03, 1.06, 1.2, 3.0}) {
      const i32 lw = figures.at(f);
      const std::string what = std::string(k.name) + ", lwork " + std::to_string(lw);
      const Image one = factorise(k, lw, 1, b);
      EXPECT_EQ(one.ier, 0) << what;
      expect_same(one, factorise(k, lw, 4, b), what);
    }
  }
  // The fill of delayed columns passing its limit at fronts of subtrees
  // and above them: the same error and inertia so far.
  for (double fillmax : {1e-4, 1e-3, 3e-3, 1e-2, 3e-2}) {
    const Case limited{c.name, c.a, {{cw::fillmax, fillmax}}};
    expect_same(factorise(limited, 6000000, 1, b), factorise(limited, 6000000, 4, b), "fill " + std::to_string(fillmax));
  }
}

}  // namespace
}  // namespace zephsol::sparse
