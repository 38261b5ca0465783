// Scratch files: records touched by stretch transfers, round trips of every
// kind, sequential records, positions, and every error code through the
// fault hook.
#include <gtest/gtest.h>

#include <numeric>

#include "support/sparse_fixture.h"
#include "zephsol/sparse/files.h"
#include "zephsol/sparse/hherr.h"

namespace zephsol::sparse {
namespace {

using Ints = std::vector<i32>;
using Events = std::vector<FileEvent>;
constexpr auto R = FileOp::Read;
constexpr auto W = FileOp::Write;

class Files : public SparseTest {};

// Records hold 1024 entries, so position p lies in record (p - 1) / 1024 + 1. A record that the
// stretch covers only in part is read before it is written, so its other entries survive. A record
// the stretch covers whole is written without a read. For example, p 1000 and n 3000 cover entries
// 1000 to 3999: records 1 and 4 in part, records 2 and 3 whole.
TEST_F(Files, StretchWritesReadOnlyPartlyWrittenRecords) {
  struct Case {
    i64 p, n;
    Events expect;
  };
  const std::vector<Case> cases = {
      {1025, 1, {{13, R, 2}, {13, W, 2}}},
      {1000, 3000, {{13, R, 1}, {13, W, 1}, {13, W, 2}, {13, W, 3}, {13, R, 4}, {13, W, 4}}},
      {1, 1024, {{13, W, 1}}},
      {2049, 2048, {{13, W, 3}, {13, W, 4}}},
      {4000, 200, {{13, R, 4}, {13, W, 4}, {13, W, 5}}},  // record 5 is new: nothing to read
      {5, 0, {}},
  };
  // A file of four records, 4096 entries.
  const Ints full(4096, 7);
  // Each case reopens unit 13 and fills four records before tracing starts, so the trace holds
  // only the events of the call under test.
  for (const auto& c : cases) {
    i32 ier = 1;
    xislop(13, ier);
    ASSERT_EQ(ier, 0);
    xislw2(13, full.data(), full.data(), 1, 4096, ier);
    // The buffers hold at least one entry even when n is 0, so data() points at storage. The two
    // buffers differ so that both halves of the pair are written.
    Ints a(std::max<i64>(c.n, 1), 1), b(std::max<i64>(c.n, 1), 2);
    scratch_trace(true);
    xislw2(13, a.data(), b.data(), c.p, c.n, ier);
    EXPECT_EQ(ier, 0);
    EXPECT_EQ(scratch_events(), c.expect) << "p " << c.p << " n " << c.n;
    scratch_trace(false);
  }
}

TEST_F(Files, WritingOneEntryKeepsTheRestOfItsRecord) {
  i32 ier = 1;
  xdslop(14, 3, ier);
  Ints f(3000), s(3000);
  std::vector<double> v(3000);
  std::iota(f.begin(), f.end(), 1);
  std::iota(s.begin(), s.end(), -3000);
  std::iota(v.begin(), v.end(), 0.5);
  xdslw2(14, 3, f.data(), s.data(), v.data(), 1, 3000, ier);
  const i32 one = 77, two = 78;
  const double val = -1.0;
  // Entry 1500 is offset 476 of record 2. Rewriting it must keep the record's other 1023 entries,
  // which the read from 11 onwards checks.
  xdslw2(14, 3, &one, &two, &val, 1500, 1, ier);
  f[1499] = 77;
  s[1499] = 78;
  v[1499] = -1.0;
  Ints f2(2990), s2(2990);
  std::vector<double> v2(2990);
  xdslw1(14, 3, f2.data(), s2.data(), v2.data(), 11, 2990, ier);
  EXPECT_EQ(ier, 0);
  EXPECT_EQ(f2, Ints(f.begin() + 10, f.end()));
  EXPECT_EQ(s2, Ints(s.begin() + 10, s.end()));
  EXPECT_EQ(v2, std::vector<double>(v.begin() + 10, v.end()));
}

TEST_F(Files, EveryKindRoundTripsAStretch) {
  const i64 p = 700, n = 2500;
  Ints a(n), b(n), a2(n), b2(n);
  std::vector<double> d(n), d2(n);
  std::iota(a.begin(), a.end(), 5);
  std::iota(b.begin(), b.end(), -7);
  std::iota(d.begin(), d.end(), 0.25);
  i32 ier = 1;
  xislop(11, ier);
  xislw2(11, a.data(), b.data(), p, n, ier);
  xislw1(11, a2.data(), b2.data(), p, n, ier);
  EXPECT_EQ(ier, 0);
  EXPECT_EQ(a2, a);
  EXPECT_EQ(b2, b);
  // As the checks show, option 1 stores only the integer pair, option 2 only the doubles and
  // option 3 all three.
  for (i32 option : {1, 2, 3}) {
    xdslop(12, option, ier);
    ASSERT_EQ(ier, 0);
    std::fill(a2.begin(), a2.end(), 0);
    std::fill(b2.begin(), b2.end(), 0);
    std::fill(d2.begin(), d2.end(), 0.0);
    xdslw2(12, option, a.data(), b.data(), d.data(), p, n, ier);
    xdslw1(12, option, a2.data(), b2.data(), d2.data(), p, n, ier);
    EXPECT_EQ(ier, 0);
    if (option != 2) {
      EXPECT_EQ(a2, a) << option;
      EXPECT_EQ(b2, b) << option;
    }
    if (option != 1) {
      EXPECT_EQ(d2, d) << option;
    }
  }
  // The factor file addressed by (record, offset).
  xdslof(15, ier);
  // The factor file is addressed as record 2, offset 17. That is flat position 1024 + 17, as the
  // plain read that follows confirms.
  xdslw6(15, d.data(), 2, 17, n, ier);
  std::fill(d2.begin(), d2.end(), 0.0);
  xdslw1(15, 2, nullptr, nullptr, d2.data(), 1024 + 17, n, ier);
  EXPECT_EQ(d2, d);
  std::fill(d2.begin(), d2.end(), 0.0);
  xdslw5(15, d2.data(), 2, 17, n, ier);
  EXPECT_EQ(ier, 0);
  EXPECT_EQ(d2, d);
}

// Stretches of doubles longer than one system call moves, from a record's
// start or within one, to a record's end or within one, after a longer
// transfer of other words: read back as written, in one call and from the
// file's first word (the records before and the rest of the last record
// zeros).
TEST_F(Files, LongStretchesOfDoublesRoundTrip) {
  struct Case {
    i64 p, n;
  };
  // The cases start at a record's first entry (1, 1025) or inside a record (17, 3000). They end at
  // a record's end (40 * 1024 from 1) or inside one (+5, 70000).
  const Case cases[] = {{1, 40 * 1024}, {1, 40 * 1024 + 5}, {17, 33 * 1024}, {1025, 32 * 1024}, {3000, 70000}};
  std::vector<double> other(80 * 1024, -9.0);
  for (const Case& c : cases) {
    SCOPED_TRACE("p " + std::to_string(c.p) + " n " + std::to_string(c.n));
    i32 ier = 1;
    xdslop(12, 2, ier);
    ASSERT_EQ(ier, 0);
    xdslop(13, 2, ier);
    // Unit 13 first moves a longer stretch of other words, so the transfers on unit 12 follow a
    // larger one.
    xdslw2(13, 2, nullptr, nullptr, other.data(), 3, static_cast<i64>(other.size()), ier);
    xdslw1(13, 2, nullptr, nullptr, other.data(), 3, static_cast<i64>(other.size()), ier);
    std::vector<double> d(static_cast<std::size_t>(c.n));
    std::iota(d.begin(), d.end(), 0.5);
    xdslw2(12, 2, nullptr, nullptr, d.data(), c.p, c.n, ier);
    ASSERT_EQ(ier, 0);
    std::vector<double> back(d.size(), 0.0);
    xdslw1(12, 2, nullptr, nullptr, back.data(), c.p, c.n, ier);
    EXPECT_EQ(ier, 0);
    EXPECT_EQ(back, d);
    // The end is rounded up to the last record touched. For p 17 and n 33792, the last entry is
    // 33808, (33807 / 1024) * 1024 + 1024 gives 34816, and that is record 34.
    const i64 end = (c.p + c.n - 2) / 1024 * 1024 + 1024;
    // The read buffer starts at 1.0, so each zero in want must come from the file itself.
    std::vector<double> file(static_cast<std::size_t>(end), 1.0), want(file.size(), 0.0);
    std::copy(d.begin(), d.end(), want.begin() + (c.p - 1));
    xdslw1(12, 2, nullptr, nullptr, file.data(), 1, end, ier);
    EXPECT_EQ(ier, 0);
    EXPECT_EQ(file, want);
    // Closing every unit lets the next case start from empty files.
    scratch_close_all();
  }
}

TEST_F(Files, UnwrittenRecordsAndReadsPastTheEnd) {
  i32 ier = 1;
  xdslop(12, 2, ier);
  const double v = 3.0;
  xdslw2(12, 2, nullptr, nullptr, &v, 5000, 1, ier);  // record 5, never written before
  EXPECT_EQ(ier, 0);
  double back[2] = {0, 0};
  xdslw1(12, 2, nullptr, nullptr, back, 5000, 1, ier);
  EXPECT_EQ(ier, 0);
  EXPECT_EQ(back[0], 3.0);
  // Entries 5120 and 5121 span records 5 and 6, and record 6 was never written, so the read
  // returns -1.
  xdslw1(12, 2, nullptr, nullptr, back, 5120, 2, ier);  // record 6 does not exist
  EXPECT_EQ(ier, -1);
}

TEST_F(Files, PlacesMoveAcrossRecords) {
  struct Case {
    i64 r;
    i32 o;
    i64 d, r2;
    i32 o2;
  };
  // Offsets run from 1 to 1024. Record 3, offset 1000, plus 50 is flat position 3098, which is
  // record 4, offset 26. Record 1, offset 1, plus 5000 gives 5001, which is record 5, offset 905.
  // A move of 0 keeps offset 1024 instead of wrapping it.
  for (const Case c : {Case{3, 1000, 50, 4, 26}, Case{4, 26, -50, 3, 1000}, Case{2, 1, -1, 1, 1024},
                       Case{1, 1, 5000, 5, 905}, Case{5, 905, -5000, 1, 1}, Case{1, 1024, 0, 1, 1024}}) {
    i64 r = c.r;
    i32 o = c.o;
    xdslwn(r, o, c.d);
    EXPECT_EQ(r, c.r2) << c.r << "," << c.o << " " << c.d;
    EXPECT_EQ(o, c.o2) << c.r << "," << c.o << " " << c.d;
  }
}

TEST_F(Files, SequentialRecords) {
  i32 ier = 1;
  xdslos(11, ier);
  const Ints a = {1, 2, 3, 4};
  const std::vector<double> d = {0.5, 1.5};
  xislwr(11, 4, a.data(), ier);
  xislwr(11, 0, a.data(), ier);  // writes nothing
  xdslwr(11, 2, d.data(), ier);
  xdslrw(11, ier);
  Ints a2(4, 0);
  xislrd(11, 2, a2.data(), ier);  // fewer than the record holds: the rest is skipped
  EXPECT_EQ(ier, 0);
  // Reading fewer entries than the record holds still moves on to the next record.
  EXPECT_EQ(a2, (Ints{1, 2, 0, 0}));
  std::vector<double> d2(2, 0.0);
  xdslrd(11, 2, d2.data(), ier);  // the record after the first: n = 0 wrote none
  EXPECT_EQ(d2, d);
  xislrd(11, 1, a2.data(), ier);
  // Only two records exist, so a third read reaches the end of the file and gives -3.
  EXPECT_EQ(ier, -3);
  xdslrw(11, ier);
  xdslrd(11, 3, d2.data(), ier);  // more than the record holds
  EXPECT_EQ(ier, -2);
  // Writing after a rewind ends the file there.
  xdslrw(11, ier);
  xislwr(11, 4, a.data(), ier);
  xdslrw(11, ier);
  xislrd(11, 4, a2.data(), ier);
  xislrd(11, 4, a2.data(), ier);
  // The record written after the rewind is now the file's only one, so the second read gives -3.
  EXPECT_EQ(ier, -3);
}

TEST_F(Files, OpeningAgainReplacesTheFileAndClosingLeavesNothing) {
  i32 ier = 1;
  xdslop(12, 2, ier);
  const double v[3] = {1, 2, 3};
  xdslw2(12, 2, nullptr, nullptr, v, 1, 3, ier);
  xdslop(12, 2, ier);
  double back[3];
  xdslw1(12, 2, nullptr, nullptr, back, 1, 3, ier);
  // Reopening discarded the earlier file, so record 1 no longer exists.
  EXPECT_EQ(ier, -1);
  EXPECT_EQ(scratch_open_count(), 1);
  EXPECT_EQ(stray_files(), 0);
  xdslcl(12, 2, ier);
  EXPECT_EQ(ier, 0);
  EXPECT_FALSE(scratch_open(12));
  xdslcf(12, ier);  // closing a unit without a file is no error
  EXPECT_EQ(ier, 0);
}

TEST_F(Files, BadKindsOptionsAndUnits) {
  i32 ier = 0;
  // Option 4 is rejected, and the unit is left closed.
  xdslop(12, 4, ier);
  EXPECT_EQ(ier, -1);
  EXPECT_FALSE(scratch_open(12));
  xislop(-3, ier);
  EXPECT_EQ(ier, -1);
  xdslop(12, 1, ier);
  const i32 a = 1;
  // Unit 12 was opened with option 1, so a transfer with option 0 gives -1.
  xdslw2(12, 0, &a, &a, nullptr, 1, 1, ier);
  EXPECT_EQ(ier, -1);
  i32 x = 0;
  xislw1(13, &x, &x, 1, 1, ier);  // not open
  EXPECT_EQ(ier, -1);
  // The mapping shown: option 2 gives 4, options 1 and 9 give xislev(1), and option 3 gives
  // xislev(2).
  EXPECT_EQ(xdslru(2), 4);
  EXPECT_EQ(xdslru(1), xislev(1));
  EXPECT_EQ(xdslru(3), xislev(2));
  EXPECT_EQ(xdslru(9), xislev(1));
}

TEST_F(Files, FaultsGiveTheirCodes) {
  using Fn = void (*)(i32&);
  const i32 v4[4] = {1, 2, 3, 4};
  // The pointer is static so that the captureless lambdas below can use it and still convert to
  // the plain function pointer Fn.
  static const i32* vals = v4;
  struct Case {
    const char* what;
    FileOp op;
    int k;
    Fn fn;
    i32 code;
  };
  // Each case arms the k-th operation of that kind on unit 21 to fail. Open, close, rewind and
  // direct transfers report -1, and sequential transfers report -2.
  const std::vector<Case> cases = {
      {"pair open", FileOp::Open, 1, [](i32& e) { xislop(21, e); }, -1},
      {"kind open", FileOp::Open, 1, [](i32& e) { xdslop(21, 3, e); }, -1},
      {"factor open", FileOp::Open, 1, [](i32& e) { xdslof(21, e); }, -1},
      {"sequential open", FileOp::Open, 1, [](i32& e) { xdslos(21, e); }, -1},
      {"close", FileOp::Close, 1, [](i32& e) { xislcl(21, e); }, -1},
      {"rewind", FileOp::Rewind, 1, [](i32& e) { xdslrw(21, e); }, -1},
      {"second record written", FileOp::Write, 2,
       [](i32& e) {
         std::vector<i32> a(2048, 1);
         // 2048 entries fill two records, so the second write fails.
         xislw2(21, a.data(), a.data(), 1, 2048, e);
       },
       -1},
      {"direct read", FileOp::Read, 1,
       [](i32& e) {
         i32 a[4];
         xislw2(21, vals, vals, 1, 4, e);
         xislw1(21, a, a, 1, 4, e);
       },
       -1},
      {"sequential write", FileOp::Write, 1, [](i32& e) { xislwr(21, 4, vals, e); }, -2},
      {"sequential read", FileOp::Read, 1,
       [](i32& e) {
         i32 a[4];
         xislwr(21, 4, vals, e);
         xdslrw(21, e);
         xislrd(21, 4, a, e);
       },
       -2},
  };
  for (const auto& c : cases) {
    i32 ier = 0;
    // Open cases must meet the fault at the open itself, so only the other cases open the unit
    // first.
    if (c.op != FileOp::Open) {
      xdslos(21, ier);
      ASSERT_EQ(ier, 0);
    }
    scratch_fail(21, c.op, c.k);
    // ier is reset because xdslos set it.
    ier = 0;
    c.fn(ier);
    EXPECT_EQ(ier, c.code) << c.what;
    // Closing every unit clears the armed fault's unit before the next case.
    scratch_close_all();
  }
}

TEST_F(Files, PartlyWrittenRecordsKeepTheirOtherEntries) {
  i32 ier = 1;
  xdslop(12, 1, ier);
  Ints a(1500, 5);
  // 1500 entries fill record 1 and cover entries 1025 to 1500 of record 2.
  xdslw2(12, 1, a.data(), a.data(), nullptr, 1, 1500, ier);
  // Record 2 exists: a read that fails there fails the write.
  scratch_fail(12, FileOp::Read, 1);
  const i32 one = 9;
  // Entry 1030 is in record 2, which exists, so the write must read that record first, and the
  // armed read fault fails it.
  xdslw2(12, 1, &one, &one, nullptr, 1030, 1, ier);
  EXPECT_EQ(ier, -1);
  // Record 3 does not exist yet: its other slots start as zeros.
  xdslw2(12, 1, &one, &one, nullptr, 2051, 1, ier);
  EXPECT_EQ(ier, 0);
  Ints b(4), c(4);
  xdslw1(12, 1, b.data(), c.data(), nullptr, 2049, 4, ier);
  // Entry 2051 is offset 3 of record 3, so the read from 2049 finds 9 third among zeros.
  EXPECT_EQ(b, (Ints{0, 0, 9, 0}));
  xdslw1(12, 1, b.data(), c.data(), nullptr, 1499, 4, ier);
  // Entries 1499 and 1500 hold the written 5s. Entries 1501 and 1502 of record 2 were never
  // written and read as 0.
  EXPECT_EQ(b, (Ints{5, 5, 0, 0}));
}

}  // namespace
}  // namespace zephsol::sparse
