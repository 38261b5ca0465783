// Block update of the front by eliminated pivots, F22 := F22 - L2 D L2^T on
// the packed lower triangle of the trailing rows and columns (xdslul for
// row-oriented panels, xdslum for column-oriented), and the products of
// the column-oriented elimination wherever the front's columns lie: packed
// in work, in dense blocks, on the front file through a window. Every such
// product is cut into the same tiles (trail_block_last): each entry takes
// the same matrix product, from a call of the same shape at the same place
// in it, and is then subtracted alone, whichever store holds its column,
// whatever the team's size and however the calls are shared out.
#include <algorithm>
#include <functional>
#include <vector>

#include "zephsol/sparse/blas.h"
#include "zephsol/sparse/kernels.h"
#include "zephsol/sparse/vec.h"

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

double flops(i32 npiv, i32 ntrail) {
  const double p = npiv, t = ntrail;
  return p * t * (t + 1) + p * t;
}

// One tile of a trailing update: columns b..b+t-1 of a block, its rows
// r0..r0+h-1 counted from b (0-based, row 0 being column b's diagonal).
struct Tile {
  i64 b, t, r0, h;
};

// The tiles of the block from column b: its rows from b's diagonal down in
// pieces of about the same height, at most kTrailRows (the first holds the
// block's diagonal square: more than kTrailRows / 2 rows when there are
// several pieces, so more than a block's width).
void block_tiles(i64 ntrail, i64 b, std::vector<Tile>& out) {
  const i64 t = trail_block_last(ntrail, b) - b + 1, m = ntrail - b + 1, pieces = (m + kTrailRows - 1) / kTrailRows;
  for (i64 k = 0, r0 = 0; k < pieces; ++k) {
    const i64 r1 = m * (k + 1) / pieces;
    out.push_back({b, t, r0, r1 - r0});
    r0 = r1;
  }
}

// The tiles of the blocks from column `from` (the first of a block) to
// column `to` (the last of a block, or ntrail).
std::vector<Tile> trail_tiles(i64 ntrail, i64 from, i64 to) {
  std::vector<Tile> v;
  for (i64 b = from; b <= std::min(to, ntrail); b = trail_block_last(ntrail, b) + 1) block_tiles(ntrail, b, v);
  return v;
}

// W2 := L W^T on the tile, into w2 (leading dimension ld): the diagonal
// square in slices of kTrailSlice columns, each from its own diagonal down
// (what a slice forms above the diagonal is never read), then the rows
// below it in one product.
void tile_product(const TrailProduct& u, const Tile& q, double* w2, i64 ld) {
  const i32 ldl = static_cast<i32>(u.ldl), ldw = static_cast<i32>(u.ldw), t = static_cast<i32>(q.t);
  const i32 ldc = static_cast<i32>(ld), top = q.r0 == 0 ? t : 0;
  const double* l = u.l + (q.b - 1);
  const double* wt = u.wt + (q.b - 1);
  for (i32 s = 0; s < top; s += kTrailSlice) {
    const i32 n = std::min(kTrailSlice, t - s);
    dgemm('N', 'T', top - s, n, u.k, 1.0, l + s, ldl, wt + s, ldw, 0.0, w2 + s + static_cast<i64>(s) * ld, ldc);
  }
  const i32 h = static_cast<i32>(q.h) - top;
  if (h > 0) dgemm('N', 'T', h, t, u.k, 1.0, l + q.r0 + top, ldl, wt, ldw, 0.0, w2 + top, ldc);
}

// Each column of the tile takes its products from its diagonal down;
// col(c) is trailing column c from its diagonal.
template <class ColumnAt>
void tile_subtract(const Tile& q, const double* w2, i64 ld, const ColumnAt& col) {
  for (i64 c = 0; c < q.t; ++c) {
    const i64 off = q.r0 == 0 ? c : 0;  // the square: from the column's diagonal
    vec::sub(q.h - off, w2 + off + c * ld, col(q.b + c) + (q.r0 + off - c));
  }
}

// The tiles of columns from..to of a triangle in memory, each product and
// its subtraction one task on one thread, its product in scratch of that
// thread; ahead: the tasks started on the team (ProductTeam::start).
void memory_trail(const TrailProduct& u, i64 ntrail, i64 from, i64 to, std::function<double*(i64)> col, bool ahead) {
  std::vector<Tile> tiles = trail_tiles(ntrail, from, to);
  const i32 count = static_cast<i32>(tiles.size());
  auto task = [u, col = std::move(col), tiles = std::move(tiles)](i32 k) {
    const Tile& q = tiles[static_cast<std::size_t>(k)];
    thread_local TeamScratch scratch;
    scratch.reserve(static_cast<std::size_t>(q.h * q.t));
    tile_product(u, q, scratch.get(), q.h);
    tile_subtract(q, scratch.get(), q.h, col);
  };
  if (ahead) ProductTeam::start(count, std::move(task));
  else ProductTeam::run(count, task);
}

}  // namespace

// W formed pivot by pivot down contiguous columns.
TrailProduct panel_product(i32 npiv, i32 ncol, i32 nrow, const double* panel, const iword* pivblk, i32 ntrail) {
  const PanelView<true, const double> p{panel, nrow, ncol};
  thread_local TeamScratch scratch;
  scratch.reserve(static_cast<std::size_t>(ntrail) * npiv);
  form_wt(p, pivblk - 1, 1, npiv, ncol + 1, ncol + ntrail, scratch.get(), ntrail);
  return {npiv, p.at(ncol + 1, 1), nrow, scratch.get(), ntrail};
}

void packed_update(const TrailProduct& u, i32 ntrail, double* f22) {
  PackedColumns cols(f22, ntrail);
  memory_trail(u, ntrail, 1, ntrail, [cols](i64 m) mutable { return cols.column(static_cast<i32>(m)); }, false);
}

void dense_trail(const TrailProduct& u, const BlockColumns& f, i64 pos, i64 from, i64 to, bool ahead) {
  memory_trail(u, f.n - pos + 1, from - pos + 1, to - pos + 1, [f, pos](i64 m) { return f.col(pos - 1 + m); }, ahead);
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
    f(g, g) -= vec::dot(npiv, w0, lrow(g));
    if (gc == 1) break;
    f(g + 1, g) -= vec::dot(npiv, w0, lrow(g + 1));
    f(g + 1, g + 1) -= vec::dot(npiv, w1, lrow(g + 1));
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
      for (int c = 0; c < 3; ++c) f(r, g + c) -= vec::dot(npiv, w + c * npiv, lrow(r));
  }
  return 0;
}

i32 trail_on(const TrailProduct& u, i32 ntrail, TrailColumns& cols) {
  thread_local TeamScratch scratch;
  std::vector<Tile> tiles;
  for (i64 b = 1; b <= ntrail; b = trail_block_last(ntrail, b) + 1) {
    // A block the window holds whole: each tile subtracted as soon as its
    // product is formed, while that is still in cache.
    const i32 first = static_cast<i32>(b), last = static_cast<i32>(trail_block_last(ntrail, b));
    if (cols.fits(first, last)) {
      if (const i32 rc = cols.prepare(first, last); rc != 0) return rc;
      memory_trail(u, ntrail, first, last, [&cols](i64 m) { return cols.column(static_cast<i32>(m)); }, false);
      continue;
    }
    // Otherwise the block's tiles into one m x t product, shared by the
    // team; then each column through the window, which only moves forward.
    tiles.clear();
    block_tiles(ntrail, b, tiles);
    const i64 m = ntrail - b + 1, t = tiles.front().t;
    scratch.reserve(static_cast<std::size_t>(m * t));
    double* w2 = scratch.get();
    ProductTeam::run(static_cast<i32>(tiles.size()), [&](i32 k) {
      const Tile& q = tiles[static_cast<std::size_t>(k)];
      tile_product(u, q, w2 + q.r0, m);
    });
    for (i64 c = 0; c < t; ++c) {
      const i32 m32 = static_cast<i32>(b + c);
      if (const i32 rc = cols.prepare(m32, m32); rc != 0) return rc;
      vec::sub(m - c, w2 + c + c * m, cols.column(m32));
    }
  }
  return 0;
}

i32 xdslum_on(i32 npiv, i32 ncol, i32 nrow, i32, const double* panel, const iword* pivblk, i32 ntrail,
              TrailColumns& cols, double*, double*) {
  return trail_on(panel_product(npiv, ncol, nrow, panel, pivblk, ntrail), ntrail, cols);
}

void xdslul(i32 npiv, i32 ncol, i32 nrow, const double* panel, const iword* pivblk, i32 ntrail, double* f22,
            double* w, double& ops1) {
  ops1 += flops(npiv, ntrail);
  PackedColumns cols(f22, ntrail);
  xdslul_on(npiv, ncol, nrow, panel, pivblk, ntrail, cols, w);
}

void xdslum(i32 npiv, i32 ncol, i32 nrow, i32, const double* panel, const iword* pivblk, i32 ntrail, double* f22,
            double*, double*, double& ops1) {
  ops1 += flops(npiv, ntrail);
  packed_update(panel_product(npiv, ncol, nrow, panel, pivblk, ntrail), ntrail, f22);
}

double update_flops(i32 npiv, i32 ntrail) { return flops(npiv, ntrail); }

}  // namespace zephsol::sparse
