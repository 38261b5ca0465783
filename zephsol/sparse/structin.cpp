// xdslim: structural input, and the flush of its pair buffer.
#include "zephsol/sparse/structin.h"

#include <cctype>

#include "zephsol/exec/fortfmt.h"
#include "zephsol/sparse/entry.h"
#include "zephsol/sparse/files.h"
#include "zephsol/sparse/hherr.h"
#include "zephsol/sparse/sorts.h"
#include "zephsol/sparse/sparse.h"
#include "zephsol/sparse/state.h"
#include "zephsol/sparse/util.h"

namespace zephsol::sparse {
namespace {

// The first index of the last stretch of the buffer to keep when a run is
// cut near 70 % of the capacity: pairs 1 ... c go to the run, ending at a
// column boundary. A buffer holding one column only goes whole.
i64 run_split(const IVec& collst, i64 cnt, i64 cap, i64& lastcol) {
  // Cuts at 70 % of the capacity; since the flush has just sorted the buffer by column, each
  // column is one contiguous stretch. Example: cap 100 gives i0 70; if pairs 65 to 75 are in
  // column 7 and pair 64 in column 6, the run takes pairs 1 to 64 and lastcol becomes 6.
  const i64 i0 = static_cast<i64>(0.7f * static_cast<float>(cap));
  const i32 c0 = collst(i0);
  for (i64 p = i0 - 1; p >= 1; --p)
    if (collst(p) != c0) {
      lastcol = collst(p);
      return p;
    }
  // Everything before i0 is column c0, so the cut moves forward to the end of that column instead.
  for (i64 p = i0 + 1; p <= cnt; ++p)
    if (collst(p) != c0) {
      lastcol = c0;
      return p - 1;
    }
  lastcol = c0;
  return cnt;
}

}  // namespace

void xisliz(i32 final, i32 n, i64& cnt, i64 cap, i64& runs, i64 m, i64& lastcol, i64& overlap, i32 lunit,
            i64 space, IVec rowlst, IVec collst, IVec scratch, IVec runstart, IVec runlen, IVec colcnt,
            i32& ier) {
  ier = 0;
  // Counting sort by column: rows into scratch, colcnt(j) the start of
  // column j, then its end + 1 after the placement.
  std::fill(colcnt.data(), colcnt.data() + n + 1, 0);
  // colcnt(j) first counts column j's pairs, then becomes its 1-based start; the placement below
  // then advances it to one past its end, so bucket j is colcnt(j-1) up to colcnt(j) - 1.
  for (i64 k = 1; k <= cnt; ++k) ++colcnt(collst(k));
  i64 start = 1;
  for (i64 j = 1; j <= n; ++j) {
    const i64 c = colcnt(j);
    colcnt(j) = static_cast<i32>(start);
    start += c;
  }
  for (i64 k = 1; k <= cnt; ++k) scratch(colcnt(collst(k))++) = rowlst(k);
  // Rows of each column sorted, duplicates dropped, back into the buffer
  // (buckets_in_pieces).
  cnt = buckets_in_pieces(
      n, [&](i64 j) { return colcnt(j); },
      [&](i64 begin, i64 end) {
        if (end <= begin) return i64{0};
        i32 e = 0;
        xislso(end - begin, scratch.at(begin), e);
        i64 q = begin - 1;
        for (i64 k = begin; k < end; ++k)
          if (q < begin || scratch(k) != scratch(q)) scratch(++q) = scratch(k);
        return q - begin + 1;
      },
      [&](i64 j, i64 begin, i64 kept, i64 at) {
        // Rewrites the buffer in column order from position at + 1 on, so buckets_in_pieces
        // returns the new pair count.
        for (i64 k = begin; k < begin + kept; ++k) {
          ++at;
          collst(at) = static_cast<i32>(j);
          rowlst(at) = scratch(k);
        }
      });
  // A non-final flush writes only when the deduplicated buffer is still more than 80 % full; the
  // final flush writes whenever runs already exist, or when the figure computed from n and cnt
  // exceeds space.
  const bool write = final == 0 ? static_cast<float>(cnt) > 0.8f * static_cast<float>(cap)
                                : runs > 0 || 2 * (8 * xisl2d(i64{n} + 1) + 2 * xisl2d(cnt)) > space;
  if (!write) return;
  // Every one of the m entries of runstart and runlen is already taken, so no further run can be
  // recorded.
  if (runs == m) {
    ier = -1;
    return;
  }
  if (runs == 0) {
    xislop(lunit, ier);
    if (ier != 0) return;
  }
  // The buffer starts at or before the last column already written, so the runs' column ranges
  // overlap and this is marked in overlap.
  if (cnt > 0 && collst(1) <= lastcol) overlap = 1;
  i64 pos = 1;
  // Runs lie back to back on the file, so the new run begins one past the sum of their lengths.
  for (i64 k = 1; k <= runs; ++k) pos += runlen(k);
  const i64 c = final != 0 ? cnt : run_split(collst, cnt, cap, lastcol);
  xislw2(lunit, rowlst.data(), collst.data(), pos, c, ier);
  if (ier != 0) {
    ier = -1;
    return;
  }
  ++runs;
  runstart(runs) = static_cast<i32>(pos);
  runlen(runs) = static_cast<i32>(c);
  // The pairs kept back move to the front of both lists, still sorted by column, and the next
  // pairs are appended after them.
  xislmv(cnt - c, collst.data(), c + 1, 1);
  xislmv(cnt - c, rowlst.data(), c + 1, 1);
  cnt -= c;
}

void xdslim(char matrix, std::span<const i32> colptr, std::span<const i32> rowind, double* work,
            i32 lwork, i32& ier) {
  ier = 0;
  Call c(work, lwork, "xdslim");
  // Only a call at the initialised or structure stage may go on; any other stage ends the call and
  // leaves stage failed.
  const i64 st = c.stage();
  if (st != stage::initialised && st != stage::structure) {
    ier = err::input_stage;
    fatal(c, ier, 3, 0, stage_text("xdslim", st, ""));
    c.w.set(cw::stage, stage::failed);
    return;
  }
  const i32 n = static_cast<i32>(c.w.ictl(cw::neqns));
  const i64 X = xisl2d(i64{n} + 1);
  // At most 10000 runs can be recorded, fewer for a small n.
  const i64 m = std::min<i64>(n, 10000);
  const i64 aux = xisl2d(m);
  const char code = static_cast<char>(std::toupper(static_cast<unsigned char>(matrix)));
  if (code != 'A' && code != 'K' && code != 'B' && code != 'M') {
    ier = err::input_matrix;
    fatal(c, ier, 1, 0,
          {" *** invalid value of matrix input to", "subroutine xdslim.", std::string("     matrix = ") + matrix});
    c.w.set(cw::stage, stage::failed);
    return;
  }
  // The whole structure is checked before anything is stored.
  bool valid = static_cast<i64>(colptr.size()) > n && colptr[0] >= 1;
  i64 offdiag = 0;
  for (i64 j = 1; valid && j <= n; ++j) {
    const i64 b = colptr[j - 1], e = colptr[j];
    if (e < b || e - 1 > static_cast<i64>(rowind.size())) {
      valid = false;
      break;
    }
    for (i64 k = b; k < e; ++k) {
      const i32 r = rowind[k - 1];
      if (r < 1 || r > n) {
        valid = false;
        break;
      }
      // Diagonal entries are not counted and not stored below; only off-diagonal pairs enter the
      // buffer.
      if (r != j) ++offdiag;
    }
  }
  if (!valid) {
    ier = err::input_structure;
    fatal(c, ier, 1, 0, {" *** invalid matrix structure input", "to subroutine xdslim."});
    c.w.set(cw::stage, stage::failed);
    return;
  }
  if (code == 'B' || code == 'M') c.w.set(cw::nnzb, c.w.ctl(cw::nnzb) + static_cast<double>(offdiag));
  const Work& w = c.w;
  if (st == stage::initialised) {
    double cpu = 0, wall = 0;
    xdsltb(cpu, wall);
    w.set(cw::cpu_input, cpu);
    w.set(cw::wall_input, wall);
    // On the first call the buffers are laid out after the 200 control words, runstart, runlen and
    // colcnt: collst, rowlst and the flush scratch, each of capacity cap. Example: 3000 words left
    // after the fixed parts give q 1000 and cap 2000.
    const i64 q = (i64{lwork} - 2 * aux - X - 200) / 3;
    const i64 cap = 2 * q;
    library_state().structure_figure = 8 * X + 2 * aux + 200;
    if (cap < n) {
      ier = err::input_space;
      const i64 fig = library_state().structure_figure;
      fatal(c, ier, 2, fig, need_text("xdslie", fig, lwork));
      w.set(cw::stage, stage::failed);
      return;
    }
    for (int k : {cw::npairs, cw::runs, cw::lastcol, cw::overlap}) w.set(k, 0.0);
    w.set(cw::cap, static_cast<double>(cap));
    w.set(cw::collst, static_cast<double>(201 + 2 * aux + X));
    w.set(cw::rowlst, w.ctl(cw::collst) + static_cast<double>(xisl2d(cap)));
    w.set(cw::flushbuf, w.ctl(cw::rowlst) + static_cast<double>(xisl2d(cap)));
    w.set(cw::last, w.ctl(cw::flushbuf) + static_cast<double>(xisl2d(cap)) - 1);
    w.set(cw::peak, w.ctl(cw::last));
  }
  // Later calls keep the first call's layout, so each must pass a work array at least as long as
  // last.
  if (w.ictl(cw::last) > lwork) {
    // A later call with a shorter work array than the buffers were laid in.
    ier = err::input_space;
    fatal(c, ier, 2, w.ictl(cw::last), need_text("xdslie", w.ictl(cw::last), lwork));
    w.set(cw::stage, stage::failed);
    return;
  }
  const i64 cap = w.ictl(cw::cap);
  i64 cnt = w.ictl(cw::npairs), runs = w.ictl(cw::runs), lastcol = w.ictl(cw::lastcol), overlap = w.ictl(cw::overlap);
  const i32 lunit3 = static_cast<i32>(w.ictl(cw::lunit3));
  IVec collst = w.ints(w.ictl(cw::collst), cap), rowlst = w.ints(w.ictl(cw::rowlst), cap),
       scratch = w.ints(w.ictl(cw::flushbuf), cap);
  IVec runstart = w.ints(201, m), runlen = w.ints(201 + aux, m), colcnt = w.ints(201 + 2 * aux, i64{n} + 1);
  // The stretch of the buffer the call's pairs fill, and that of the
  // flush's scratch, backed at once.
  if (const i64 fill = std::min(cap, cnt + offdiag) - cnt; fill > 0) {
    back_pages(collst.at(cnt + 1), fill * 4);
    back_pages(rowlst.at(cnt + 1), fill * 4);
    back_pages(scratch.data(), (cnt + fill) * 4);
  }
  i32 e = 0;
  for (i64 j = 1; j <= n && e == 0; ++j) {
    for (i64 k = colptr[j - 1]; k < colptr[j]; ++k) {
      const i32 r = rowind[k - 1];
      if (r == j) continue;
      // A full buffer is flushed without the final flag, which leaves part of its pairs in the
      // buffer and lowers cnt before the next pair is stored.
      if (cnt == cap) {
        xisliz(0, n, cnt, cap, runs, m, lastcol, overlap, lunit3, 0, rowlst, collst, scratch, runstart, runlen,
               colcnt, e);
        if (e != 0) break;
      }
      ++cnt;
      // Each pair is stored with the smaller index as its column, so an entry given as (i, j) and
      // as (j, i) becomes one pair, which the flush then drops as a duplicate.
      collst(cnt) = std::min<i32>(r, static_cast<i32>(j));
      rowlst(cnt) = std::max<i32>(r, static_cast<i32>(j));
    }
  }
  if (e != 0) {
    ier = err::input_io;
    fatal(c, ier, 3, 0, io_text("xdslim", lunit3));
    w.set(cw::stage, stage::failed);
    return;
  }
  w.set(cw::stage, stage::structure);
  // The counters are saved to the control words, so the next xdslim call continues filling the
  // same buffer and run table.
  w.set(cw::npairs, static_cast<double>(cnt));
  w.set(cw::runs, static_cast<double>(runs));
  w.set(cw::lastcol, static_cast<double>(lastcol));
  w.set(cw::overlap, static_cast<double>(overlap));
}

}  // namespace zephsol::sparse
