// The passes over the factor in groups of supernodes: the cut of a factor
// into groups, checked against its index lists, and the overlap-safe move
// of doubles in waves shared by a team. That the solution and the
// condition estimate come out the same to the bit on any team, and in work
// and on file, the factorisation's own tests check.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <set>
#include <string>

#include "common/env.h"
#include "support/matrix.h"
#include "support/sparse_fixture.h"
#include "zephsol/sparse/blas.h"
#include "zephsol/sparse/passes.h"
#include "zephsol/sparse/util.h"

namespace zephsol::sparse {
namespace {

class Passes : public SparseTest {
 private:
  zephsol::testing::ScopedEnv one_{kFixedThreads, "1"};
};

// Every index row of a group's supernode lies in the group or among the
// rows above it, those of the top's supernodes in the top; the groups are
// runs of supernodes within their share of the words, in order.
TEST_F(Passes, GroupsHoldTheirSupernodesIndexRows) {
  struct Case {
    const char* name;
    Sym a;
    bool tall;  // some panel of the top is cut into runs
  } cases[] = {{"hex", hex_matrix(14, 13, 12, 3, 23), true},
               {"indefinite, delayed pivots", indefinite(9, 3, 19, 0.4), false}};
  for (const Case& c : cases) {
    SparseRun run(c.a, 6000000);
    ASSERT_EQ(run.ier, 0) << c.name << " " << run.failed;
    const FactorView fv = factor_view(Work(run.work.data(), run.lwork));
    const FactorGroups fg(fv);
    const auto& groups = fg.groups();
    ASSERT_GT(groups.size(), 1u) << c.name;
    // Each pivot's supernode, and the words of all panels.
    std::vector<i64> sn(static_cast<std::size_t>(fv.n + 1));
    i64 total = 0, tall = 0;
    for (i64 s = 1; s <= fv.nsuper; ++s)
      for (i64 p = fv.snpan[s - 1]; p < fv.snpan[s]; ++p) {
        const PanelRef r = panel_shape(fv, s, p);
        for (i64 k = r.f; k < r.f + r.c; ++k) sn[static_cast<std::size_t>(k)] = s;
        total += panel_words(r.c, r.h);
        if (fg.group_of(s) == 0 && r.h > kPassRows) ++tall;
      }
    EXPECT_EQ(tall > 0, c.tall) << c.name;
    i64 last = 0;
    for (std::size_t g = 0; g < groups.size(); ++g) {
      const FactorGroups::Group& gp = groups[g];
      EXPECT_GT(gp.s0, last) << c.name;
      last = gp.s1;
      EXPECT_LE(gp.words, total / kGroupShares) << c.name;
      EXPECT_EQ(fg.starting_at(gp.s0), static_cast<i64>(g) + 1) << c.name;
      EXPECT_EQ(sn[static_cast<std::size_t>(gp.c0)], gp.s0) << c.name;
      EXPECT_EQ(sn[static_cast<std::size_t>(gp.c1)], gp.s1) << c.name;
      std::set<i32> above;
      for (i64 s = gp.s0; s <= gp.s1; ++s) {
        EXPECT_EQ(fg.group_of(s), static_cast<i64>(g) + 1) << c.name;
        for (i64 q = fv.ptr[s - 1]; q < fv.ptr[s]; ++q) {
          const i32 row = fv.gl[q - 1];
          EXPECT_GT(sn[static_cast<std::size_t>(row)], s) << c.name;
          if (row < gp.c0 || row > gp.c1) above.insert(row);
        }
      }
      EXPECT_EQ(std::vector<i32>(above.begin(), above.end()), gp.above) << c.name << ", group " << g;
      for (i32 row : above) EXPECT_EQ(fg.group_of(sn[static_cast<std::size_t>(row)]), 0) << c.name;
    }
    for (i64 s = 1; s <= fv.nsuper; ++s) {
      if (fg.group_of(s) != 0) continue;
      for (i64 q = fv.ptr[s - 1]; q < fv.ptr[s]; ++q)
        EXPECT_EQ(fg.group_of(sn[static_cast<std::size_t>(fv.gl[q - 1])]), 0) << c.name << ", supernode " << s;
    }
    scratch_close_all();
  }
}

// Moves up and down by distances around the waves' pieces, on one thread
// and on a team: the words memmove leaves.
TEST(DoubleMove, WavesLeaveWhatOneMoveLeaves) {
  constexpr i64 piece = i64{1} << 18;
  const i64 n = 4 * piece + 1234;
  for (i32 threads : {1, 4})
    for (i64 gap : {i64{1}, piece - 1, piece, 3 * piece + 5, n - 7, n, 2 * n})
      for (bool down : {true, false}) {
        const ProductTeam team(threads);
        std::vector<double> a(static_cast<std::size_t>(n + gap + 10));
        std::iota(a.begin(), a.end(), 1.0);
        std::vector<double> want = a;
        const i64 from = down ? gap + 3 : 3, to = down ? 3 : gap + 3;
        std::memmove(want.data() + to - 1, want.data() + from - 1, static_cast<std::size_t>(n) * 8);
        xdslmv(n, a.data(), from, to);
        EXPECT_TRUE(a == want) << "threads " << threads << ", gap " << gap << (down ? ", down" : ", up");
      }
}

}  // namespace
}  // namespace zephsol::sparse
