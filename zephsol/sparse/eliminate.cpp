// Elimination of a front in work (hdslfe): its fully summed columns are cut
// into panels, each copied with all remaining rows into a dense panel
// (xdslup), reduced by a panel kernel, the rest of the front updated, the
// columns without a pivot put back (xdslrp) and retried at the head of the
// next panel, and the panel's part of the factor stored (xdslsp). Later
// interchanges are applied to the rows of the front's earlier panels at the
// end (xdslri).
#include <algorithm>
#include <cstring>
#include <vector>

#include "zephsol/sparse/blas.h"
#include "zephsol/sparse/factor.h"
#include "zephsol/sparse/fronts.h"
#include "zephsol/sparse/files.h"
#include "zephsol/sparse/kernels.h"
#include "zephsol/sparse/outcore.h"
#include "zephsol/sparse/state.h"

namespace zephsol::sparse {

// Entry (i, j) of a panel of w columns and `rows` rows, 0-based offset.
static inline i64 pidx(i64 orient, i64 w, i64 rows, i64 i, i64 j) {
  return orient != 0 ? (j - 1) * rows + (i - 1) : (i - 1) * w + (j - 1);
}

namespace {

// Copies of `count` columns of `rows` doubles at most: column j by copy(j),
// shared by the team of threads when there are many words (a copy runs at
// the speed of memory, which more threads share better).
template <class Copy>
void copy_columns(i64 count, i64 rows, Copy&& copy) {
  constexpr i64 kManyWords = i64{1} << 16;
  if (ProductTeam::size() == 1 || count * rows < kManyWords) {
    for (i64 j = 1; j <= count; ++j) copy(j);
    return;
  }
  ProductTeam::run(static_cast<i32>(count), [&](i32 t) { copy(t + 1); });
}

}  // namespace

void xdslup(i64 orient, i64 w, i64 rows, const double* front_col_k, i64 nf, i64 k, double* panel) {
  if (orient == 0) std::fill(panel, panel + w * rows, 0.0);
  // Column k+j-1 of the packed front from its diagonal: the j-1 columns before it hold nf-k+1, nf-k, ... words.
  auto column = [&](i64 j) { return front_col_k + (j - 1) * (nf - k + 1) - (j - 1) * (j - 2) / 2; };
  if (orient != 0) {
    copy_columns(w, rows, [&](i64 j) {
      double* top = panel + pidx(1, w, rows, 1, j);
      std::fill(top, top + (j - 1), 0.0);  // above the diagonal
      std::memcpy(panel + pidx(1, w, rows, j, j), column(j), static_cast<std::size_t>(rows - j + 1) * 8);
    });
    return;
  }
  for (i64 j = 1; j <= w; ++j) {
    const double* col = column(j);
    for (i64 i = j; i <= rows; ++i) panel[pidx(0, w, rows, i, j)] = col[i - j];
  }
}

void xdslrp(i64 orient, i64 p, i64 w, i64 rows, double* front_col_k, i64 nf, i64 k, const double* panel) {
  double* col = front_col_k;
  for (i64 j = 1; j <= w; ++j) {
    if (j > p) {
      if (orient != 0) {
        std::memcpy(col, panel + pidx(1, w, rows, j, j), static_cast<std::size_t>(rows - j + 1) * 8);
      } else {
        for (i64 i = j; i <= rows; ++i) col[i - j] = panel[pidx(0, w, rows, i, j)];
      }
    }
    col += nf - (k + j - 1) + 1;
  }
}

void xdslri(i64 offset, i64 w, i64 rows, i64 count, const iword* record, double* part) {
  for (i64 x = 1; x <= count; ++x) {
    const i64 b = record[x - 1] - offset;
    if (b == x) continue;
    for (i64 j = 0; j < w; ++j) std::swap(part[j * rows + x - 1], part[j * rows + b - 1]);
  }
}

namespace {

// A panel's record in the factor: where it is and its shape.
struct StoredPanel {
  i64 k = 0, p = 0, rows = 0;
  i64 at = 0;  // first word (in work, or address on the factor file)
};

// The factor record of the p pivots of a panel: the strictly lower triangle
// of the pivot block, then the rows below it by columns; D apart. Stored in
// work at `dst`, or written to the factor file through the i/o buffer.
// Returns false on a write failure.
bool xdslsp(const Work& w, FactorArgs& a, i64 orient, i64 p, i64 wd, i64 rows, const double* panel,
            double* diag, i64 at) {
  for (i64 j = 1; j <= p; ++j) diag[j - 1] = panel[pidx(orient, wd, rows, j, j)];
  const i64 words = p * rows - tri(p);
  // The record as runs of n entries down the panel's columns, s apart.
  auto put_runs = [&](auto&& run) {
    const i64 s = orient != 0 ? 1 : wd;
    for (i64 j = 1; j < p; ++j) run(panel + pidx(orient, wd, rows, j + 1, j), p - j, s);
    if (rows > p)
      for (i64 j = 1; j <= p; ++j) run(panel + pidx(orient, wd, rows, p + 1, j), rows - p, s);
  };
  if (a.incore) {
    double* dst = factor_at(w, a, at, words);
    if (orient != 0) {
      // Column by column: contiguous runs of the panel.
      for (i64 j = 1; j < p; ++j) {
        std::memcpy(dst, panel + pidx(1, wd, rows, j + 1, j), static_cast<std::size_t>(p - j) * 8);
        dst += p - j;
      }
      copy_columns(p, rows - p, [&](i64 j) {
        std::memcpy(dst + (j - 1) * (rows - p), panel + pidx(1, wd, rows, p + 1, j), static_cast<std::size_t>(rows - p) * 8);
      });
    } else {
      put_runs([&](const double* x, i64 n, i64 s) {
        for (i64 i = 0; i < n; ++i) *dst++ = x[i * s];
      });
    }
    return true;
  }
  // Through the buffer to the factor file, from its next word.
  double* buf = w.dbl(a.iobuf, a.dlen).data();
  i64 fill = 0, addr = a.wafil1_next;
  bool ok = true;
  auto flush = [&] {
    if (fill == 0 || !ok) return;
    i32 e = 0;
    xdslw6(a.lunit3, buf, (addr - 1) / kRecordEntries + 1, static_cast<i32>((addr - 1) % kRecordEntries + 1), fill,
           e);
    ok = e == 0;
    addr += fill;
    fill = 0;
  };
  // Whole runs into the buffer, written each time it is full; nothing more
  // once a write has failed.
  put_runs([&](const double* x, i64 n, i64 s) {
    while (n > 0 && ok) {
      const i64 m = std::min(n, a.dlen - fill);
      if (s == 1) std::memcpy(buf + fill, x, static_cast<std::size_t>(m) * 8);
      else
        for (i64 i = 0; i < m; ++i) buf[fill + i] = x[i * s];
      fill += m, x += m * s, n -= m;
      if (fill == a.dlen) flush();
    }
  });
  flush();
  a.wafil1_next = addr;
  a.st.file1_words += words;
  return ok;
}

// Reads (write = false) or writes back the rectangle of a stored panel on
// the factor file; false on a failure.
bool file_rect(const FactorArgs& a, const StoredPanel& q, double* part, bool write) {
  const i64 addr = q.at + q.p * (q.p - 1) / 2, len = q.p * (q.rows - q.p);
  if (len == 0) return true;
  i32 e = 0;
  const i64 rec = (addr - 1) / kRecordEntries + 1;
  const i32 off = static_cast<i32>((addr - 1) % kRecordEntries + 1);
  if (write) xdslw6(a.lunit3, part, rec, off, len, e);
  else xdslw5(a.lunit3, part, rec, off, len, e);
  return e == 0;
}

// Applies the interchanges of front positions lo..hi (record(x) is the
// position moved to x) to the rows of every stored panel of the front that
// lies before them: in work, or read, reordered and written back on the
// factor file. False on a file failure.
bool repair(const Work& w, const FactorArgs& a, const std::vector<StoredPanel>& stored, const iword* record, i64 lo,
            i64 hi) {
  std::vector<double> buf;
  for (const StoredPanel& sp : stored) {
    const i64 off = sp.k + sp.p - 1, below = sp.rows - sp.p, from = std::max(lo, off + 1);
    if (from > hi || below == 0) continue;
    bool moves = false;
    for (i64 x = from; x <= hi && !moves; ++x) moves = record[x - 1] != x;
    if (!moves) continue;
    double* part = nullptr;
    if (a.incore) {
      part = factor_at(w, a, sp.at + sp.p * (sp.p - 1) / 2, sp.p * below);
    } else {
      buf.resize(static_cast<std::size_t>(sp.p * below));
      part = buf.data();
      if (!file_rect(a, sp, part, false)) return false;
    }
    xdslri(from - 1, sp.p, below, hi - from + 1, record + (from - 1), part + (from - 1 - off));
    if (!a.incore && !file_rect(a, sp, part, true)) return false;
  }
  return true;
}

// Symmetric interchange of the live front variables i and j (columns from
// k on): rows and columns, entry (j, i) staying in place.
void swap_front(double* front, i64 nf, i64 k, i64 i, i64 j) {
  auto at = [&](i64 r, i64 c) -> double& { return front[packed(nf, std::max(r, c), std::min(r, c)) - 1]; };
  for (i64 r = k; r <= nf; ++r)
    if (r != i && r != j) std::swap(at(r, i), at(r, j));
  std::swap(at(i, i), at(j, j));
}

// Swaps the rows of front positions i and j in every stored panel of the
// front, in work or on the factor file. False on a file failure.
bool swap_rows(const Work& w, const FactorArgs& a, const std::vector<StoredPanel>& stored, i64 i, i64 j) {
  for (const StoredPanel& sp : stored) {
    const i64 off = sp.k + sp.p - 1, below = sp.rows - sp.p;
    auto swap_in = [&](double* part) {
      for (i64 c = 0; c < sp.p; ++c) std::swap(part[c * below + i - off - 1], part[c * below + j - off - 1]);
    };
    if (a.incore) {
      swap_in(factor_at(w, a, sp.at + sp.p * (sp.p - 1) / 2, sp.p * below));
    } else {
      std::vector<double> buf(static_cast<std::size_t>(sp.p * below));
      if (!file_rect(a, sp, buf.data(), false)) return false;
      swap_in(buf.data());
      if (!file_rect(a, sp, buf.data(), true)) return false;
    }
  }
  return true;
}

// The remaining columns k..nf of a root front, each tried alone by a panel
// since the last pivot (none of them passes as a 1x1 pivot: that test sees
// the whole remaining column in any panel), searched together for 2x2
// pivots that pair columns of different panels: disjoint pairs (c, i),
// c < i, each passing the panel kernels' test with the magnitudes of the
// whole remaining columns, c in increasing order with its first partner,
// at most `most` of them. Columns are read through the store, column by
// column: diagonals and magnitudes first, then the pairs. 0, or the
// store's code.
i32 root_pairs(FrontStore& store, double tol, i64 k, i64 nf, i64 most, std::vector<std::pair<i64, i64>>& pairs) {
  const i64 m = nf - k + 1;
  std::vector<double> col(static_cast<std::size_t>(m)), d(col.size()), big(col.size(), 0.0);
  auto at = [&](std::vector<double>& v, i64 c) -> double& { return v[static_cast<std::size_t>(c - k)]; };
  for (i64 c = k; c <= nf; ++c) {
    if (const i32 rc = store.load(c, 1, nf - c + 1, col.data()); rc != 0) return rc;
    at(d, c) = std::abs(col[0]);
    for (i64 i = c; i <= nf; ++i) {
      const double v = std::abs(col[static_cast<std::size_t>(i - c)]);
      at(big, c) = std::max(at(big, c), v);
      at(big, i) = std::max(at(big, i), v);
    }
  }
  std::vector<bool> used(col.size(), false);
  for (i64 c = k; c <= nf && static_cast<i64>(pairs.size()) < most; ++c) {
    if (used[static_cast<std::size_t>(c - k)]) continue;
    if (const i32 rc = store.load(c, 1, nf - c + 1, col.data()); rc != 0) return rc;
    for (i64 i = c + 1; i <= nf; ++i) {
      if (used[static_cast<std::size_t>(i - k)]) continue;
      const double o = std::abs(col[static_cast<std::size_t>(i - c)]);
      if (!pair_passes(tol, at(d, i), at(d, c), o, at(big, i), at(big, c))) continue;
      pairs.emplace_back(c, i);
      used[static_cast<std::size_t>(c - k)] = used[static_cast<std::size_t>(i - k)] = true;
      break;
    }
  }
  return 0;
}

// The pairs of root_pairs brought to front positions k, k+1, k+2, ... in
// their order, where the next panel's kernel takes the first of them as its
// first pivot (it tries the first two columns as a pair before any 1x1
// pivot). found: whether there was a pair. 0, or the code of a transfer.
template <class Panels>
i32 pair_root_columns(const Work& w, FactorArgs& a, const Panels& stored, const iword* record, FrontStore& store,
                      iword* fperm, i64 k, i64 nf, i64 most, i64& repaired, bool& found) {
  std::vector<std::pair<i64, i64>> pairs;
  if (const i32 rc = store.settle(); rc != 0) return rc;
  if (const i32 rc = root_pairs(store, a.pvttol, k, nf, most, pairs); rc != 0) return rc;
  found = !pairs.empty();
  // Where each column is as the exchanges move it: variable v (its
  // position before them) at position pos[v], position x holding var[x].
  std::vector<i64> pos(static_cast<std::size_t>(nf + 1)), var(pos.size());
  for (i64 x = k; x <= nf; ++x) pos[static_cast<std::size_t>(x)] = var[static_cast<std::size_t>(x)] = x;
  std::vector<std::pair<i64, i64>> swaps;
  i64 x = k;
  for (const auto& [c, i] : pairs)
    for (const i64 v : {c, i}) {
      const i64 y = pos[static_cast<std::size_t>(v)], u = var[static_cast<std::size_t>(x)];
      swaps.emplace_back(x, y);
      std::swap(var[static_cast<std::size_t>(x)], var[static_cast<std::size_t>(y)]);
      pos[static_cast<std::size_t>(v)] = x, pos[static_cast<std::size_t>(u)] = y;
      ++x;
    }
  return exchange_root_columns(w, a, stored, record, store, fperm, k, repaired, swaps);
}

}  // namespace

// The elimination loop over the panels of a front wherever the front is
// held: `store` reads a panel, updates the columns behind it, and takes
// back the columns without a pivot. record: the interchange record (nf
// integers); panel_area: nf x blk doubles (a panel of two columns that
// pairs root columns when blk is 1 lies in scratch); wblk: the work block.
// At a root, columns that no panel can pivot are tried again after the
// others (retry_root_panel), and when every remaining column has been
// tried, paired across panels as 2x2 pivots (pair_root_columns) before
// they are left unpivoted.
i32 eliminate(const Work& w, FactorArgs& a, const Front& f, FrontStore& store, iword* record, double* panel_area,
              double* wblk, i64& nelim) {
  const i64 nf = f.nf, npiv = f.npiv, offset = f.np - 1, orient = a.orient;
  const auto [fperm, pivblk, diag, panpart, pert, negrec, root] = FrontArrays(w, a, f);
  // Conversion of a first perturbed or negative pivot's position to the
  // front (the driver then names its equation).
  FirstPivots first(pert, negrec);
  first.start_front();
  for (i64 x = 1; x <= npiv; ++x) record[x - 1] = static_cast<i32>(x);
  std::vector<StoredPanel> stored;
  i64 k = 1, p = 0;
  i64 repaired = 0;  // interchanges applied to the stored panels up to here
  i64 failed = 0;    // columns at the end that a root panel could not pivot
  bool paired = false;  // the panel starts with pairs of root columns (pair_root_columns)
  std::vector<double> wide;  // the panel, when such a panel is wider than the panels
  for (;;) {
    const i64 width = paired ? std::max<i64>(f.blk, 2) : f.blk;
    const i64 l = std::min(k + width - 1, npiv), wd = l - k + 1, rows = nf - k + 1, rest = nf - l;
    if (wd > f.blk) wide.resize(static_cast<std::size_t>(wd * rows));
    double* const panel = wd > f.blk ? wide.data() : panel_area;
    ++a.npanel;
    panpart(a.npanel) = static_cast<i32>(offset + k);
    if (const i32 rc = store.load(k, wd, rows, panel); rc != 0) return rc;
    i32 ier = 0;
    i32 taken = 0;
    if (a.pvttol == 0.0) {
      if (orient != 0) xdslnm(pert, negrec, static_cast<i32>(wd), static_cast<i32>(rows), panel, pivblk + (k - 1),
                              a.inertia, a.st.ops1, a.st.ops2, ier);
      else xdslnl(pert, negrec, static_cast<i32>(wd), static_cast<i32>(rows), panel, pivblk + (k - 1), a.inertia,
                  a.st.ops1, a.st.ops2, ier);
      taken = static_cast<i32>(wd);
    } else {
      iword* cand = reinterpret_cast<iword*>(wblk);
      double* dmax = wblk + xisl2d(wd);
      auto kernel = orient != 0 ? xdslpm : xdslpl;
      kernel(a.pvttol, pert, root, static_cast<i32>(rows), static_cast<i32>(wd), static_cast<i32>(k - 1),
             fperm + (k - 1), panel, pivblk + (k - 1), cand, dmax, record + (k - 1), taken, a.inertia, a.st.ops1,
             a.st.ops2, ier);
    }
    p = taken;
    first.panel(k);
    if (ier != 0) return ier;
    panpart(a.npanel + 1) = static_cast<i32>(offset + k + p);
    if (p == 0 && root && a.pvttol > 0.0 && l < npiv - failed) {
      // A root panel without a pivot: its columns are tried again last.
      if (const i32 rc = retry_root_panel(w, a, stored, record, store, fperm, k, wd, l, npiv, repaired, failed);
          rc != 0)
        return rc;
      continue;
    }
    if (p == 0 && root && a.pvttol > 0.0 && !paired && npiv - k >= 1) {
      // Every remaining root column tried alone: pairs of them from
      // different panels.
      const i64 most = std::min(std::max<i64>(f.blk, 2), npiv - k + 1) / 2;
      if (const i32 rc = pair_root_columns(w, a, stored, record, store, fperm, k, nf, most, repaired, paired);
          rc != 0)
        return rc;
      if (paired) {
        --a.npanel;
        continue;
      }
    }
    if (p == 0) break;
    paired = false;
    failed = 0;
    a.st.largest = std::max(a.st.largest, p * rows - tri(p));
    if (rest > 0)
      if (const i32 rc = store.update(p, wd, rows, l, rest, panel, pivblk + (k - 1), wblk); rc != 0) return rc;
    if (p < wd)
      if (const i32 rc = store.put_back(p, k, wd, rows, panel); rc != 0) return rc;
    const i64 words = p * rows - tri(p);
    StoredPanel sp{k, p, rows, a.incore ? static_cast<i64>(a.fwords) : a.wafil1_next};
    if (!xdslsp(w, a, orient, p, wd, rows, panel, diag + (k - 1), sp.at)) return -2;
    stored.push_back(sp);
    a.fwords += static_cast<double>(words);
    if (l == npiv) break;
    k += p;
  }
  nelim = k + p - 1;
  if (const i32 rc = store.settle(); rc != 0) return rc;
  // 14. Rows of the earlier panels reordered by the later interchanges.
  if (a.pvttol > 0.0 && !repair(w, a, stored, record, repaired + 1, nelim)) return -2;
  return 0;
}

namespace {

// Pivots that may wait (or the panel's width when it is more).
constexpr i64 kWaiting = 512;

// The waiting updates of a front: multipliers l and unscaled entries wt
// (D times the multipliers) of the front positions from `first` down, one
// column of ld words per pivot, in scratch of the calling thread.
class Waiting {
 public:
  i64 count() const { return k_; }
  i64 room() const { return cap_; }
  // A fresh set for front positions first..nf, room for cap pivots.
  void open(i64 first, i64 nf, i64 cap) {
    first_ = first;
    ld_ = nf - first + 1;
    k_ = 0;
    cap_ = cap;
    // The old contents are not kept: no copy, no clearing.
    l_.reserve(static_cast<std::size_t>(ld_ * cap));
    wt_.reserve(static_cast<std::size_t>(ld_ * cap));
  }
  // The p pivots of a column-oriented panel of wd columns and `rows` rows
  // whose row wd+1 is front position pos (first or later).
  void add(const double* panel, const iword* pivblk, i64 p, i64 wd, i64 rows, i64 pos) {
    const PanelView<true, const double> pv{panel, rows, wd};
    const i64 off = pos - first_, n = rows - wd;
    for (i64 j = 0; j < p; ++j)
      std::memcpy(l_.get() + (k_ + j) * ld_ + off, pv.at(wd + 1, j + 1), static_cast<std::size_t>(n) * 8);
    form_wt(pv, pivblk - 1, 1, p, wd + 1, rows, wt_.get() + k_ * ld_ + off, ld_);
    k_ += p;
  }
  // The product of the waiting pivots from front position pos down.
  TrailProduct from(i64 pos) const {
    const i64 off = pos - first_;
    return {static_cast<i32>(k_), l_.get() + off, ld_, wt_.get() + off, ld_};
  }
  void clear() { k_ = 0; }

 private:
  i64 first_ = 0, ld_ = 0, k_ = 0, cap_ = 0;
  TeamScratch l_, wt_;
};

// Two sets of waiting updates per thread: the one that grows, and the one
// whose updates of the far columns were started ahead.
Waiting& waiting(int set) {
  thread_local Waiting q[2];
  return q[set];
}

}  // namespace

WaitingStore::WaitingStore(i64 orient, i64 nf, i64 npiv) : orient_(orient), nf_(nf), npiv_(npiv) {
  waiting(0).clear();  // nothing left over from a front that ended on an error
  waiting(1).clear();
}

WaitingStore::~WaitingStore() { join(); }

void WaitingStore::join(i64 c) {
  if (ahead_ == 0 || (c > 0 && c < ahead_)) return;
  ProductTeam::finish();
  waiting(1 - set_).clear();
  ahead_ = 0;
}

i32 WaitingStore::load(i64 k, i64 wd, i64 rows, double* panel) {
  join(k + wd - 1);
  if (const i32 rc = read(k, wd, rows, panel); rc != 0) return rc;
  k_ = k, wd_ = wd, rows_ = rows, panel_ = panel;
  if (waiting(set_).count() > 0) {
    dense_update(waiting(set_).from(k), static_cast<i32>(rows), static_cast<i32>(wd), panel, rows);
    stale_ = true;
  }
  return 0;
}

i32 WaitingStore::update(i64 p, i64 wd, i64 rows, i64 l, i64 rest, const double* panel, const iword* pivblk,
                         double* wblk) {
  stale_ = false;
  const bool whole = orient_ != 0 && p == wd, last = l == npiv_;
  const i64 cap = std::max(kWaiting, wd);
  const Waiting& q0 = waiting(set_);
  if (whole && (!last || (q0.count() > 0 && q0.count() + p <= q0.room()))) {
    ops() += update_flops(static_cast<i32>(p), static_cast<i32>(rest));
    if (q0.count() > 0 && q0.count() + p > q0.room())
      if (const i32 rc = make_waiting(l + 1, !last); rc != 0) return rc;
    Waiting& q = waiting(set_);
    if (q.count() == 0) q.open(l + 1, nf_, cap);
    q.add(panel, pivblk, p, wd, rows, l + 1);
    return last ? make_waiting(l + 1) : 0;
  }
  if (const i32 rc = make_waiting(l + 1); rc != 0) return rc;
  return direct(p, wd, rows, l, rest, panel, pivblk, wblk);
}

i32 WaitingStore::put_back(i64 p, i64 k, i64 wd, i64 rows, const double* panel) {
  stale_ = false;
  join(k + wd - 1);
  return write(p, k, wd, rows, panel);
}

i32 WaitingStore::swap(i64 k, i64 i, i64 j) {
  if (const i32 rc = settle(); rc != 0) return rc;
  return exchange(k, i, j);
}

// The loaded panel, when it took waiting updates and has not become
// pivots, goes back to the front whole; the rest takes the updates.
i32 WaitingStore::settle() {
  join();
  if (stale_) {
    stale_ = false;
    if (const i32 rc = write(0, k_, wd_, rows_, panel_); rc != 0) return rc;
  }
  return make_waiting(k_ + wd_);
}

// The waiting updates made on the front from position pos; ahead: the
// columns the next set of waiting updates will span at once, the others
// started on the team while the next set grows in the other scratch.
i32 WaitingStore::make_waiting(i64 pos, bool ahead) {
  join();
  Waiting& q = waiting(set_);
  if (q.count() == 0 || pos > nf_) {
    q.clear();
    return 0;
  }
  if (const i64 near = ahead ? take_ahead(q.from(pos), pos, pos - 1 + q.room()) : 0; near > 0) {
    ahead_ = near + 1;
    set_ = 1 - set_;
    waiting(set_).clear();
    return 0;
  }
  const i32 rc = take(q.from(pos), pos);
  q.clear();
  return rc;
}

namespace {

// A front packed in work.
class CoreFront final : public WaitingStore {
 public:
  CoreFront(const FactorArgs& a, const Front& f, double* front)
      : WaitingStore(a.orient, f.nf, f.npiv), a_(a), f_(f), front_(front) {}

 private:
  i32 read(i64 k, i64 wd, i64 rows, double* panel) override {
    xdslup(a_.orient, wd, rows, col(k), f_.nf, k, panel);
    return 0;
  }
  i32 write(i64 p, i64 k, i64 wd, i64 rows, const double* panel) override {
    xdslrp(a_.orient, p, wd, rows, col(k), f_.nf, k, panel);
    return 0;
  }
  i32 exchange(i64 k, i64 i, i64 j) override {
    swap_front(front_, f_.nf, k, i, j);
    return 0;
  }
  i32 direct(i64 p, i64 wd, i64 rows, i64 l, i64 rest, const double* panel, const iword* pivblk,
             double* wblk) override {
    if (a_.orient != 0)
      xdslum(static_cast<i32>(p), static_cast<i32>(wd), static_cast<i32>(rows), static_cast<i32>(f_.upd), panel,
             pivblk, static_cast<i32>(rest), col(l + 1), wblk, wblk + p * f_.upd, ops());
    else
      xdslul(static_cast<i32>(p), static_cast<i32>(wd), static_cast<i32>(rows), panel, pivblk,
             static_cast<i32>(rest), col(l + 1), wblk, ops());
    return 0;
  }
  i32 take(const TrailProduct& u, i64 pos) override {
    packed_update(u, static_cast<i32>(f_.nf - pos + 1), col(pos));
    return 0;
  }
  double& ops() override { return const_cast<FactorArgs&>(a_).st.ops1; }
  double* col(i64 k) const { return front_ + (packed(f_.nf, k, k) - 1); }
  const FactorArgs& a_;
  const Front& f_;
  double* front_;
};

// A front held by blocks of columns outside work.
class DenseFront final : public WaitingStore {
 public:
  DenseFront(const FactorArgs& a, const Front& f, const BlockColumns& d)
      : WaitingStore(a.orient, f.nf, f.npiv), a_(a), f_(f), d_(d) {}

 private:
  i32 read(i64 k, i64 wd, i64 rows, double* panel) override {
    copy_columns(wd, rows, [&](i64 j) {
      double* top = panel + (j - 1) * rows;
      std::fill(top, top + (j - 1), 0.0);
      std::memcpy(top + (j - 1), d_.col(k + j - 1), static_cast<std::size_t>(rows - j + 1) * 8);
    });
    return 0;
  }
  i32 write(i64 p, i64 k, i64 wd, i64 rows, const double* panel) override {
    copy_columns(wd - p, rows, [&](i64 q) {
      const i64 j = p + q;
      std::memcpy(d_.col(k + j - 1), panel + (j - 1) * rows + (j - 1), static_cast<std::size_t>(rows - j + 1) * 8);
    });
    return 0;
  }
  i32 exchange(i64 k, i64 i, i64 j) override {
    auto at = [&](i64 r, i64 c) -> double& { return d_.at(std::max(r, c), std::min(r, c)); };
    for (i64 r = k; r <= f_.nf; ++r)
      if (r != i && r != j) std::swap(at(r, i), at(r, j));
    std::swap(at(i, i), at(j, j));
    return 0;
  }
  i32 direct(i64 p, i64 wd, i64 rows, i64 l, i64 rest, const double* panel, const iword* pivblk,
             double*) override {
    ops() += update_flops(static_cast<i32>(p), static_cast<i32>(rest));
    return take(panel_product(static_cast<i32>(p), static_cast<i32>(wd), static_cast<i32>(rows), panel, pivblk,
                              static_cast<i32>(rest)),
                l + 1);
  }
  i32 take(const TrailProduct& u, i64 pos) override {
    dense_trail(u, d_, pos, pos, f_.nf, false);
    return 0;
  }
  // The blocks of the update's cut that the next panels read now (to the
  // end of reach's block), the others on the team.
  i64 take_ahead(const TrailProduct& u, i64 pos, i64 reach) override {
    const i64 near = pos - 1 + trail_block_last(f_.nf - pos + 1, std::min(reach, f_.nf) - pos + 1);
    if (near >= f_.nf) return 0;
    dense_trail(u, d_, pos, pos, near, false);
    dense_trail(u, d_, pos, near + 1, f_.nf, true);
    return near;
  }
  double& ops() override { return const_cast<FactorArgs&>(a_).st.ops1; }
  const FactorArgs& a_;
  const Front& f_;
  BlockColumns d_;
};

}  // namespace

void reserve_front_scratch(const Work& w, const FactorArgs& a) {
  if (a.orient == 0) return;
  const IVec part = w.ints(a.part, a.nsuper + 1), ptr = w.ints(a.ptr, a.nsuper + 1);
  i64 nf = 0;
  for (i64 s = 1; s <= a.nsuper; ++s) nf = std::max<i64>(nf, part(s + 1) - part(s) + ptr(s + 1) - ptr(s));
  for (int set : {0, 1}) waiting(set).open(1, nf, kWaiting);
  if (nf >= library_state().dense_order) dense_front(nf);
}

BlockColumns dense_front(i64 nf) {
  thread_local TeamScratch d;
  d.reserve(static_cast<std::size_t>(BlockColumns::words(nf)));
  return {d.get(), nf};
}

i32 hdslfe(const Work& w, FactorArgs& a, const Front& f, i64& nelim) {
  const i64 nf = f.nf;
  const i64 fs = a.sa + f.start - 1;
  iword* record = w.ints(fs, nf).data();
  double* front = w.dbl(fs + xisl2d(nf), tri(nf)).data();
  double* panel = w.dbl(fs + xisl2d(nf) + tri(nf), nf * f.blk).data();
  const i64 wbwords = std::max<i64>(f.upd, a.orient == 0 ? 3 : 2) * nf;
  double* wblk = w.dbl(fs + xisl2d(nf) + tri(nf) + nf * f.blk, wbwords).data();
  if (f.dense) {
    DenseFront store(a, f, dense_front(nf));
    return eliminate(w, a, f, store, record, panel, wblk, nelim);
  }
  CoreFront store(a, f, front);
  return eliminate(w, a, f, store, record, panel, wblk, nelim);
}

}  // namespace zephsol::sparse
