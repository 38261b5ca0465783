// The sweep's cases: drawn from their seed, run in a child process each,
// checked against the run with room for all and LAPACK's eigenvalues.
#include "support/sweep.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iostream>
#include <map>
#include <random>
#include <sstream>

#include "common/env.h"
#include "support/eigen.h"
#include "support/factor_result.h"
#include "support/matrix.h"
#include "support/sparse_fixture.h"
#include "support/unsym.h"
#include "zephsol/exec/threads.h"
#include "zephsol/exec/units.h"
#include "zephsol/sparse/state.h"

namespace zephsol::sparse::sweep {
namespace {

// The ample run's first work. If its NEEDS is half of this or more, Checker::check runs again at
// twice NEEDS, capped at kLargestRoom. For example, NEEDS 600000 gives a second run at 1200000.
constexpr i32 kRoom = 1000000;      // the ample run's work, unless NEEDS asks for more
constexpr i64 kLargestRoom = 20000000;
// Limits how many times check_size follows the work that a short run names. A run still short
// after this many steps is a finding.
constexpr int kChain = 8;           // runs that follow the figures -501 names
// Limits the symmetric cases whose dense copy goes to dsyev in check_eigenvalues.
constexpr i32 kLapackOrder = 400;   // largest order checked against LAPACK
// Passed to alarm in the child. If SIGALRM ends the child, the parent sees a signal and reports
// that the process stops.
constexpr unsigned kCaseSeconds = 600;

using Rng = std::mt19937_64;

// Both bounds can be drawn: pick(r, 2, 7) gives one of 2 to 7.
int pick(Rng& r, int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(r); }
double real(Rng& r, double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(r); }
// The draw lies in [0, 1), so chance(r, 1.0) always holds and chance(r, 0.0) never does.
bool chance(Rng& r, double p) { return real(r, 0.0, 1.0) < p; }
template <class T>
T one_of(Rng& r, std::initializer_list<T> l) {
  // Every element of the list is evaluated left to right before the pick. So draws inside the
  // list, such as real(r, ...), take the generator's values whether or not they are chosen, and a
  // seed keeps giving the same sequence.
  return l.begin()[pick(r, 0, static_cast<int>(l.size()) - 1)];
}

// Seventeen significant digits print each double so that the text in a case's description reads
// back as the same value.
template <class... T>
std::string str(const T&... parts) {
  std::ostringstream s;
  s.precision(17);
  (s << ... << parts);
  return s.str();
}

// A drawn symmetric matrix and what it is.
struct Drawn {
  Sym a;
  std::string what;
  // In check_eigenvalues, a -503 on a covered matrix whose eigenvalues are clear of zero is a
  // finding, given a positive tolerance. Otherwise it is only a note.
  bool covered = false;  // every remaining root column can be searched for a pivot that passes
  bool natural = false;  // in its own order (the ordering hook)
};

// Chosen 30% of the time, sigma is zero and the matrix is positive definite. Otherwise the shift
// in [0, 12) moves the eigenvalues below sigma to the negative side. The order is 8 to 343.
Drawn draw_laplace(Rng& r) {
  const i32 k = pick(r, 2, 7);
  const double sigma = chance(r, 0.3) ? 0.0 : real(r, 0.0, 12.0);
  return {laplace3d(k, sigma), str("laplace3d(", k, ", ", sigma, ")")};
}

Drawn draw_hex(Rng& r) {
  const i32 nx = pick(r, 1, 3), ny = pick(r, 1, 3), nz = pick(r, 1, 3), dof = pick(r, 1, 3);
  const auto s = static_cast<unsigned>(r());
  return {hex_matrix(nx, ny, nz, dof, s), str("hex_matrix(", nx, ", ", ny, ", ", nz, ", ", dof, ", ", s, ")")};
}

Drawn draw_indefinite(Rng& r) {
  // dof is limited to 2 when nx is 4, so the order stays at most 5^3 * 2 = 250. Otherwise it is at
  // most 4^3 * 3 = 192.
  const i32 nx = pick(r, 1, 4), dof = pick(r, 1, nx == 4 ? 2 : 3);
  const auto s = static_cast<unsigned>(r());
  const double zeros = chance(r, 0.2) ? 0.0 : real(r, 0.0, 0.9);
  return {indefinite(nx, dof, s, zeros), str("indefinite(", nx, ", ", dof, ", ", s, ", ", zeros, ")")};
}

Drawn draw_saddle(Rng& r) {
  // There are three freedoms per node and from 1 to two thirds of them as constraints. For
  // example, nx = 1 gives 24 freedoms and nc in 1..16.
  const i32 nx = pick(r, 1, 3), freedoms = (nx + 1) * (nx + 1) * (nx + 1) * 3;
  const i32 nc = pick(r, 1, std::max(1, 2 * freedoms / 3));
  const auto s = static_cast<unsigned>(r());
  return {saddle(nx, nc, s), str("saddle(", nx, ", ", nc, ", ", s, ")")};
}

Drawn draw_dense(Rng& r) {
  const i32 n = pick(r, 2, 80);
  const auto s = static_cast<unsigned>(r());
  return {dense_block(n, s), str("dense_block(", n, ", ", s, ")")};
}

// Random structure and values: each pair coupled with probability p, a
// share of the diagonal zero.
Drawn draw_random(Rng& r) {
  const i32 n = pick(r, 2, 150);
  const double p = real(r, 0.01, 0.4), zeros = real(r, 0.0, 0.9);
  Sym a;
  a.n = n;
  for (i32 j = 1; j <= n; ++j) {
    a.add(j, j, chance(r, zeros) ? 0.0 : 4.0 * real(r, -1.0, 1.0));
    for (i32 i = j + 1; i <= n; ++i)
      if (chance(r, p)) a.add(i, j, real(r, -1.0, 1.0));
  }
  return {a, str("random(n ", n, ", coupling ", p, ", zero diagonal ", zeros, ")")};
}

// Dense, the diagonal zero: no 1x1 pivot anywhere.
Drawn draw_zero_diagonal(Rng& r) {
  const i32 n = pick(r, 2, 60);
  Sym a;
  a.n = n;
  for (i32 j = 1; j <= n; ++j) {
    a.add(j, j, 0.0);
    for (i32 i = j + 1; i <= n; ++i) a.add(i, j, real(r, -1.0, 1.0));
  }
  return {a, str("dense zero diagonal(n ", n, ")"), true};
}

// [[0, B^T], [B, 0]], B of order m with a dominant diagonal (each diagonal
// entry larger than the rest of its row), freedoms and constraints in two
// blocks or alternately: nonsingular, m eigenvalues of each sign, and every
// 1x1 pivot zero. m = 1 is [[0, b], [b, 0]].
Drawn draw_zero_block(Rng& r) {
  // Ten percent of the cases draw a large B (60 to 200). The rest draw a small one (1 to 30).
  const i32 m = chance(r, 0.1) ? pick(r, 60, 200) : pick(r, 1, 30);
  // A density of 0 leaves B diagonal, and 1 fills it.
  const double density = one_of(r, {0.0, 1.0, real(r, 0.0, 0.5)});
  const bool alternate = chance(r, 0.5);
  // When alternate, freedom j is row 2j - 1 and constraint i is row 2i. For example, with m = 3,
  // constraint 2 is row 4. Otherwise freedoms are 1..m and constraints m+1..2m.
  auto freedom = [&](i32 j) { return alternate ? 2 * j - 1 : j; };
  auto constraint = [&](i32 i) { return alternate ? 2 * i : m + i; };
  Sym a;
  a.n = 2 * m;
  for (i32 i = 1; i <= m; ++i) {
    double row = 0.0;
    for (i32 j = 1; j <= m; ++j)
      if (j != i && chance(r, density)) {
        const double v = real(r, -1.0, 1.0);
        a.add(constraint(i), freedom(j), v);
        row += std::abs(v);
      }
    // The magnitude is (1 + row) times a factor in [1, 2), which exceeds the sum of the row's
    // other magnitudes. Its sign is drawn.
    a.add(constraint(i), freedom(i), (chance(r, 0.5) ? 1.0 : -1.0) * (1.0 + row) * real(r, 1.0, 2.0));
    // The zero diagonal entries are added explicitly, so that the structure and the values hold
    // them.
    a.add(freedom(i), freedom(i), 0.0);
    a.add(constraint(i), constraint(i), 0.0);
  }
  // Large blocks are more often kept in their own order.
  const bool natural = chance(r, m >= 60 ? 0.7 : 0.3);
  return {a,
          str("zero block(m ", m, ", B coupling ", density, alternate ? ", alternate" : ", in two blocks",
              natural ? ", own order" : "", ")"),
          true, natural};
}

Drawn draw_symmetric(Rng& r) {
  // There are twelve slots. Indefinite, saddle and random matrices have two each, and zero blocks
  // take slots 10 and 11.
  switch (pick(r, 0, 11)) {
    case 0: return draw_laplace(r);
    case 1: return draw_hex(r);
    case 2: case 3: return draw_indefinite(r);
    case 4: case 5: return draw_saddle(r);
    case 6: return draw_dense(r);
    case 7: case 8: return draw_random(r);
    case 9: return draw_zero_diagonal(r);
    default: return draw_zero_block(r);
  }
}

// A case: the matrix, the options, the ample run's thread count, and for
// each work size (a share of the way from NEEDMN to NEEDS) a thread count.
struct Case {
  std::string what;
  bool lu = false;
  Sym a;
  Unsym u;
  bool covered = false, natural = false, dense_squares = false;
  std::map<int, double> options;
  std::vector<double> shares;
  std::vector<i32> threads;  // taken in turn by the runs
  // Without a pvttol option, a positive value (0.01 rounded through float) is taken, so
  // tolerance() > 0 holds in check_eigenvalues.
  double tolerance() const { return options.count(cw::pvttol) ? options.at(cw::pvttol) : double{0.01f}; }
};

// LU runs are drawn 25% of the time. Of these, 70% build an unsymmetric matrix directly
// (random_unsym or convection). The rest take a drawn symmetric matrix through unsym_of, marked "U
// " in its description.
void draw_matrix(Rng& r, Case& c) {
  c.lu = chance(r, 0.25);
  if (c.lu && chance(r, 0.7)) {
    if (chance(r, 0.7)) {
      const i32 nx = pick(r, 1, 3), dof = pick(r, 1, nx == 3 ? 2 : 3);
      const double zeros = chance(r, 0.2) ? 0.0 : real(r, 0.0, 0.9);
      const auto s = static_cast<unsigned>(r());
      c.u = random_unsym(nx, dof, zeros, s);
      c.what = str("random_unsym(", nx, ", ", dof, ", ", zeros, ", ", s, ")");
    } else {
      const int dim = pick(r, 2, 3);
      const i32 k = dim == 2 ? pick(r, 3, 16) : pick(r, 3, 7);
      const double peclet[3] = {real(r, -8.0, 8.0), real(r, -8.0, 8.0), real(r, -8.0, 8.0)};
      c.u = convection(k, dim, peclet);
      c.what = str("convection(", k, ", ", dim, ", {", peclet[0], ", ", peclet[1], ", ", peclet[2], "})");
    }
    return;
  }
  Drawn d = draw_symmetric(r);
  c.a = std::move(d.a);
  c.what = c.lu ? "U " + d.what : d.what;
  // The covered verdict is only used for symmetric runs.
  c.covered = d.covered && !c.lu;
  c.natural = d.natural;
  if (c.lu) c.u = unsym_of(c.a);
}

// Each option is drawn independently and appended to the case's description. dense_squares is
// applied later, by child.
void draw_options(Rng& r, Case& c) {
  std::string o;
  if (chance(r, 0.75)) {
    c.options[cw::pvttol] = one_of(r, {0.0, 0.5, 0.1, 1e-3});
    o += str(", pvttol ", c.options[cw::pvttol]);
  }
  if (chance(r, 0.8)) {
    c.options[cw::panel] = one_of(r, {1, 2, 3, 5});
    o += str(", panel ", c.options[cw::panel]);
  }
  if (chance(r, 0.5)) {
    c.options[cw::orient] = 0.0;
    o += ", row panels";
  }
  if (chance(r, 0.3)) {
    c.options[cw::updblk] = one_of(r, {1, 2, 5, 8, 64});
    o += str(", updblk ", c.options[cw::updblk]);
  }
  c.dense_squares = chance(r, 0.25);
  if (c.dense_squares) o += ", dense squares from 40";
  c.what += o;
}

void draw_work(Rng& r, Case& c) {
  c.shares = {0.0};
  // Share 0 is NEEDMN. Each further share is one of these: inside [0, 1), exactly 1 (NEEDS), or
  // [1, 1.2) beyond NEEDS.
  for (int k = pick(r, 2, 3); k > 0; --k) c.shares.push_back(one_of(r, {real(r, 0.0, 1.0), 1.0, real(r, 1.0, 1.2)}));
  // Checker::at takes these counts in turn, wrapping modulo their number when a case makes more
  // runs.
  for (std::size_t k = 0; k < 4 * (c.shares.size() + 1); ++k) c.threads.push_back(pick(r, 1, 4));
}

// A seed gives the same case only while the matrix, options and work are drawn in this order from
// this one generator.
Case draw_case(std::uint64_t seed) {
  Rng r(seed);
  Case c;
  draw_matrix(r, c);
  draw_options(r, c);
  draw_work(r, c);
  return c;
}

// Where a run ended.
struct End {
  i32 ier = 0;
  i32 inertia[3] = {};
  i32 need = 0, needmn = 0;  // NEEDS and NEEDMN
  i32 named = 0;             // the work a -501 or -601 names (control word 4)
  std::string failed;
  Result bits;
  // This holds for -501 and -601, both of which name the work they need.
  bool short_of_work() const { return ier == err::factor_space || ier == err::solve_space; }
  std::string text() const {
    return str(ier, " (", inertia[0], ", ", inertia[1], ", ", inertia[2], ")",
               short_of_work() ? str(" naming ", named) : "");
  }
  // Only the ending code and inertia are compared here. check_size compares the bits separately
  // with expect_same.
  bool same_end(const End& o) const {
    return ier == o.ier && std::equal(inertia, inertia + 3, o.inertia);
  }
};

Result lu_result_of(LuRun& r, const std::vector<double>& b) {
  Result o;
  o.diag = r.diag();
  std::copy(r.inertia, r.inertia + 3, o.inertia);
  o.cond = r.cond;
  o.on_file = r.word(cw::factor_on_file);
  o.x = r.solve(b, 1);
  return o;
}

template <class Run>
void take(End& e, const Run& r) {
  e.ier = r.ier;
  std::copy(r.inertia, r.inertia + 3, e.inertia);
  e.need = r.need;
  e.needmn = r.needmn;
  // The control word is read after every run, but check_size uses it only when the run is short of
  // work.
  e.named = static_cast<i32>(r.word(cw::need));
  e.failed = r.failed;
}

// Whether the solution after a factorisation that ran fits its work; if
// not (-601: delayed pivots made the panels taller than the least figure
// foresaw), the run ends there, naming the work it needs in control word 4
// as a factorisation short of work does.
bool solution_fits(LibraryRun& r, End& e, const std::vector<double>& b) {
  // The solve works on a copy of b, and its solution is dropped. Only the ending code matters
  // here, since result_of and lu_result_of solve again.
  std::vector<double> x = b;
  i32 ier = 0;
  xdslsl(1, x.data(), r.n, r.work.data(), r.lwork, ier);
  if (ier == 0) return true;
  e.ier = ier;
  e.named = static_cast<i32>(r.word(cw::need));
  return false;
}

// The thread count holds only for this run through the scoped environment. Closing scratch files
// afterwards lets the next run start without files left open.
End run(const Case& c, i32 lwork, i32 threads, const std::vector<double>& b) {
  const zephsol::testing::ScopedEnv fixed(kFixedThreads, std::to_string(threads));
  End e;
  if (c.lu) {
    LuRun r(c.u, lwork, c.options);
    take(e, r);
    if (r.ier == 0 && solution_fits(r, e, b)) e.bits = lu_result_of(r, b);
  } else {
    SparseRun r(c.a, lwork, c.options);
    take(e, r);
    if (r.ier == 0 && solution_fits(r, e, b)) e.bits = result_of(r, b, 1);
  }
  scratch_close_all();
  return e;
}

// Writes the child's lines to the parent as they come: a stop of the
// process leaves what came before it.
class Report {
 public:
  // Takes the write end of the pipe.
  explicit Report(int fd) : out_(fdopen(fd, "w")) {}
  void line(char kind, const std::string& a, const std::string& b = "") {
    // The line format is: kind, a tab, a, optionally a tab and b, then a newline. Tabs and
    // newlines inside a and b become spaces, so read_reports can split on the first tab and on
    // newlines.
    std::string l = std::string(1, kind) + "\t" + clean(a) + (b.empty() ? "" : "\t" + clean(b)) + "\n";
    std::fputs(l.c_str(), out_);
    // Flushing each line keeps every line so far in the pipe, even when the child is killed.
    std::fflush(out_);
  }

 private:
  static std::string clean(std::string s) {
    std::replace(s.begin(), s.end(), '\n', ' ');
    std::replace(s.begin(), s.end(), '\t', ' ');
    return s;
  }
  std::FILE* out_;
};

// The checks of one case, in the child.
class Checker {
 public:
  Checker(const Case& c, std::uint64_t seed, Report& out)
      : c_(c), out_(out), b_(random_rhs(c.lu ? c.u.n : c.a.n, 1, static_cast<unsigned>(seed))) {}

  void check() {
    // gtest failures from any thread are caught in failures_ instead of failing the sweep's test.
    // drain then reports them as findings.
    const ::testing::ScopedFakeTestPartResultReporter capture(
        ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ALL_THREADS, &failures_);
    ample_ = at(kRoom);
    // room_ becomes the second run's work, so check's loop skips the shares at or above it.
    if (ample_.need >= kRoom / 2) ample_ = at(room_ = static_cast<i32>(std::min<i64>(2 * i64{ample_.need}, kLargestRoom)));
    out_.line('R', str("NEEDMN ", ample_.needmn, ", NEEDS ", ample_.need));
    // Without an analysis there are no figures for the work sizes.
    if (ample_.failed == "analysis") {
      out_.line('F', "the ample run's analysis fails", ample_.text());
      return;
    }
    if (ample_.ier == err::factor_storage) out_.line('F', "-502 with room for all", ample_.text());
    else if (ample_.ier != 0 && ample_.ier != err::factor_singular) out_.line('F', "the ample run's end", ample_.text());
    for (double f : c_.shares) {
      // For example, NEEDMN 1000, NEEDS 3000 and f 0.25 give 1500, while f 1.1 gives 3200.
      const i64 w = ample_.needmn + static_cast<i64>(std::floor(f * (ample_.need - ample_.needmn)));
      if (w < room_) check_size(static_cast<i32>(w));
    }
    if (!c_.lu && c_.a.n <= kLapackOrder) check_eigenvalues();
  }

 private:
  End at(i32 lwork) {
    const i32 threads = c_.threads[turn_++ % c_.threads.size()];
    const End e = run(c_, lwork, threads, b_);
    out_.line('R', str("lwork ", lwork, ", threads ", threads, ": ", e.text()));
    // Failures caught during this run's comparisons are reported under this invariant.
    drain("the solution or factor of a run that factorises");
    return e;
  }
  // Failures of the comparisons (gtest's) as findings.
  void drain(const std::string& invariant) {
    // seen_ counts the failures already reported, so each one is written once.
    for (; seen_ < failures_.size(); ++seen_) {
      const std::string m = failures_.GetTestPartResult(seen_).message();
      out_.line('F', invariant, m.substr(0, 400));
    }
  }

  // Follows the chain of named works: each short run must name more work than it had. The last run
  // is then judged against the ample run.
  void check_size(i32 lwork) {
    End e = at(lwork);
    i32 w = lwork;
    int steps = 0;
    for (; e.short_of_work() && steps < kChain; ++steps) {
      if (e.named <= w) {
        out_.line('F', "-501 or -601 names no more work", str("at ", w, ": ", e.text()));
        return;
      }
      w = e.named;
      e = at(w);
    }
    const std::string where = str("at ", w, steps > 0 ? str(" (named from ", lwork, ")") : "", ": ", e.text(),
                                  ", ample run ", ample_.text());
    // The verdicts are checked in order: still short, then -502, then a different end, then bits
    // for runs that factorise.
    if (e.short_of_work()) out_.line('F', "short of work after the named works", where);
    else if (e.ier == err::factor_storage)
      out_.line('F', ample_.ier == 0 ? "-502 where the ample run factorises" : "-502 where the ample run does not",
                where);
    else if (!e.same_end(ample_))
      out_.line('F', steps > 0 ? "the named work ends otherwise" : "ends otherwise than the ample run", where);
    else if (e.ier == 0) {
      expect_same(ample_.bits, e.bits, where.c_str());
      drain("bits differ from the ample run's");
    }
  }

  void check_eigenvalues() {
    // Counts by exact sign, unlike eigen_signs.
    const std::vector<double> w = eigenvalues(c_.a.dense(), c_.a.n);
    double big = 0.0, small = INFINITY;
    int pos = 0, neg = 0;
    for (double x : w) {
      big = std::max(big, std::abs(x));
      small = std::min(small, std::abs(x));
      pos += x > 0;
      neg += x < 0;
    }
    const std::string counts = str("LAPACK ", pos, ", ", neg, ", smallest |eigenvalue| ", small / big,
                                   " of the largest; the run ", ample_.text());
    // Inertia is compared only when the smallest |eigenvalue| exceeds 1e-9 of the largest. Below
    // that, the signs of eigenvalues near zero are not trusted.
    if (ample_.ier == 0 && small > 1e-9 * big && (ample_.inertia[0] != pos || ample_.inertia[1] != neg))
      out_.line('F', "inertia differs from LAPACK's", counts);
    if (ample_.ier == err::factor_singular && small > 1e-6 * big) {
      // A singular verdict is a finding only for covered matrices with a positive tolerance.
      // Otherwise it is written as a note ('N').
      if (c_.covered && c_.tolerance() > 0.0) out_.line('F', "a nonsingular matrix called singular", counts);
      else out_.line('N', "nonsingular, -503: " + counts);
    }
  }

  const Case& c_;
  Report& out_;
  std::vector<double> b_;
  End ample_;
  i32 room_ = kRoom;
  // Counts the runs made, for choosing each run's thread count.
  std::size_t turn_ = 0;
  ::testing::TestPartResultArray failures_;
  int seen_ = 0;
};

std::string listing_of(std::uint64_t seed) { return str("sweep-", seed, ".list"); }

[[noreturn]] void child(std::uint64_t seed, int fd) {
  // Resetting units and library state lets the child start from a fresh state after fork. The
  // per-seed listing and message files hold the case's output.
  alarm(kCaseSeconds);
  unit_reset_all();
  reset_library_state();
  unit_open(6, listing_of(seed), UnitForm::Formatted, UnitStatus::Unknown);
  unit_open(kMsgUnit, str("sweep-", seed, ".msg"), UnitForm::Formatted, UnitStatus::Unknown);
  const Case c = draw_case(seed);
  // The hooks are set before any run, so the ample run and the sized runs share them.
  if (c.natural) library_state().order_hook = natural_order;
  if (c.dense_squares) library_state().dense_order = 40;
  Report out(fd);
  // The 'W' line comes first and the 'E' line last. Without 'E', the parent counts the process as
  // stopped.
  out.line('W', c.what);
  Checker(c, seed, out).check();
  out.line('E', "");
  unit_flush_all();
  // _exit ends the child without running atexit handlers or static destructors in the copied
  // process.
  _exit(0);
}

// The last lines the case wrote on unit 6 (a stop's reason).
std::string listing_tail(std::uint64_t seed) {
  std::ifstream in(listing_of(seed));
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  std::string t;
  // The last three lines are each prefixed " | ".
  for (std::size_t k = lines.size() > 3 ? lines.size() - 3 : 0; k < lines.size(); ++k) t += " | " + lines[k];
  return t;
}

void read_reports(int fd, Outcome& o, bool& ended) {
  std::FILE* in = fdopen(fd, "r");
  char buf[4096];
  std::string l;
  // fgets reads at most 4095 characters. A longer line gathers in l until its newline arrives, and
  // a final piece without a newline is dropped.
  while (std::fgets(buf, sizeof buf, in) != nullptr) {
    l += buf;
    if (l.empty() || l.back() != '\n') continue;
    l.pop_back();
    // body drops the kind letter and its tab.
    const std::string body = l.size() > 2 ? l.substr(2) : "";
    const auto tab = body.find('\t');
    switch (l[0]) {
      case 'W': o.what = body; break;
      case 'R': o.runs.push_back(body); break;
      case 'N':
        o.notes.push_back(body);
        o.runs.push_back("noted: " + body);
        break;
      case 'E': ended = true; break;
      default:
        // Each 'F' line, and any other kind, becomes a finding split at its first tab into
        // invariant and text.
        o.findings.push_back({body.substr(0, tab), tab == std::string::npos ? "" : body.substr(tab + 1)});
        o.runs.push_back("FOUND " + o.findings.back().invariant + ": " + o.findings.back().text);
    }
    l.clear();
  }
  std::fclose(in);
}

}  // namespace

Outcome run_isolated(std::uint64_t seed) {
  Outcome o;
  o.seed = seed;
  int fds[2];
  if (pipe(fds) != 0) {
    o.findings.push_back({"the test's own", "no pipe"});
    return o;
  }
  // Buffered output is flushed before fork, so that it is not written by both processes.
  unit_flush_all();
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    child(seed, fds[1]);
  }
  // Closing the write end here lets fgets in read_reports see end of file once the child exits.
  close(fds[1]);
  bool ended = false;
  read_reports(fds[0], o, ended);
  int status = 0;
  waitpid(pid, &status, 0);
  // A missing 'E' line or an abnormal exit is reported with the signal or exit status, plus the
  // tail of the case's listing.
  if (!ended || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
  {
    o.findings.push_back({"the process stops",
                          (WIFSIGNALED(status) ? str("signal ", WTERMSIG(status)) : str("exit status ", WEXITSTATUS(status))) +
                              listing_tail(seed)});
    o.runs.push_back("FOUND the process stops: " + o.findings.back().text);
  }
  std::error_code ec;
  // The per-seed files are removed, and any error is ignored through ec.
  std::filesystem::remove(listing_of(seed), ec);
  std::filesystem::remove(str("sweep-", seed, ".msg"), ec);
  return o;
}

std::vector<Outcome> campaign(std::uint64_t first, std::uint64_t count, bool verbose) {
  std::vector<Outcome> found;
  std::map<std::string, std::vector<std::uint64_t>> by_invariant;
  // Seeds run from first to first + count - 1, one child process each.
  for (std::uint64_t seed = first; seed < first + count; ++seed) {
    Outcome o = run_isolated(seed);
    if (verbose) {
      std::cout << "seed " << seed << ": " << o.what << "\n";
      for (const auto& r : o.runs) std::cout << "    " << r << "\n";
      std::cout << std::flush;
    }
    for (const auto& f : o.findings) {
      auto& seeds = by_invariant[f.invariant];
      // Seeds come in order, so checking the last entry lists a seed once per invariant even when
      // it has several findings under it.
      if (seeds.empty() || seeds.back() != seed) seeds.push_back(seed);
    }
    // Only outcomes with findings or notes are returned.
    if (!o.findings.empty() || !o.notes.empty()) found.push_back(std::move(o));
  }
  if (verbose)
    for (const auto& [invariant, seeds] : by_invariant) {
      std::cout << invariant << ": " << seeds.size() << " seeds:";
      for (std::uint64_t s : seeds) std::cout << " " << s;
      std::cout << "\n";
    }
  return found;
}

}  // namespace zephsol::sparse::sweep
