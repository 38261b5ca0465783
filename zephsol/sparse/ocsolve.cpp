// The factor's panels read from the factor file for the solution and the
// condition estimate: as many consecutive panels as the buffer holds in
// one read, forwards from the file's start or backwards from its end, so
// each panel is read once per pass.
#include <vector>

#include "zephsol/sparse/outcore.h"

namespace zephsol::sparse {

FilePanels::FilePanels(const FactorView& fv, i32 unit, double* buf, i64 buflen, i64& words)
    : fv_(fv), unit_(unit), buf_(buf), buflen_(buflen), words_(words) {
  FactorView geo = fv_;
  geo.factor = nullptr;
  i64 q = 0;
  for_each_panel(geo, true, [&](const PanelRef& p) {
    refs_.push_back(p);
    at_.push_back(q);
    q += panel_words(p.c, p.h);
  });
  at_.push_back(q);
}

bool FilePanels::walk_range(bool forward, i64 s0, i64 s1, const Visit& fn) {
  if (s0 > s1) return true;
  // Panels first..last (0-based) of the supernodes.
  const i64 first = fv_.snpan[s0 - 1] - 1, last = fv_.snpan[s1] - 2;
  auto size = [&](i64 k) { return at_[static_cast<std::size_t>(k + 1)] - at_[static_cast<std::size_t>(k)]; };
  auto run = [&](i64 lo, i64 hi) {  // panels lo..hi read, the words of panel lo first
    const i64 words = at_[static_cast<std::size_t>(hi + 1)] - at_[static_cast<std::size_t>(lo)];
    if (!file_read(unit_, at_[static_cast<std::size_t>(lo)] + 1, words, buf_)) return false;
    words_ += words;
    return true;
  };
  auto visit = [&](i64 k, i64 lo) {
    PanelRef r = refs_[static_cast<std::size_t>(k)];
    r.blk = buf_ + (at_[static_cast<std::size_t>(k)] - at_[static_cast<std::size_t>(lo)]);
    fn(r);
  };
  if (forward) {
    for (i64 i = first; i <= last;) {
      i64 j = i, sum = 0;
      while (j <= last && sum + size(j) <= buflen_) sum += size(j++);
      if (j == i || !run(i, j - 1)) return false;
      for (i64 k = i; k < j; ++k) visit(k, i);
      i = j;
    }
  } else {
    for (i64 i = last; i >= first;) {
      i64 j = i, sum = 0;
      while (j >= first && sum + size(j) <= buflen_) sum += size(j--);
      if (j == i || !run(j + 1, i)) return false;
      for (i64 k = i; k > j; --k) visit(k, j + 1);
      i = j;
    }
  }
  return true;
}

i32 xdslsx(const FactorView& fv, i32 lunit3, i64 nrhs, i64 ld, double* rhs, double* t, double* buf, i64 len,
           i64& words) {
  FilePanels src(fv, lunit3, buf, len, words);
  return solve_passes(src, fv, nrhs, ld, rhs, t) ? 0 : -1;
}

i32 xdslcx(const FactorView& fv, i32 lunit3, double anorm, double* z, double* t, double* buf, i64 len, i64& words,
           double& cond) {
  FilePanels src(fv, lunit3, buf, len, words);
  return condition_estimate(src, fv, anorm, z, t, cond) ? 0 : -1;
}

}  // namespace zephsol::sparse
