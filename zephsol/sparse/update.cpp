// Block update of the front by an eliminated panel:
// F22 := F22 - L2 D L2^T on the packed lower triangle of the trailing rows
// and columns (xdslul for row-oriented panels, xdslum for column-oriented).
#include <algorithm>
#include <vector>

#include "zephsol/sparse/blas.h"
#include "zephsol/sparse/kernels.h"

namespace zephsol::sparse {
namespace {

bool has_2x2(i32 npiv, const iword* pivblk) {
  return std::any_of(pivblk, pivblk + npiv, [](iword b) { return b == 2; });
}

// w(1..npiv) := D L2(r, 1..npiv)^T, the unscaled entries of panel row
// `row`: d_l l(row, l) for a 1x1 pivot, the 2x2 block times the pair for a
// 2x2 pivot.
template <bool Col>
void form_w(const PanelView<Col, const double>& p, i32 npiv, const iword* pivblk, bool two, i64 row,
            double* w) {
  const i64 cs = p.cs(), ds = p.rs() + p.cs();
  const double* d = p.at(1, 1);
  const double* l = p.at(row, 1);
  if (!two) {
    for (i64 k = 0; k < npiv; ++k) w[k] = d[k * ds] * l[k * cs];
    return;
  }
  for (i64 k = 1; k <= npiv;) {
    if (pivblk[k - 1] == 2) {
      const double d11 = p(k, k), d21 = p(k + 1, k), d22 = p(k + 1, k + 1);
      const double x1 = p(row, k), x2 = p(row, k + 1);
      w[k - 1] = d11 * x1 + d21 * x2;
      w[k] = d21 * x1 + d22 * x2;
      k += 2;
    } else {
      w[k - 1] = p(k, k) * p(row, k);
      ++k;
    }
  }
}

// Width of the column blocks of the in-memory update: wide enough that
// the multipliers below a block, which every product packs anew, are
// packed a few times per panel only.
constexpr i32 kWide = 256;
// One task of the wide update: rows r0..r0+h-1 of the column block
// b..b+t-1 (rows counted from the block's first column), the diagonal
// square with them when r0 = 0. The product W2 = L W^T of those rows goes
// to the task's scratch (the square in slices of nbu columns, each from
// its own diagonal down), then each column takes its part from its
// diagonal down.
void update_rows(const TrailProduct& u, i32 nbu, PackedColumns& cols, i32 b, i32 t, i32 r0, i32 h) {
  thread_local TeamScratch scratch;
  scratch.reserve(static_cast<std::size_t>(h) * t);
  double* w2 = scratch.get();
  const i32 top = r0 == 0 ? std::min(t, h) : 0, ldl = static_cast<i32>(u.ldl), ldw = static_cast<i32>(u.ldw);
  const double* w1 = u.wt + (b - 1);
  const double* l = u.l + (b - 1);
  for (i32 s = 0; s < top; s += nbu) {
    const i32 q = std::min(nbu, t - s);
    dgemm('N', 'T', top - s, q, u.k, 1.0, l + s, ldl, w1 + s, ldw, 0.0, w2 + s + static_cast<i64>(s) * h, h);
  }
  if (h > top) dgemm('N', 'T', h - top, t, u.k, 1.0, l + r0 + top, ldl, w1, ldw, 0.0, w2 + top, h);
  for (i32 u2 = 0; u2 < t; ++u2) {
    const i32 off = r0 == 0 ? u2 : 0;  // the square: from the column's diagonal
    daxpy(h - off, -1.0, w2 + off + static_cast<i64>(u2) * h, 1, cols.column(b + u2) + (r0 + off - u2), 1);
  }
}

// W1 = D L2^T for all trailing rows of a column-oriented panel at once
// (formed transposed, pivot by pivot down contiguous columns, in scratch
// of the calling thread), then the product of packed_update.
void wide_update(i32 npiv, i32 ncol, i32 nrow, i32 nbu, const double* panel, const iword* pivblk, i32 ntrail,
                 double* f22) {
  const PanelView<true, const double> p{panel, nrow, ncol};
  thread_local TeamScratch scratch;
  scratch.reserve(static_cast<std::size_t>(ntrail) * npiv);
  double* wt = scratch.get();
  form_wt(p, pivblk - 1, 1, npiv, ncol + 1, ncol + ntrail, wt, ntrail);
  packed_update(TrailProduct{npiv, p.at(ncol + 1, 1), nrow, wt, ntrail}, ntrail, nbu, f22);
}

double flops(i32 npiv, i32 ntrail) {
  const double p = npiv, t = ntrail;
  return p * t * (t + 1) + p * t;
}

}  // namespace

// F22 -= L W^T on a packed triangle in blocks of up to kWide columns:
// per block of t columns and m = ntrail - b + 1 rows the products of
// update_rows, all rows in one task on one thread, in tasks of rows shared
// by the product team otherwise. Each entry is formed by the same product
// whatever the tasks, so the team's size does not change the result.
void packed_update(const TrailProduct& u, i32 ntrail, i32 nbu, double* f22) {
  if (nbu < 1) nbu = 1;
  const i32 wide = std::min(std::max(kWide, nbu), ntrail);
  PackedColumns cols(f22, ntrail);
  struct Task {
    i32 b, t, r0, h;
  };
  std::vector<Task> tasks;
  // Rows per task: the same whatever the team's size (the first task of a
  // block takes its square whole), since the bits of a product depend on
  // how its rows are split into calls.
  const i32 rows = kDenseRows;
  for (i32 b = 1; b <= ntrail; b += wide) {
    const i32 t = std::min(wide, ntrail - b + 1), m = ntrail - b + 1;
    for (i32 r0 = 0, h = std::min(m, std::max(rows, t)); r0 < m; r0 += h, h = std::min(rows, m - r0))
      tasks.push_back({b, t, r0, h});
  }
  ProductTeam::run(static_cast<i32>(tasks.size()), [&](i32 k) {
    const Task& q = tasks[static_cast<std::size_t>(k)];
    update_rows(u, nbu, cols, q.b, q.t, q.r0, q.h);
  });
}

namespace {

struct DenseTile {
  i64 c, t, r0, h;  // columns c..c+t-1 of one block, its rows r0..r0+h-1 counted from c
};

void dense_tile(const TrailProduct& u, const BlockColumns& f, i64 pos, const DenseTile& q) {
  const i32 ldl = static_cast<i32>(u.ldl), ldw = static_cast<i32>(u.ldw), ld = static_cast<i32>(f.ld(q.c));
  const i32 t = static_cast<i32>(q.t), top = q.r0 == 0 ? static_cast<i32>(std::min(q.t, q.h)) : 0;
  const double* l = u.l + (q.c - pos);
  const double* wt = u.wt + (q.c - pos);
  double* c = f.col(q.c);
  for (i32 s = 0; s < top; s += kDenseSlice) {
    const i32 n = std::min(kDenseSlice, t - s);
    dgemm('N', 'T', top - s, n, u.k, -1.0, l + s, ldl, wt + s, ldw, 1.0, c + s + static_cast<i64>(s) * ld, ld);
  }
  const i64 r = q.r0 + top;
  const i32 h = static_cast<i32>(q.h - top);
  if (h > 0) dgemm('N', 'T', h, t, u.k, -1.0, l + r, ldl, wt, ldw, 1.0, c + r, ld);
}

}  // namespace

void dense_trail(const TrailProduct& u, const BlockColumns& f, i64 pos, i64 from, i64 to, bool ahead) {
  std::vector<DenseTile> tiles;
  for (i64 c = from; c <= std::min(to, f.n); c = f.last(c) + 1) {
    // The block's rows in pieces of about the same height.
    const i64 t = std::min(f.last(c), to) - c + 1, m = f.n - c + 1, pieces = (m + kDenseRows - 1) / kDenseRows;
    for (i64 r0 = 0, k = 0; k < pieces; ++k) {
      const i64 r1 = m * (k + 1) / pieces;
      tiles.push_back({c, t, r0, r1 - r0});
      r0 = r1;
    }
  }
  const i32 count = static_cast<i32>(tiles.size());
  auto task = [u, f, pos, tiles = std::move(tiles)](i32 k) { dense_tile(u, f, pos, tiles[static_cast<std::size_t>(k)]); };
  if (ahead) ProductTeam::start(count, std::move(task));
  else ProductTeam::run(count, task);
}

void dense_update(const TrailProduct& u, i32 rows, i32 wd, double* a, i64 lda) {
  // Pieces of about the same height, the first with the leading square
  // (its product above the diagonal cleared after).
  const i32 ldl = static_cast<i32>(u.ldl), ldw = static_cast<i32>(u.ldw), ld = static_cast<i32>(lda);
  const i32 pieces = (rows + kDenseRows - 1) / kDenseRows;
  ProductTeam::run(pieces, [&](i32 t) {
    const i32 r0 = static_cast<i32>(static_cast<i64>(rows) * t / pieces);
    const i32 r1 = static_cast<i32>(static_cast<i64>(rows) * (t + 1) / pieces);
    dgemm('N', 'T', r1 - r0, wd, u.k, -1.0, u.l + r0, ldl, u.wt, ldw, 1.0, a + r0, ld);
    for (i32 j = r0 + 1; j < wd; ++j) std::fill(a + static_cast<i64>(j) * lda + r0, a + static_cast<i64>(j) * lda + std::min(j, r1), 0.0);
  });
}

i32 xdslul_on(i32 npiv, i32 ncol, i32 nrow, const double* panel, const iword* pivblk, i32 ntrail, TrailColumns& cols,
              double* w) {
  const PanelView<false, const double> p{panel, nrow, ncol};
  const bool two = has_2x2(npiv, pivblk);
  auto lrow = [&](i64 r) { return p.at(ncol + r, 1); };  // multipliers of trailing row r, contiguous
  for (i32 g = 1; g <= ntrail; g += 3) {
    const i32 gc = std::min<i32>(3, ntrail - g + 1);
    if (const i32 rc = cols.prepare(g, g + gc - 1); rc != 0) return rc;
    double* col[3] = {cols.column(g), gc > 1 ? cols.column(g + 1) : nullptr, gc > 2 ? cols.column(g + 2) : nullptr};
    auto f = [&](i64 r, i64 m) -> double& { return col[m - g][r - m]; };
    for (i64 c = 0; c < gc; ++c) form_w(p, npiv, pivblk, two, ncol + g + c, w + c * npiv);
    const double* w0 = w;
    const double* w1 = w + npiv;
    const double* w2 = w + 2 * npiv;
    f(g, g) -= ddot(npiv, w0, 1, lrow(g), 1);
    if (gc == 1) break;
    f(g + 1, g) -= ddot(npiv, w0, 1, lrow(g + 1), 1);
    f(g + 1, g + 1) -= ddot(npiv, w1, 1, lrow(g + 1), 1);
    if (gc == 2) break;
    // Rows from the third column's diagonal down, three at a time: nine
    // sums in one pass over the pivots.
    i64 r = g + 2;
    for (; r + 2 <= ntrail; r += 3) {
      const double* l0 = lrow(r);
      const double* l1 = lrow(r + 1);
      const double* l2 = lrow(r + 2);
      double s[3][3] = {};
      for (i64 k = 0; k < npiv; ++k) {
        const double a0 = w0[k], a1 = w1[k], a2 = w2[k];
        s[0][0] += a0 * l0[k], s[0][1] += a0 * l1[k], s[0][2] += a0 * l2[k];
        s[1][0] += a1 * l0[k], s[1][1] += a1 * l1[k], s[1][2] += a1 * l2[k];
        s[2][0] += a2 * l0[k], s[2][1] += a2 * l1[k], s[2][2] += a2 * l2[k];
      }
      for (int c = 0; c < 3; ++c)
        for (int q = 0; q < 3; ++q) f(r + q, g + c) -= s[c][q];
    }
    for (; r <= ntrail; ++r)
      for (int c = 0; c < 3; ++c) f(r, g + c) -= ddot(npiv, w + c * npiv, 1, lrow(r), 1);
  }
  return 0;
}

i32 trail_on(const TrailProduct& u, i32 ntrail, i32 nbu, TrailColumns& cols, double* w2) {
  if (nbu < 1) nbu = 1;  // a width below 1 would never advance the blocks
  const i32 ldl = static_cast<i32>(u.ldl), ldw = static_cast<i32>(u.ldw);
  for (i32 b = 1; b <= ntrail; b += nbu) {
    const i32 t = std::min(nbu, ntrail - b + 1), m = ntrail - b + 1;
    // W2 = L(rows b..ntrail) W(block)^T, the whole m x t rectangle.
    dgemm('N', 'T', m, t, u.k, 1.0, u.l + (b - 1), ldl, u.wt + (b - 1), ldw, 0.0, w2, ntrail);
    // Each column takes its own product, so a window of one column serves.
    for (i32 c = 0; c < t; ++c) {
      if (const i32 rc = cols.prepare(b + c, b + c); rc != 0) return rc;
      daxpy(m - c, -1.0, w2 + c + static_cast<i64>(c) * ntrail, 1, cols.column(b + c), 1);
    }
  }
  return 0;
}

i32 xdslum_on(i32 npiv, i32 ncol, i32 nrow, i32 nbu, const double* panel, const iword* pivblk, i32 ntrail,
              TrailColumns& cols, double*, double* w2) {
  const PanelView<true, const double> p{panel, nrow, ncol};
  thread_local TeamScratch scratch;
  scratch.reserve(static_cast<std::size_t>(ntrail) * npiv);
  form_wt(p, pivblk - 1, 1, npiv, ncol + 1, ncol + ntrail, scratch.get(), ntrail);
  return trail_on(TrailProduct{npiv, p.at(ncol + 1, 1), nrow, scratch.get(), ntrail}, ntrail, nbu, cols, w2);
}

void xdslul(i32 npiv, i32 ncol, i32 nrow, const double* panel, const iword* pivblk, i32 ntrail, double* f22,
            double* w, double& ops1) {
  ops1 += flops(npiv, ntrail);
  PackedColumns cols(f22, ntrail);
  xdslul_on(npiv, ncol, nrow, panel, pivblk, ntrail, cols, w);
}

void xdslum(i32 npiv, i32 ncol, i32 nrow, i32 nbu, const double* panel, const iword* pivblk, i32 ntrail,
            double* f22, double* w1, double* w2, double& ops1) {
  ops1 += flops(npiv, ntrail);
  if (nbu < 1) nbu = 1;
  if (ntrail <= nbu) {
    PackedColumns cols(f22, ntrail);
    xdslum_on(npiv, ncol, nrow, nbu, panel, pivblk, ntrail, cols, w1, w2);
    return;
  }
  wide_update(npiv, ncol, nrow, nbu, panel, pivblk, ntrail, f22);
}

double update_flops(i32 npiv, i32 ntrail) { return flops(npiv, ntrail); }

}  // namespace zephsol::sparse
