// The passes over the factor in groups of supernodes: the forward (L D)
// and backward (L^T) passes of the solution, and the walk of the
// condition estimate's first solve, which chooses its right-hand side on
// the way. With the factor in work the groups share the threads of the
// caller's product team (ProductTeam, zephsol/sparse/blas.h).
//
// The supernodes are cut into groups, runs of consecutive supernodes that
// hold every descendant of their own (in the tree in which a supernode's
// parent holds its lowest index row), each of at most 1/kGroupShares of
// the factor's words; the supernodes of no group are the top. A group is
// worked in a vector of its own: its pivots, then the rows of the top that
// its panels reach (its rows above).
//
// The backward pass takes the top first, from its last supernode back,
// then the groups, each reading only its own rows and the top's: the same
// arithmetic as the walk panel by panel, which a factor on file keeps. The
// forward passes walk the supernodes in order; a group starts from its
// pivots' entries and zero on its rows above, and where it ends, its sums
// on its rows above are added into theirs. With the factor in work every
// group is worked first, at once; on file each where the walk meets it:
// the same arithmetic. The cut follows from the factor's structure alone,
// so a result is the same to the bit whatever the team's size, in work or
// on file. A factor whose index rows do not fit a tree, and an LU factor,
// keep every supernode in the top (the walk panel by panel).
#pragma once

#include <vector>

#include "zephsol/sparse/outcore.h"

namespace zephsol::sparse {

inline constexpr i64 kGroupShares = 16;
// Rows of a run of a tall panel's rectangle, the runs shared by the team.
inline constexpr i64 kPassRows = 512;

class FactorGroups {
 public:
  struct Group {
    i64 s0 = 0, s1 = 0;      // supernodes
    i64 c0 = 0, c1 = 0;      // their pivots
    i64 words = 0;           // factor words
    i64 rows = 0;            // the most rows below any of its panels
    std::vector<i32> above;  // its rows above, increasing
  };
  explicit FactorGroups(const FactorView& fv);
  const std::vector<Group>& groups() const { return groups_; }
  // The group (from 1) that starts at supernode s, 0 when none does.
  i64 starting_at(i64 s) const { return start_.empty() ? 0 : start_[static_cast<std::size_t>(s)]; }
  // The group (from 1) that holds supernode s, 0 for the top.
  i64 group_of(i64 s) const { return group_.empty() ? 0 : group_[static_cast<std::size_t>(s)]; }
  // The groups, the largest first: the order in which a team takes them.
  const std::vector<i64>& by_size() const { return order_; }

 private:
  std::vector<Group> groups_;
  std::vector<i64> start_, group_, order_;
};

// A group's rows in a vector of its own for nrhs right-hand sides: its
// pivots c0..c1, then its rows above (leading dimension ld), all zero, and
// the map of factor positions to them. The map's slots are the calling
// thread's until the next group's rows are set up on it.
struct GroupRows {
  GroupRows(const FactorView& fv, const FactorGroups::Group& g, i64 nrhs);
  i64 own = 0, ld = 0;
  std::vector<double> v;
  RowMap map;
  // The panel in the group's numbering.
  PanelRef local(PanelRef p) const {
    p.f -= map.first - 1;
    return p;
  }
};

// A forward walk: group(g, rows) works group g (from 0) on its rows and
// returns false on a read failure, end(g, rows) takes its result where
// the walk meets its end, top(s0, s1) walks the top's supernodes s0..s1.
// With a source threads may share, every group is worked first on the
// team, the largest first.
using GroupWork = std::function<bool(i64, GroupRows&)>;
using GroupEnd = std::function<void(i64, GroupRows&)>;
using TopWork = std::function<bool(i64, i64)>;
bool forward_walk(PanelSource& src, const FactorView& fv, const FactorGroups& fg, i64 nrhs, const GroupWork& group,
                  const GroupEnd& end, const TopWork& top);

// The factor that the control block of a factorised work array
// describes, as the solution walks it.
FactorView factor_view(const Work& w);

// The two passes of the solution on nrhs columns of rhs (leading
// dimension ld); t holds h x rhsblk doubles for the top. False on a read
// failure.
bool forward_in_groups(PanelSource& src, const FactorView& fv, const FactorGroups& fg, i64 nrhs, i64 ld,
                       double* rhs, double* t);
bool backward_in_groups(PanelSource& src, const FactorView& fv, const FactorGroups& fg, i64 nrhs, i64 ld,
                        double* rhs, double* t);

}  // namespace zephsol::sparse
