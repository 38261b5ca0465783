// The one-norm condition estimate, with the factor in work (xdslcn) or
// read from the factor file (the same walk over panels read through a
// buffer). One solve (L D) w = e whose right-hand side of +1/-1 entries is
// chosen entry by entry to make w large, a solve with L^T, a full solve,
// and cond = max(1, ||v||_1 ||A||_1), a lower bound of ||A||_1 ||A^-1||_1.
// The one-norms are summed in index order, so that the estimate does not
// depend on where its vectors lie in work.
//
// The passes go by groups of supernodes (zephsol/sparse/passes.h), which
// share the team's threads when the factor is in work. The first solve
// takes each group from ek = 1: a group's rows receive only from its own
// panels, and the first of them finds z = 0 there and takes the sign it is
// handed, so the group handed -1 is the same solve negated, to the bit.
// The walk in order hands each group the sign its predecessor left and
// takes the group's vector, negated when that sign is -1.
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "zephsol/sparse/blas.h"
#include "zephsol/sparse/outcore.h"
#include "zephsol/sparse/passes.h"
#include "zephsol/sparse/vec.h"

namespace zephsol::sparse {
namespace {

double norm1(i64 n, const double* z) {
  double s = 0.0;
  for (i64 i = 0; i < n; ++i) s += std::abs(z[i]);
  return s;
}

// Normalises z to unit one-norm.
void normalise(i64 n, double* z) {
  const double s = 1.0 / norm1(n, z);
  for (i64 i = 0; i < n; ++i) z[i] *= s;
}

// The sign of e_k opposite to z_k (kept when z_k is 0), and t = e_k - z_k.
inline double step(double& ek, double zk) {
  if (zk != 0.0) ek = zk > 0.0 ? -1.0 : 1.0;
  return ek - zk;
}

// The first solve's step over one panel: for each pivot, the sign of e_k
// chosen against z_k, z_k := (e_k - z_k) / d_k (a 2x2 block: its pair by
// the block's inverse) and z(i) += (e_k - z_k) l(i, k) for the later rows
// of the panel; then z := z + R t for the rows below it (the pivots read
// none of them), in runs of kPassRows rows shared by the caller's product
// team. The panel's pivots lie in z, pivblk and diag
// from p.f - 1 on, its index rows where `rows` puts them.
void choose_panel(const PanelRef& p, const RowMap& rows, const iword* pivblk, const double* diag, double* z,
                  double& ek) {
  std::vector<double> t(static_cast<std::size_t>(p.c));
  // z(i) += t l(i, j) for the pivot block's rows from `from`.
  auto spread = [&](i64 j, i64 from, double tj) {
    const double* L = p.blk;
    double* zp = z + (p.f - 1);
    for (i64 i = from; i <= p.c; ++i) zp[i - 1] += tj * L[(j - 1) * p.c - j * (j - 1) / 2 + (i - j) - 1];
    t[static_cast<std::size_t>(j - 1)] = tj;
  };
  const iword* pb = pivblk + (p.f - 1);
  const double* d = diag + (p.f - 1);
  double* zp = z + (p.f - 1);
  for (i64 j = 1; j <= p.c; ++j) {
    if (pb[j - 1] == 2 && j < p.c) {
      double e1 = ek;
      const double t1 = step(e1, zp[j - 1]);
      double e2 = e1;
      const double t2 = step(e2, zp[j]);
      ek = e2;
      const double d11 = d[j - 1], d22 = d[j], d21 = p.blk[-pb[j] - 1];
      const double det = d11 * d22 - d21 * d21;
      zp[j - 1] = (t1 * d22 - t2 * d21) / det;
      zp[j] = (t2 * d11 - t1 * d21) / det;
      spread(j, j + 2, t1);
      spread(j + 1, j + 2, t2);
      ++j;
    } else {
      const double tj = step(ek, zp[j - 1]);
      zp[j - 1] = tj / d[j - 1];
      spread(j, j + 1, tj);
    }
  }
  // The rows below, gathered run by run: u := u + R t.
  const double* R = p.blk + p.c * (p.c - 1) / 2;
  ProductTeam::run(static_cast<i32>((p.h + kPassRows - 1) / kPassRows), [&](i32 k) {
    const i64 r0 = k * kPassRows, m = std::min(kPassRows, p.h - r0);
    const auto row = [&](i64 i) -> double& { return i < p.r ? z[p.f + p.c - 1 + i] : z[rows(p.idx[i - p.r])]; };
    std::vector<double> u(static_cast<std::size_t>(m));
    for (i64 i = 0; i < m; ++i) u[static_cast<std::size_t>(i)] = row(r0 + i);
    vec::gemv_n(m, p.c, 1.0, R + r0, p.h, t.data(), 1, u.data(), 1);
    for (i64 i = 0; i < m; ++i) row(r0 + i) = u[static_cast<std::size_t>(i)];
  });
}

// cond from the full solve's result v.
double estimate(i64 n, const double* v, double anorm) {
  const double c = norm1(n, v) * anorm;
  return std::isfinite(c) ? std::max(1.0, c) : std::numeric_limits<double>::infinity();
}

// The first solve into z: each group from the sign 1, taken where the walk
// meets its end with the sign the walk hands it.
bool choose(PanelSource& src, const FactorView& fv, const FactorGroups& fg, double* z) {
  const auto& groups = fg.groups();
  std::fill(z, z + fv.n, 0.0);
  std::vector<double> left(groups.size(), 1.0);  // the sign each group left
  double ek = 1.0;
  const auto group = [&](i64 g, GroupRows& gr) {
    const FactorGroups::Group& gp = groups[static_cast<std::size_t>(g)];
    double e = 1.0;
    const bool ok = src.walk_range(true, gp.s0, gp.s1, [&](const PanelRef& p) {
      choose_panel(gr.local(p), gr.map, fv.pivblk + gp.c0 - 1, fv.diag + gp.c0 - 1, gr.v.data(), e);
    });
    left[static_cast<std::size_t>(g)] = e;
    return ok;
  };
  const auto end = [&](i64 g, GroupRows& gr) {
    const FactorGroups::Group& gp = groups[static_cast<std::size_t>(g)];
    const double sign = ek;
    for (i64 j = 0; j < gr.own; ++j) z[gp.c0 - 1 + j] = sign * gr.v[static_cast<std::size_t>(j)];
    for (std::size_t j = 0; j < gp.above.size(); ++j)
      z[gp.above[j] - 1] += sign * gr.v[static_cast<std::size_t>(gr.own) + j];
    ek = sign * left[static_cast<std::size_t>(g)];
  };
  const auto top = [&](i64 s0, i64 s1) {
    return src.walk_range(true, s0, s1,
                          [&](const PanelRef& p) { choose_panel(p, RowMap{}, fv.pivblk, fv.diag, z, ek); });
  };
  return forward_walk(src, fv, fg, 1, group, end, top);
}

}  // namespace

bool condition_estimate(PanelSource& src, const FactorView& fv, double anorm, double* z, double* t, double& cond) {
  const i64 n = fv.n;
  FactorView one = fv;
  one.rhsblk = 1;
  const FactorGroups fg(one);
  if (!choose(src, one, fg, z)) return false;
  normalise(n, z);
  if (!backward_in_groups(src, one, fg, 1, n, z, t)) return false;
  normalise(n, z);
  if (!forward_in_groups(src, one, fg, 1, n, z, t) || !backward_in_groups(src, one, fg, 1, n, z, t)) return false;
  cond = estimate(n, z, anorm);
  return true;
}

double xdslcn(const FactorView& fv, double anorm, double* z, double* t) {
  CorePanels src(fv);
  double cond = 0.0;
  condition_estimate(src, fv, anorm, z, t, cond);
  return cond;
}

}  // namespace zephsol::sparse
