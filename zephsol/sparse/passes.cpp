// The passes over the factor in groups of supernodes: the cut into
// groups, the forward walk, the two passes of the solution, and the
// factor's panels in work.
#include "zephsol/sparse/passes.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>

#include "zephsol/sparse/blas.h"

namespace zephsol::sparse {
namespace {

using std::size_t;

size_t at(i64 i) { return static_cast<size_t>(i); }

// The supernodes' tree, pivots and words as the cut needs them.
struct Tree {
  std::vector<i64> col0;    // first pivot of each supernode (1-based; ns + 2)
  std::vector<i32> sn;      // supernode of each pivot
  std::vector<i64> parent;  // 0 for a root
  std::vector<i64> words;   // factor words of each supernode
};

// False when a supernode's lowest index row does not lie in a later
// supernode.
bool build_tree(const FactorView& fv, Tree& t) {
  const i64 ns = fv.nsuper, n = fv.n;
  t.col0.assign(at(ns + 2), 0);
  t.words.assign(at(ns + 1), 0);
  t.parent.assign(at(ns + 1), 0);
  t.sn.assign(at(n), 0);
  for (i64 s = 1; s <= ns; ++s) {
    // The first pivot of supernode s is where the panel partition of its first panel starts; snpan
    // and panpart are 1-based, hence the -1 on each.
    t.col0[at(s)] = fv.panpart[fv.snpan[s - 1] - 1];
    for (i64 p = fv.snpan[s - 1]; p < fv.snpan[s]; ++p) {
      const PanelRef r = panel_shape(fv, s, p);
      t.words[at(s)] += panel_words(r.c, r.h);
    }
  }
  // This sentinel makes col0[s+1]-1 the last pivot of every s. It must be n+1, or the supernodes
  // do not cover pivots 1..n exactly.
  t.col0[at(ns + 1)] = fv.panpart[fv.snpan[ns] - 1];
  if (t.col0[at(ns + 1)] != n + 1) return false;
  for (i64 s = 1; s <= ns; ++s)
    for (i64 c = t.col0[at(s)]; c < t.col0[at(s + 1)]; ++c) t.sn[at(c - 1)] = static_cast<i32>(s);
  for (i64 s = 1; s <= ns; ++s) {
    // Supernode s has k index rows, gl[ptr[s-1]-1] through gl[ptr[s]-2].
    const iword* idx = fv.gl + (fv.ptr[s - 1] - 1);
    const i64 k = fv.ptr[s] - fv.ptr[s - 1];
    // With no index rows, s stays a root (parent 0).
    if (k == 0) continue;
    const i64 low = *std::min_element(idx, idx + k);
    // The parent must be a later supernode. That is what lets a single ascending loop finish every
    // son before its parent. Example: if s=3 has lowest row 12 and row 12 lies in supernode 5, the
    // parent of 3 is 5.
    if (low < 1 || low > n || t.sn[at(low - 1)] <= s) return false;
    t.parent[at(s)] = t.sn[at(low - 1)];
  }
  return true;
}

}  // namespace

FactorGroups::FactorGroups(const FactorView& fv) {
  // With groups_, start_ and group_ left empty, starting_at and group_of return 0, so every
  // supernode is in the top.
  if (fv.unsym || fv.nsuper < 1) return;
  const i64 ns = fv.nsuper;
  Tree t;
  if (!build_tree(fv, t)) return;
  // Subtree words, first supernodes and sizes (a parent follows its sons).
  std::vector<i64> sub(t.words), first(at(ns + 1)), count(at(ns + 1), 1);
  for (i64 s = 1; s <= ns; ++s) first[at(s)] = s;
  // Each parent index is larger than its son's, so when s adds into f, sub, count and first of s
  // are already complete.
  for (i64 s = 1; s <= ns; ++s)
    if (const i64 f = t.parent[at(s)]; f != 0) {
      sub[at(f)] += sub[at(s)];
      count[at(f)] += count[at(s)];
      first[at(f)] = std::min(first[at(f)], first[at(s)]);
    }
  i64 total = 0;
  for (i64 s = 1; s <= ns; ++s) total += t.words[at(s)];
  // Example: total 1000 words gives cap 1000/16 = 62; the max keeps the cap at least 1 for tiny
  // factors.
  const i64 cap = std::max<i64>(total / kGroupShares, 1);
  // The largest subtrees within the cap that are runs of supernodes, runs
  // of them side by side joined while they stay within it.
  for (i64 s = 1; s <= ns; ++s) {
    const i64 f = t.parent[at(s)];
    // This keeps only maximal subtrees: s fits within cap, and s is a root or its parent's subtree
    // does not fit.
    if (sub[at(s)] > cap || (f != 0 && sub[at(f)] <= cap)) continue;
    // The subtree must be the consecutive run first..s. Example: first 4, s 7 and count 4 give run
    // 4..7; count 3 would mean a gap, so the subtree is skipped.
    if (count[at(s)] != s - first[at(s)] + 1) continue;
    // Groups are found in increasing order, so one adjacent to the previous group is merged into
    // it while their words stay within cap.
    if (!groups_.empty() && groups_.back().s1 + 1 == first[at(s)] && groups_.back().words + sub[at(s)] <= cap) {
      groups_.back().s1 = s;
      groups_.back().words += sub[at(s)];
    } else {
      // The fields are s0, s1, c0, c1, words, rows and above; c0, c1 and rows are set below.
      groups_.push_back({first[at(s)], s, 0, 0, sub[at(s)], 0, {}});
    }
  }
  // Each group's pivots and rows above; every index row lies in the
  // supernode's own group or in a later supernode of the top.
  std::vector<i64> group(at(ns + 1), 0);
  for (size_t g = 0; g < groups_.size(); ++g)
    for (i64 s = groups_[g].s0; s <= groups_[g].s1; ++s) group[at(s)] = static_cast<i64>(g) + 1;
  // seen stores the number of the last group that recorded each row. Groups use distinct numbers,
  // so the array needs no clearing between them.
  std::vector<i64> seen(at(fv.n), 0);
  for (i64 s = 1; s <= ns; ++s) {
    const i64 g = group[at(s)];
    const iword* idx = fv.gl + (fv.ptr[s - 1] - 1);
    for (i64 i = 0; i < fv.ptr[s] - fv.ptr[s - 1]; ++i) {
      const i64 row = idx[i], rs = t.sn[at(row - 1)], rg = group[at(rs)];
      // A row that is not in a later supernode, or lies in another group, breaks the scheme.
      // Clearing groups_ here, before start_ and group_ are filled, leaves everything in the top.
      if (rs <= s || (rg != 0 && rg != g)) {
        groups_.clear();
        return;
      }
      // Only rows of the top become a group's rows above, each recorded once per group.
      if (g != 0 && rg == 0 && seen[at(row - 1)] != g) {
        seen[at(row - 1)] = g;
        groups_[at(g - 1)].above.push_back(static_cast<i32>(row));
      }
    }
  }
  start_.assign(at(ns + 2), 0);
  group_ = std::move(group);
  for (size_t g = 0; g < groups_.size(); ++g) {
    Group& gr = groups_[g];
    std::sort(gr.above.begin(), gr.above.end());
    gr.c0 = t.col0[at(gr.s0)];
    gr.c1 = t.col0[at(gr.s1 + 1)] - 1;
    for (i64 s = gr.s0; s <= gr.s1; ++s)
      for (i64 p = fv.snpan[s - 1]; p < fv.snpan[s]; ++p) gr.rows = std::max(gr.rows, panel_shape(fv, s, p).h);
    start_[at(gr.s0)] = static_cast<i64>(g) + 1;
    order_.push_back(static_cast<i64>(g));
  }
  // stable_sort keeps groups of equal words in supernode order, so by_size does not vary between
  // runs.
  std::stable_sort(order_.begin(), order_.end(),
                   [&](i64 a, i64 b) { return groups_[at(a)].words > groups_[at(b)].words; });
}

namespace {

// The calling thread's slots of the rows above a group.
std::vector<i32>& thread_slots() {
  // The slots are reused across calls and only ever grown; entries outside the current group's
  // rows above keep stale values.
  thread_local std::vector<i32> slots;
  return slots;
}

}  // namespace

GroupRows::GroupRows(const FactorView& fv, const FactorGroups::Group& g, i64 nrhs) {
  own = g.c1 - g.c0 + 1;
  ld = own + static_cast<i64>(g.above.size());
  v.assign(at(ld * nrhs), 0.0);
  std::vector<i32>& slots = thread_slots();
  if (static_cast<i64>(slots.size()) < fv.n) slots.resize(at(fv.n));
  // Each row above gets the slot after the pivots. Example: c0=10, c1=14 and above {30, 41} give
  // own 5, ld 7, row 30 in slot 5 and row 41 in slot 6.
  for (size_t j = 0; j < g.above.size(); ++j) slots[at(g.above[j] - 1)] = static_cast<i32>(own + static_cast<i64>(j));
  map = {g.c0, g.c1, slots.data()};
}

namespace {

using Visit = PanelSource::Visit;

// Copies the group's pivots of nrhs columns of rhs into its rows (`back`:
// from its rows into rhs), with `above` its rows above as well.
void copy_rows(const FactorGroups::Group& g, GroupRows& gr, i64 nrhs, i64 ld, double* rhs, bool back, bool above) {
  for (i64 q = 0; q < nrhs; ++q) {
    double* x = rhs + q * ld;
    double* y = gr.v.data() + q * gr.ld;
    if (back) {
      // Copying back writes only the pivots' entries (8 bytes per double), never the rows above.
      std::memcpy(x + g.c0 - 1, y, at(gr.own) * 8);
      continue;
    }
    std::memcpy(y, x + g.c0 - 1, at(gr.own) * 8);
    // With above set, the top's current values are copied into the rows above, so the group can
    // read them.
    if (above)
      for (size_t j = 0; j < g.above.size(); ++j) y[gr.own + static_cast<i64>(j)] = x[g.above[j] - 1];
  }
}

}  // namespace

bool forward_walk(PanelSource& src, const FactorView& fv, const FactorGroups& fg, i64 nrhs, const GroupWork& group,
                  const GroupEnd& end, const TopWork& top) {
  const auto& groups = fg.groups();
  std::vector<std::unique_ptr<GroupRows>> rows(groups.size());
  // A shared source lets all groups be worked up front in parallel; otherwise each group is worked
  // where the walk meets it.
  const bool ahead = src.shared();
  const auto work = [&](size_t g) {
    // Each group's rows are kept until end has taken their sums.
    rows[g] = std::make_unique<GroupRows>(fv, groups[g], nrhs);
    return group(static_cast<i64>(g), *rows[g]);
  };
  if (ahead) {
    // This is atomic because several team threads may clear it.
    std::atomic<bool> ok{true};
    ProductTeam::run(static_cast<i32>(groups.size()), [&](i32 k) {
      if (!work(at(fg.by_size()[at(k)]))) ok = false;
    });
    if (!ok) return false;
  }
  // The walk is in supernode order. The rows above lie in later top supernodes, so a group's sums
  // reach rhs before the top walk works those rows.
  for (i64 s = 1; s <= fv.nsuper;) {
    if (const i64 g1 = fg.starting_at(s); g1 != 0) {
      const size_t g = at(g1 - 1);
      if (!ahead && !work(g)) return false;
      end(static_cast<i64>(g), *rows[g]);
      rows[g].reset();
      s = groups[g].s1 + 1;
      continue;
    }
    i64 e = s;
    while (e < fv.nsuper && fg.starting_at(e + 1) == 0) ++e;
    if (!top(s, e)) return false;
    s = e + 1;
  }
  return true;
}

bool forward_in_groups(PanelSource& src, const FactorView& fv, const FactorGroups& fg, i64 nrhs, i64 ld,
                       double* rhs, double* t) {
  const auto& groups = fg.groups();
  const auto group = [&](i64 g, GroupRows& gr) {
    const FactorGroups::Group& gp = groups[at(g)];
    // The group starts from its pivots' entries; its rows above stay zero and collect its
    // contributions.
    copy_rows(gp, gr, nrhs, ld, rhs, false, false);
    std::vector<double> tg(at(std::max<i64>(gp.rows, 1) * fv.rhsblk));
    const bool ok = src.walk_range(true, gp.s0, gp.s1, [&](const PanelRef& p) {
      // pivblk and diag are offset by c0-1 so that the group's local pivot numbering lines up with
      // them.
      xdslfw(gr.local(p), gr.ld, nrhs, fv.pivblk + gp.c0 - 1, fv.diag + gp.c0 - 1, gr.v.data(), fv.rhsblk,
             tg.data(), gr.map);
    });
    copy_rows(gp, gr, nrhs, ld, rhs, true, false);
    return ok;
  };
  const auto end = [&](i64 g, GroupRows& gr) {
    const FactorGroups::Group& gp = groups[at(g)];
    for (i64 q = 0; q < nrhs; ++q) {
      const double* sums = gr.v.data() + q * gr.ld + gr.own;
      // The group's sums on its rows above are added into rhs at those rows' own positions.
      for (size_t j = 0; j < gp.above.size(); ++j) rhs[q * ld + gp.above[j] - 1] += sums[j];
    }
  };
  const auto top = [&](i64 s0, i64 s1) {
    return src.walk_range(true, s0, s1, [&](const PanelRef& p) {
      xdslfw(p, ld, nrhs, fv.pivblk, fv.diag, rhs, fv.rhsblk, t);
    });
  };
  return forward_walk(src, fv, fg, nrhs, group, end, top);
}

bool backward_in_groups(PanelSource& src, const FactorView& fv, const FactorGroups& fg, i64 nrhs, i64 ld,
                        double* rhs, double* t) {
  const auto& groups = fg.groups();
  const Visit plain = [&](const PanelRef& p) { xdslbk(p, ld, nrhs, fv.pivblk, rhs, fv.rhsblk, t); };
  // Without a shared source or without groups, the pass is one plain backward walk.
  if (!src.shared() || groups.empty()) return src.walk(false, plain);
  // The top is solved first, from the last supernode back, skipping each group in one step.
  for (i64 s = fv.nsuper; s >= 1;) {
    if (const i64 g = fg.group_of(s); g != 0) {
      s = groups[at(g - 1)].s0 - 1;
      continue;
    }
    i64 b = s;
    while (b > 1 && fg.group_of(b - 1) == 0) --b;
    src.walk_range(false, b, s, plain);
    s = b - 1;
  }
  // The groups run at once: each reads the already final top values through its rows above and
  // writes only its own pivots, which differ between groups.
  ProductTeam::run(static_cast<i32>(groups.size()), [&](i32 k) {
    const FactorGroups::Group& gp = groups[at(fg.by_size()[at(k)])];
    GroupRows gr(fv, gp, nrhs);
    copy_rows(gp, gr, nrhs, ld, rhs, false, true);
    std::vector<double> tg(at(std::max<i64>(gp.rows, 1) * fv.rhsblk));
    src.walk_range(false, gp.s0, gp.s1, [&](const PanelRef& p) {
      xdslbk(gr.local(p), gr.ld, nrhs, fv.pivblk + gp.c0 - 1, gr.v.data(), fv.rhsblk, tg.data(), gr.map);
    });
    copy_rows(gp, gr, nrhs, ld, rhs, true, false);
  });
  return true;
}

// first_[s] is the total words of supernodes 1..s, so first_[s-1] is where supernode s starts in
// the factor.
CorePanels::CorePanels(const FactorView& fv) : fv_(fv), first_(at(fv.nsuper + 1), 0) {
  // An LU factor holds two blocks of words per panel.
  const i64 parts = fv.unsym ? 2 : 1;
  for (i64 s = 1; s <= fv.nsuper; ++s) {
    i64 words = 0;
    for (i64 p = fv.snpan[s - 1]; p < fv.snpan[s]; ++p) {
      const PanelRef r = panel_shape(fv, s, p);
      words += parts * panel_words(r.c, r.h);
    }
    first_[at(s)] = first_[at(s - 1)] + words;
  }
}

bool CorePanels::walk_range(bool forward, i64 s0, i64 s1, const Visit& fn) {
  const i64 parts = fv_.unsym ? 2 : 1;
  if (forward) {
    i64 q = first_[at(s0 - 1)];
    for (i64 s = s0; s <= s1; ++s)
      for (i64 p = fv_.snpan[s - 1]; p < fv_.snpan[s]; ++p) {
        PanelRef r = panel_shape(fv_, s, p);
        r.blk = fv_.factor + q;
        fn(r);
        q += parts * panel_words(r.c, r.h);
      }
    return true;
  }
  // The backward walk starts at the end of supernode s1 and steps back one panel at a time.
  i64 q = first_[at(s1)];
  for (i64 s = s1; s >= s0; --s)
    for (i64 p = fv_.snpan[s] - 1; p >= fv_.snpan[s - 1]; --p) {
      PanelRef r = panel_shape(fv_, s, p);
      const i64 words = panel_words(r.c, r.h);
      q -= parts * words;
      // Example: an LU panel of 6 words moves q back by 12, and blk points 6 words past q, at the
      // panel's second block.
      r.blk = fv_.factor + q + (parts - 1) * words;
      fn(r);
    }
  return true;
}

}  // namespace zephsol::sparse
