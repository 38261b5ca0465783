// Library utilities: timers, vector operations, debug dumps.
#include "zephsol/sparse/util.h"

#include <sys/resource.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "zephsol/exec/fortfmt.h"
#include "zephsol/exec/threads.h"
#include "zephsol/exec/units.h"
#include "zephsol/sparse/blas.h"

namespace zephsol::sparse {
namespace {

// Offset (0-based) of element i of n with stride s.
constexpr i64 at(i64 i, i64 n, i64 s) { return s >= 0 ? (i - 1) * s : (n - i) * -s; }

// Writes a blank line, the title cut to 75 characters and indented five spaces, a row of dashes as
// long as the cut title, then another blank line.
void title_block(std::string_view title, int unit) {
  const std::string t(title.substr(0, 75));
  unit_write_line(unit, "");
  unit_write_line(unit, "     " + t);
  unit_write_line(unit, "     " + std::string(t.size(), '-'));
  unit_write_line(unit, "");
}

// Writes values in lines of `per` under the format of one full line; the
// double dumps show the exponent letter of the Fortran D edit.
template <class T>
void dump_lines(std::string_view format, int per, i64 n, const T* v, int unit) {
  std::vector<FmtArg> args;
  for (i64 i = 0; i < n; i += per) {
    args.clear();
    for (i64 k = i; k < std::min<i64>(n, i + per); ++k) args.emplace_back(v[k]);
    // Each call formats at most `per` values, which matches the format's repeat count, so only the
    // first record is needed. For example, n = 23 with per = 10 gives lines of 10, 10 and 3
    // values.
    std::string line = fortran_records(format, args).front();
    // Only an E with a digit before it and a sign after it is changed, so 1.2340E+05 becomes
    // 1.2340D+05 and any other E is left alone.
    if constexpr (std::is_floating_point_v<T>)
      for (std::size_t p = 1; p + 1 < line.size(); ++p)
        if (line[p] == 'E' && (line[p + 1] == '+' || line[p + 1] == '-') && line[p - 1] >= '0' &&
            line[p - 1] <= '9')
          line[p] = 'D';
    unit_write_line(unit, line);
  }
}

}  // namespace

// The CPU time is the process's user time in seconds, rounded through float. The wall time is
// always set to zero.
void xdsltb(double& cpu, double& wall) {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  const double t = static_cast<double>(ru.ru_utime.tv_sec) + 1e-6 * static_cast<double>(ru.ru_utime.tv_usec);
  cpu = static_cast<double>(static_cast<float>(t));
  wall = 0.0;
}

// wall0 is ignored, and the elapsed wall time is always zero.
void xdslte(double cpu0, double /*wall0*/, double& cpu, double& wall) {
  double now = 0.0, w = 0.0;
  xdsltb(now, w);
  cpu = now - cpu0;
  wall = 0.0;
}

// With a negative stride, element i sits at offset (n - i) * |s|. For example, n = 3 and s = -2
// put 1, 2, 3 at offsets 4, 2, 0.
void xislsq(i64 n, iword* v, i64 stride) {
  for (i64 i = 1; i <= n; ++i) v[at(i, n, stride)] = static_cast<i32>(i);
}

void xislzr(i64 n, iword* v, i64 stride) {
  for (i64 i = 1; i <= n; ++i) v[at(i, n, stride)] = 0;
}

void xdslzr(i64 n, double* v, i64 stride) {
  if (stride == 1 && n > 0) {
    std::fill(v, v + n, 0.0);
    return;
  }
  for (i64 i = 1; i <= n; ++i) v[at(i, n, stride)] = 0.0;
}

void xislcp(i64 n, const iword* x, i64 incx, iword* y, i64 incy) {
  for (i64 i = 1; i <= n; ++i) y[at(i, n, incy)] = x[at(i, n, incx)];
}

// Positions are 1-based, and memmove allows the source and target to overlap.
void xislmv(i64 n, iword* a, i64 from, i64 to) {
  if (n > 0 && from != to) std::memmove(a + (to - 1), a + (from - 1), static_cast<std::size_t>(n) * 4);
}

void xdslmv(i64 n, double* a, i64 from, i64 to) {
  if (n <= 0 || from == to) return;
  // A long move shares the caller's product team in waves of at most the
  // distance moved, taken from the end it moves towards: a wave writes
  // only words that the waves before it have read. Each wave is cut into
  // pieces of a fixed length.
  constexpr i64 kPiece = i64{1} << 18;
  const i64 gap = to > from ? to - from : from - to;
  // A single memmove is used when the team has one thread, when n is below 2^20 words, or when the
  // move is shorter than 2^18 words.
  if (ProductTeam::size() == 1 || n < 4 * kPiece || gap < kPiece) {
    std::memmove(a + (to - 1), a + (from - 1), static_cast<std::size_t>(n) * 8);
    return;
  }
  for (i64 done = 0; done < n;) {
    const i64 len = std::min(gap, n - done);
    // For example, n = 2,000,000, from = 1 and to = 500,001 give a gap of 500,000 and four waves,
    // taken from offsets 1,500,000, 1,000,000, 500,000 and 0.
    const i64 off = to < from ? done : n - done - len;
    double* dst = a + (to - 1) + off;
    const double* src = a + (from - 1) + off;
    // Because len never exceeds gap, a wave's source and target do not overlap, so each piece can
    // use memcpy.
    ProductTeam::run(static_cast<i32>((len + kPiece - 1) / kPiece), [&](i32 k) {
      const i64 lo = k * kPiece;
      std::memcpy(dst + lo, src + lo, static_cast<std::size_t>(std::min(kPiece, len - lo)) * 8);
    });
    done += len;
  }
}

void back_pages(void* p, i64 bytes) {
  if (ProductTeam::size() == 1 || bytes <= 0) return;
  const PageRuns runs(p, static_cast<std::size_t>(bytes));
  ProductTeam::run(runs.count(), [&](i32 k) { runs.back(k); });
}

// The indices are 1-based. If an index is repeated, the later value wins.
void xdslsc(i64 n, const double* x, const iword* idx, double* y) {
  for (i64 i = 0; i < n; ++i) y[idx[i] - 1] = x[i];
}

void xdslga(i64 n, const double* y, double* x, const iword* idx) {
  for (i64 i = 0; i < n; ++i) x[i] = y[idx[i] - 1];
}

// Each line holds ten integers of width 8, after five spaces.
void xislpr(std::string_view title, i64 n, const iword* v, int unit) {
  title_block(title, unit);
  dump_lines("(5X,10(1X,I7))", 10, n, v, unit);
}

void xislpw(std::string_view title, i64 n, const iword* v, int unit) {
  title_block(title, unit);
  dump_lines("(10X,5I14)", 5, n, v, unit);
}

void xdslpr(std::string_view title, i64 n, const double* v, int unit) {
  title_block(title, unit);
  dump_lines("(5X,1P,5E15.4)", 5, n, v, unit);
}

void xdslps(std::string_view title, i64 n, const double* v, int unit) {
  title_block(title, unit);
  dump_lines("(5X,1P,3E25.14)", 3, n, v, unit);
}

// The entries of row i are list[ptr[i-1]..ptr[i]-1] (1-based), ten to a line, with i at the start
// of the first line. Because of the do-while loop, an empty row still writes a line holding only
// i.
void xislpa(std::string_view title, i64 n, const iword* ptr, const iword* list, int unit) {
  title_block(title, unit);
  std::vector<FmtArg> args;
  for (i64 i = 1; i <= n; ++i) {
    const i64 b = ptr[i - 1], e = ptr[i];
    i64 k = b;
    bool first = true;
    do {
      args.clear();
      if (first) args.emplace_back(i);
      for (i64 q = k; q < std::min(e, k + 10); ++q) args.emplace_back(list[q - 1]);
      unit_write_line(unit, fortran_records(first ? "(5X,I7,' : ',10I7)" : "(15X,10I7)", args).front());
      k += 10;
      first = false;
    } while (k < e);
  }
}

}  // namespace zephsol::sparse
