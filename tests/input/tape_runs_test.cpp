// Whole runs that restart from old problem tapes that cannot serve as they
// are: damaged in one word (a block number, a word count, a data-block name,
// a checkpoint header or counter, a prescribed freedom, a record of the
// assembly dictionary), cut inside their last checkpoint, or holding an
// analysis that is already complete. Each must end with its message,
// completion code -8, exit status 1 and no work file left; the checkpoints
// before the damage stay usable. A run killed while it writes its tape
// keeps what the tape held; one ended by a signal then leaves no copy of
// it either, and a tape named through a link keeps the link.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "common/deck.h"
#include "common/tape_file.h"

extern char** environ;

namespace zephsol::test {
namespace {

namespace fs = std::filesystem;
using Files = std::vector<std::string>;
using test::TapeItem;
using test::TapeSet;

// Four plane-strain quadrilaterals under gravity, their top pushed down in
// the first of three intervals.
std::string control(const std::string& cards) {
  return "Quorvane TAPE     RUN1\nTITLE     DAMAGED TAPES\n" + cards +
         "FIELD 3\nOUTPUT\nSET 1 = 1 THRU 9\nDISP = SET 1\nNOUTPUT\nSET 1 = ALL\nOTIM 1 = ALL\nBEGIN BULK\n";
}

const std::string kHistory =
    "HISTORY\n"
    "INTERVAL       1\n        BODY           1     0.5\n        DISP           1     1.0\n"
    "INTERVAL       2\n        BODY           1    0.25\n"
    "INTERVAL       3\n        BODY           1    0.25\n";

// A square of n x n plane-strain quadrilaterals of side 1 under gravity,
// held at its base and sides, its top pushed down in the first interval;
// its checkpoints fill several blocks of the tape.
constexpr int kSide = 8;

std::string field(const std::string& v) { return std::string(8 - v.size(), ' ') + v; }
std::string fields(std::initializer_list<std::string> f) {
  std::string out;
  for (const auto& v : f) out += field(v);
  return out + "\n";
}

std::string model() {
  const int row = kSide + 1;
  std::string m = "ELEMENT\n       1QPLAN4\n"
                  "MATERIAL\n       1       0\n        E         1.0E+4\n        NU           0.3\n"
                  "        GAMM        18.0\nNODE\n";
  for (int j = 0; j < row; ++j)
    for (int i = 0; i < row; ++i)
      m += fields({std::to_string(j * row + i + 1), "", std::to_string(i) + ".0", std::to_string(j) + ".0", "0.0"});
  m += "CONNECTI\n";
  for (int j = 0; j < kSide; ++j)
    for (int i = 0; i < kSide; ++i) {
      const int n = j * row + i + 1;
      m += fields({std::to_string(j * kSide + i + 1), "1", "", "1", std::to_string(n), std::to_string(n + 1),
                   std::to_string(n + row + 1), std::to_string(n + row)});
    }
  const std::string last = std::to_string(row * row), step = std::to_string(row);
  m += "CONST\n" + fields({"", "1", std::to_string(row), "1", "", "1", "2"}) +
       fields({"", std::to_string(row + 1), std::to_string(row * (row - 1) + 1), step, "", "1", "1"}) +
       fields({"", std::to_string(2 * row), last, step, "", "1", "1"});
  m += "BODY\n       1\n" + fields({"", "1", std::to_string(kSide * kSide), "1", "0.0", "-1.0", "0.0"});
  m += "DISP\n       1\n" + fields({"", std::to_string(row * (row - 1) + 1), last, "1", "", "2", "2", "-0.001"});
  return m;
}

// The deck of a restart: its control cards and, in the bulk data, nothing or
// the history given.
std::string restart_deck(const std::string& cards, const std::string& history = {}) {
  return control(cards) + history + "ENDDATA\n";
}

// The new problem tape of the whole run, with a checkpoint after every
// interval.
const std::string& clean_tape() {
  static const std::string tape = [] {
    DeckRun run(control("CHKPNT\n") + model() + kHistory + "ENDDATA\n");
    EXPECT_EQ(run.run_program(), 0);
    return run.text("NPTP");
  }();
  return tape;
}

std::int32_t word_at(const std::string& t, std::size_t at) {
  std::int32_t w;
  std::memcpy(&w, t.data() + at, 4);
  return w;
}
void set_word(std::string& t, std::size_t at, std::int32_t w) { std::memcpy(t.data() + at, &w, 4); }

// Byte offset of the first place where the words given follow each other.
std::size_t find_words(const std::string& t, std::initializer_list<std::int32_t> words) {
  std::string pattern(words.size() * 4, '\0');
  std::memcpy(pattern.data(), words.begin(), pattern.size());
  const std::size_t at = t.find(pattern);
  EXPECT_NE(at, std::string::npos) << "pattern not on the tape";
  return at == std::string::npos ? 0 : at;
}

constexpr std::int32_t kSetMark = 2147483647;
// Bytes of one record of the tape file (a block with its two length words).
std::size_t record_bytes(const std::string& t) { return static_cast<std::size_t>(word_at(t, 0)) + 8; }
// Offset of word k of the block of file record r (from 1).
std::size_t block_word(const std::string& t, std::size_t r, std::size_t k) {
  return (r - 1) * record_bytes(t) + 4 + 4 * k;
}
// The file record that holds byte `at`.
std::size_t record_of(const std::string& t, std::size_t at) { return at / record_bytes(t) + 1; }

const std::string kDamaged = "0*** USER FATAL MESSAGE  566, OLD PROBLEM TAPE IS EMPTY, CUT SHORT OR NOT A PROBLEM TAPE.";
const std::string kErrorEnd = "      -8,       0";

// Runs a restart deck on a tape and checks the error end: exit 1, the line
// expected on the listing and the error log, -8 in the progress file, no
// file but the run's own.
void expect_error_end(const std::string& deck, const std::string& tape, const std::string& line,
                      const std::string& next_line = {}) {
  DeckRun run(deck);
  std::ofstream(run.dir() / "OPTP", std::ios::binary) << tape;
  EXPECT_EQ(run.run_program(), 1);
  EXPECT_TRUE(has_line(run.listing(), line));
  EXPECT_TRUE(has_line(run.errors(), line));
  if (!next_line.empty()) {
    EXPECT_TRUE(has_line(run.errors(), next_line));
  }
  EXPECT_FALSE(has_line(run.listing(), "SYSTEM ABORT"));
  EXPECT_FALSE(has_line(run.listing(), "PROGRAM LOGIC ERROR"));
  const auto progress = run.lines(kProgressFile);
  EXPECT_EQ(progress.empty() ? "" : progress.front(), kErrorEnd);
  for (const auto& f : run.files())
    EXPECT_TRUE(f == "SOLV.LST" || f == kDeckFile || f == kListingFile || f == kErrorFile || f == kProgressFile ||
                f == "OPTP")
        << "left behind: " << f;
}

struct Damage {
  const char* what;
  std::function<void(std::string&)> apply;
  const char* restart;
  const char* next_line;  // the line after 566, "" for none
};

TEST(TapeRuns, ADamagedTapeEndsWithTheUserMessageOfADamagedTape) {
  const std::string& clean = clean_tape();
  ASSERT_GT(clean.size(), 1000u);
  const std::int32_t xvps = name_word("XVPS");
  const Damage cases[] = {
      {"a block number (the index of the block) out of step",
       [](std::string& t) { set_word(t, block_word(t, record_of(t, t.size() / 2), 0), 99999); }, "RESTART", ""},
      {"a segment's word count past its block",
       [](std::string& t) {
         const std::size_t hw2 = block_word(t, record_of(t, t.size() / 2), 2);
         set_word(t, hw2, word_at(t, hw2) | 0xFFFF);
       },
       "RESTART", ""},
      {"a data-block name no checkpoint saves (an identifier)",
       [](std::string& t) {
         set_word(t, find_words(t, {kSetMark, name_word("UG  ")}) + 4, name_word("CTRL"));
       },
       "RESTART", "      ITS LAST COMPLETE CHECKPOINT IS THAT OF THE MODEL SET-UP: RESTART     1 STARTS FROM IT."},
      {"a checkpoint's count of data-block sets below 0",
       [&](std::string& t) { set_word(t, find_words(t, {kSetMark, xvps, 2, 1}) + 16, -5); }, "RESTART",
       "      ITS LAST COMPLETE CHECKPOINT IS THAT OF INTERVAL     1: RESTART     2 STARTS FROM IT."},
      {"a checkpoint's step counters: interval 2 says 7",
       [&](std::string& t) {
         const std::size_t h = find_words(t, {kSetMark, xvps, 2, 1});
         // The record of the step counters follows the 8 header words and its
         // own two segment words.
         set_word(t, h + 32 + 8, 7);
       },
       "RESTART 3", "      ITS LAST COMPLETE CHECKPOINT IS THAT OF INTERVAL     1: RESTART     2 STARTS FROM IT."},
      {"a prescribed freedom past the last equation",
       [](std::string& t) {
         const std::size_t head = find_words(t, {name_word("BOUN"), 1, kSide + 1, 0});
         // The pairs [freedom, value] follow the five words of the head and
         // their record's two segment words.
         ASSERT_EQ(word_at(t, head + 24) & 0xFFFF, 2 * (kSide + 1));
         set_word(t, head + 28, 1000000);
       },
       "RESTART 1", ""},
      // The assembly dictionary's record of node 1 (first equation 1, two
      // DOFs; four connections of 8 DOFs; element 1) is read by the
      // stiffness assembly of the first step after the restart.
      {"a node's DOF count in the assembly dictionary",
       [](std::string& t) { set_word(t, find_words(t, {1026, 4, 8, 1, 1}), 1027); }, "RESTART 2", ""},
      {"the DOF total of a node's connections",
       [](std::string& t) { set_word(t, find_words(t, {1026, 4, 8, 1, 1}) + 8, 9); }, "RESTART 2", ""},
      {"a data block's header saying it holds data its set does not (a count)",
       [](std::string& t) { set_word(t, find_words(t, {kSetMark, name_word("TMPD"), 0, 0, 0, 0, 0, 0}) + 28, 17); },
       "RESTART 2", ""},
      {"a connection naming a node of no element of the node (an index)",
       [](std::string& t) { set_word(t, find_words(t, {1026, 4, 8, 1, 1}) + 28, (40 << 10) | 2); }, "RESTART 2", ""},
      // The total load of interval 1's checkpoint: strings of one term
      // (row, previous count x 65536 + count, the value), the second's count
      // past its segment.
      {"a count of terms in a string of a matrix column",
       [](std::string& t) {
         const std::size_t h = find_words(t, {kSetMark, name_word("PGM "), 1, 162});
         ASSERT_EQ(word_at(t, h + 4 * 15), 65537);
         set_word(t, h + 4 * 15, 0x10FFF);
       },
       "RESTART 2", ""},
      {"the row count in the header of the total load",
       [](std::string& t) { set_word(t, find_words(t, {kSetMark, name_word("PGM "), 1, 162}) + 12, 163); },
       "RESTART 2", ""},
      // The first element record of interval 1's integration-point states:
      // [element, type code, class, points, output points, 0].
      {"an element record's class outside 1-11",
       [](std::string& t) {
         const std::string set = t.substr(find_words(t, {kSetMark, name_word("EIV0")}), 8);
         const std::size_t h = t.find(set, find_words(t, {kSetMark, name_word("PGM "), 1, 162}));
         ASSERT_NE(h, std::string::npos);
         ASSERT_EQ(word_at(t, h + 4 * 10), 1);
         set_word(t, h + 4 * 12, 40);
       },
       "RESTART 2", ""},
      {"the column count in the header of the unbalanced force",
       [](std::string& t) { set_word(t, find_words(t, {kSetMark, name_word("QG  "), 1, 162}) + 8, 2); },
       "RESTART 2", ""},
      // The gravity load records of the elements: [element, 1, 7, 3, ...].
      {"an element number out of order in the load records",
       [](std::string& t) { set_word(t, find_words(t, {589831, 2, 1, 7, 3}) + 4, 1000000); }, "RESTART 2", ""},
      // A load set's head record: [FORC, set, kinds of load].
      {"the name of a load set's head",
       [](std::string& t) { set_word(t, find_words(t, {name_word("FORC"), 17, 2}), name_word("FORM")); }, "RESTART 2",
       ""},
      {"the kinds of load of a load set",
       [](std::string& t) { set_word(t, find_words(t, {name_word("FORC"), 17, 2}) + 8, 3); }, "RESTART 2", ""},
      // Words that a run could have written and that no range test tells
      // from the true ones: the check of their checkpoint finds them.
      {"the cumulative step count of interval 2's checkpoint moved by one",
       [&](std::string& t) {
         const std::size_t at = find_words(t, {kSetMark, xvps, 2, 1}) + 32 + 8 + 12;
         set_word(t, at, word_at(t, at) + 1);
       },
       "RESTART 3", "      ITS LAST COMPLETE CHECKPOINT IS THAT OF INTERVAL     1: RESTART     2 STARTS FROM IT."},
      {"the intervals set up in interval 2's checkpoint moved by one",
       [&](std::string& t) {
         const std::size_t at = find_words(t, {kSetMark, xvps, 2, 1}) + 32 + 8 + 16 + 8;
         ASSERT_EQ(word_at(t, at), 2);
         set_word(t, at, 3);
       },
       "RESTART 3", "      ITS LAST COMPLETE CHECKPOINT IS THAT OF INTERVAL     1: RESTART     2 STARTS FROM IT."},
      {"the largest column in the header of the displacements set to 0",
       [](std::string& t) {
         const std::size_t at = find_words(t, {kSetMark, name_word("UG  "), 1}) + 4 * 6;
         ASSERT_GT(word_at(t, at), 0);
         set_word(t, at, 0);
       },
       "RESTART 3", "      ITS LAST COMPLETE CHECKPOINT IS THAT OF THE MODEL SET-UP: RESTART     1 STARTS FROM IT."},
      {"a card of the bulk data set (a load figure)",
       [](std::string& t) {
         const std::size_t at = t.find("    -1.0");
         ASSERT_NE(at, std::string::npos);
         t[at + 6] = '5';
       },
       "RESTART 3", ""},
  };
  for (const Damage& d : cases) {
    SCOPED_TRACE(d.what);
    std::string tape = clean;
    d.apply(tape);
    expect_error_end(restart_deck(std::string(d.restart) + "\n", kHistory), tape, kDamaged, d.next_line);
  }
}

TEST(TapeRuns, ATapeCutInsideItsLastCheckpointNamesTheLastCompleteOne) {
  const std::string& clean = clean_tape();
  const std::size_t last = find_words(clean, {kSetMark, name_word("XVPS"), 3, 1});
  // A run killed while writing the checkpoint of interval 3 leaves the
  // blocks written whole: here those up to the one after the block where it
  // begins.
  const std::string cut = clean.substr(0, (record_of(clean, last) + 1) * record_bytes(clean));
  ASSERT_LT(cut.size(), clean.size());
  expect_error_end(restart_deck("RESTART\n"), cut, kDamaged,
                   "      ITS LAST COMPLETE CHECKPOINT IS THAT OF INTERVAL     2: RESTART     3 STARTS FROM IT.");
  // The restart the message names goes on from that checkpoint.
  DeckRun run(restart_deck("RESTART 3\n"));
  std::ofstream(run.dir() / "OPTP", std::ios::binary) << cut;
  EXPECT_EQ(run.run_program(), 0);
  EXPECT_EQ(run.lines(kProgressFile).at(0), "      -1,       0");
}

// The data-block set `name` of the checkpoint of interval k (0: the model
// set-up's) on a tape.
const TapeSet& block_set(const std::vector<TapeSet>& sets, const std::string& t, int k, const std::string& name) {
  int interval = -1;
  for (const TapeSet& set : sets) {
    if (set.empty() || set.front().at.size() != 8 || set.front().word(t, 0) != kSetMark) continue;
    const std::int32_t n = set.front().word(t, 1);
    if (n == name_word("XVPS")) interval = set.front().word(t, 2);
    if (n == name_word(name) && interval == k) return set;
  }
  ADD_FAILURE() << name << " of interval " << k << " not on the tape";
  return sets.front();
}

// The index of the first term of the first string of a column record of
// doubles (after the alignment word -1 when there is one).
std::size_t first_term(const std::string& t, const TapeItem& column) {
  std::size_t at = 0;
  while (column.word(t, at) == -1) ++at;
  return at + 2;
}

void set_double(std::string& t, const TapeItem& r, std::size_t k, double v) {
  std::int32_t w[2];
  std::memcpy(w, &v, sizeof v);
  set_tape_word(t, r, k, w[0]);
  set_tape_word(t, r, k + 1, w[1]);
}

// Damaged words that a tape without checks brings to a restart: the
// restart ends with 566 before any of them is used, writes nothing without
// bound (a file-size limit stops a run that would) and leaves no work file.
TEST(TapeRuns, ADamagedTapeWithoutChecksEndsBeforeTheDamageIsUsed) {
  const std::string kHistory4 = kHistory + "INTERVAL       4\n        BODY           1    0.25\n";
  struct Case {
    const char* what;
    std::function<void(std::string&, const std::vector<TapeSet>&)> apply;
    const char* restart;
  };
  const auto term = [](const char* block, int k, double v) {
    return [=](std::string& t, const std::vector<TapeSet>& sets) {
      const TapeSet& set = block_set(sets, t, k, block);
      ASSERT_GE(set.size(), 2u);
      set_double(t, set[1], first_term(t, set[1]), v);
    };
  };
  const Case cases[] = {
      {"a displacement of interval 3's checkpoint not a number", term("UG  ", 3, std::nan("")), "RESTART 4"},
      {"a displacement infinite", term("UG  ", 3, -INFINITY), "RESTART 4"},
      {"a displacement past REAL", term("UG  ", 3, 1.0e39), "RESTART 4"},
      {"an unbalanced force not a number", term("QG  ", 3, std::nan("")), "RESTART 4"},
      {"a total load past REAL", term("PGM ", 2, -1.0e300), "RESTART 3"},
      // An element's state record: [element, type code, class, points,
      // output point, inactive flag], then per point [point, flag word,
      // scalar, stresses, ...].
      {"a stress of an integration point not a number",
       [](std::string& t, const std::vector<TapeSet>& sets) {
         const TapeSet& set = block_set(sets, t, 2, "EIV0");
         ASSERT_GE(set.size(), 2u);
         ASSERT_EQ(set[1].word(t, 6), 1);
         set_tape_word(t, set[1], 9, 0x7FC00000);
       },
       "RESTART 3"},
      // EQIX record 2: [node, first equation x 1024 + DOF count] per node.
      {"the equations of node 3 in the equation index",
       [](std::string& t, const std::vector<TapeSet>& sets) {
         const TapeSet& set = block_set(sets, t, 0, "EQIX");
         ASSERT_EQ(set.size(), 3u);
         ASSERT_EQ(set[2].word(t, 5) & 255, 2);
         set_tape_word(t, set[2], 5, -1);
       },
       "RESTART 2"},
      {"the largest DOF count of a node in the equation index's header",
       [](std::string& t, const std::vector<TapeSet>& sets) {
         const TapeSet& set = block_set(sets, t, 0, "EQIX");
         ASSERT_EQ(set.front().word(t, 4), 2);
         set_tape_word(t, set.front(), 4, 3);
       },
       "RESTART 2"},
      {"a node's number in the equation index",
       [](std::string& t, const std::vector<TapeSet>& sets) {
         const TapeSet& set = block_set(sets, t, 0, "EQIX");
         ASSERT_EQ(set[2].word(t, 4), 3);
         set_tape_word(t, set[2], 4, 4);
       },
       "RESTART 2"},
      // ECT: [element, type, nodes, DOFs, lowest and highest first equation
      // of its nodes, the nodes' equation words].
      {"the highest first equation of an element's nodes",
       [](std::string& t, const std::vector<TapeSet>& sets) {
         const TapeSet& set = block_set(sets, t, 0, "ECT ");
         ASSERT_GE(set.size(), 3u);
         set_tape_word(t, set[2], 5, set[2].word(t, 5) - 2);
       },
       "RESTART 2"},
      // LDDT header word 4: the elements the load table serves.
      {"the element count of the load table",
       [](std::string& t, const std::vector<TapeSet>& sets) {
         const TapeSet& set = block_set(sets, t, 0, "LDDT");
         ASSERT_EQ(set.front().word(t, 5), kSide * kSide);
         set_tape_word(t, set.front(), 5, 740632951);
       },
       "RESTART 2"},
  };
  // A run that writes without bound meets this limit (its files stay small).
  rlimit saved{};
  ::getrlimit(RLIMIT_FSIZE, &saved);
  const rlimit limit{rlim_t{64} << 20, saved.rlim_max};
  ::setrlimit(RLIMIT_FSIZE, &limit);
  const std::string clean = without_checks(clean_tape());
  const std::vector<TapeSet> sets = tape_file_sets(clean);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string tape = clean;
    c.apply(tape, sets);
    expect_error_end(restart_deck(std::string(c.restart) + "\n", kHistory4), tape, kDamaged);
  }
  ::setrlimit(RLIMIT_FSIZE, &saved);
}

// The longest record that a header word of a tape without checks gives
// sizes a record area: at INT_MAX it asks more than the open core holds,
// and the run ends short of memory (message 3), not on an overflow.
TEST(TapeRuns, ALongestRecordPastTheOpenCoreEndsShortOfMemory) {
  const struct {
    const char* block;
    int interval;
    std::size_t header_word;  // from 1
    const char* restart;
  } cases[] = {
      {"LDDT", 0, 2, "RESTART 2"},  // longest element load record
      {"EPX ", 2, 2, "RESTART 3"},  // longest record of the element load totals
  };
  const std::string clean = without_checks(clean_tape());
  const std::vector<TapeSet> sets = tape_file_sets(clean);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.block) + " header word " + std::to_string(c.header_word));
    std::string tape = clean;
    const TapeSet& set = block_set(sets, tape, c.interval, c.block);
    ASSERT_GT(set.front().word(tape, 1 + c.header_word), 0);
    set_tape_word(tape, set.front(), 1 + c.header_word, INT32_MAX);
    expect_error_end(restart_deck(std::string(c.restart) + "\n", kHistory), tape,
                     "0*** SYSTEM FATAL MESSAGE    3,");
  }
}

// A tape whose sets carry no check, as the program wrote them before it
// checked them, restarts to the same results as the tape with the checks.
TEST(TapeRuns, ATapeWithoutChecksRestartsAsBefore) {
  const std::string unchecked = without_checks(clean_tape());
  ASSERT_NE(unchecked, clean_tape());
  std::string results[2];
  for (int k = 0; k < 2; ++k) {
    DeckRun run(restart_deck("RESTART 3\nCHKPNT\n", kHistory));
    std::ofstream(run.dir() / "OPTP", std::ios::binary) << (k == 0 ? clean_tape() : unchecked);
    EXPECT_EQ(run.run_program(), 0) << k;
    results[k] = run.text(kResultFile);
    // The new tape carries the checks again.
    EXPECT_NE(without_checks(run.text("NPTP")), run.text("NPTP")) << k;
  }
  EXPECT_FALSE(results[0].empty());
  EXPECT_EQ(results[0], results[1]);
}

TEST(TapeRuns, RestartingACompleteAnalysisSaysSo) {
  const std::string complete =
      "0*** USER FATAL MESSAGE  567, THE ANALYSIS ON THE OLD PROBLEM TAPE IS COMPLETE: IT HOLDS      3 INTERVALS.";
  for (const char* card : {"RESTART", "RESTART 4"}) {
    SCOPED_TRACE(card);
    expect_error_end(restart_deck(std::string(card) + "\n"), clean_tape(), complete);
  }
}

// Size of a file of the run's directory, -1 when there is none.
long long size_of(const fs::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 ? st.st_size : -1;
}

// Runs the program on the directory with a library preloaded that sends it
// the signal right after the nth cut (ftruncate) of the file `name`, and
// records the file's size before that cut in `name`.size. The program's
// wait status.
int signal_after_cut(const std::string& name, int nth, int signal) {
  const std::string program = std::string(ZEPH_BINARY_DIR) + "/zephsol/zephsol";
  std::vector<std::string> env;
  bool asan_options = false;
  for (char** e = environ; *e != nullptr; ++e) {
    env.emplace_back(*e);
    // A sanitized program accepts a library loaded before its sanitizer.
    if (env.back().rfind("ASAN_OPTIONS=", 0) == 0) {
      env.back() += ":verify_asan_link_order=0";
      asan_options = true;
    }
  }
  if (!asan_options) env.emplace_back("ASAN_OPTIONS=verify_asan_link_order=0");
  env.emplace_back(std::string("LD_PRELOAD=") + ZEPH_KILL_AFTER_TRUNCATE_LIBRARY);
  env.emplace_back("ZEPH_KILL_AFTER_TRUNCATE=" + name + " " + std::to_string(nth) + " " + std::to_string(signal));
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
  pid_t pid = 0;
  if (::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, envp.data()) != 0) return -1;
  int status = 0;
  ::waitpid(pid, &status, 0);
  return status;
}

// The same with SIGKILL, as a user's kill at that instant; false when the
// run ended first.
bool kill_after_cut(const std::string& name, int nth) {
  const int status = signal_after_cut(name, nth, SIGKILL);
  return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

// A step-loop checkpoint of mode "LAST" is written over the one before in
// a copy of the tape (NPTP.NEW) that replaces the tape once the checkpoint
// is whole: the copy is cut back to where the checkpoint before began, and
// the new one written after it. A kill right after that cut, at each
// checkpoint written so, leaves the tape with the checkpoint before: a
// restart from it runs the intervals after it to a normal end. The copy
// the kill left goes with the next run there that writes a tape.
TEST(TapeRuns, AKillWhileTheLastCheckpointIsRewrittenLeavesTheOneBefore) {
  const std::string deck = control("CHKPNT LAST\n") + model() + kHistory + "ENDDATA\n";
  int kills = 0;
  for (int nth = 1; nth <= 10; ++nth) {
    std::string tape;
    {
      DeckRun run(deck);
      if (!kill_after_cut("NPTP.NEW", nth)) break;
      ++kills;
      EXPECT_TRUE(fs::exists(run.dir() / "NPTP.NEW")) << "cut " << nth;
      tape = run.text("NPTP");
      std::ofstream(run.dir() / kDeckFile, std::ios::binary) << control("CHKPNT\n") + model() + kHistory + "ENDDATA\n";
      EXPECT_EQ(run.run_program(), 0) << "cut " << nth;
      EXPECT_FALSE(fs::exists(run.dir() / "NPTP.NEW")) << "cut " << nth;
    }
    // The restart goes on after the interval checkpointed before: the one
    // whose checkpoint the kill stopped is the first it runs.
    DeckRun restart(restart_deck("RESTART\n", kHistory));
    std::ofstream(restart.dir() / "OPTP", std::ios::binary) << tape;
    std::string console;
    EXPECT_EQ(restart.run_program(&console), 0) << "cut " << nth;
    const auto first = console.find("INTERVAL");
    ASSERT_NE(first, std::string::npos) << "cut " << nth << console;
    EXPECT_EQ(console.substr(first, 19), "INTERVAL    " + std::to_string(nth + 1) + ", STEP") << "cut " << nth;
    EXPECT_FALSE(has_line(restart.errors(), "566")) << "cut " << nth;
    EXPECT_EQ(restart.lines(kProgressFile).at(0), "      -1,       0") << "cut " << nth;
  }
  // Intervals 2 and 3 are checkpointed over the one before.
  EXPECT_EQ(kills, 2);
}

// A signal that ends the run while a step-loop checkpoint of mode "LAST"
// is written over the one before (in the copy beside the tape, right after
// its first cut): the run ends as the signal's handler ends it, the copy
// goes with it, and the tape left holds the checkpoint before: a restart
// from it runs the intervals after it, from the second, to a normal end.
TEST(TapeRuns, ASignalWhileTheLastCheckpointIsRewrittenLeavesNoCopy) {
  const std::string deck = control("CHKPNT LAST\n") + model() + kHistory + "ENDDATA\n";
  const std::pair<int, std::string> signals[] = {
      {SIGTERM, "Termination"}, {SIGINT, "Interrupt"}, {SIGHUP, "Hangup"}, {SIGQUIT, "Quit"}};
  for (const auto& [signal, name] : signals) {
    SCOPED_TRACE(name);
    std::string tape;
    {
      DeckRun run(deck);
      const int status = signal_after_cut("NPTP.NEW", 1, signal);
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
      // The signal's end, not another that also ends with status 1.
      const std::string abort =
          "          ***** SYSTEM ABORT *****\n                SIGNAL : " + name + std::string(40 - name.size(), ' ') + "\n";
      EXPECT_TRUE(run.text(kListingFile).ends_with(abort));
      EXPECT_EQ(run.text(kErrorFile), abort);
      EXPECT_TRUE(fs::exists(run.dir() / "NPTP.NEW.size"));
      EXPECT_FALSE(fs::exists(run.dir() / "NPTP.NEW"));
      EXPECT_EQ(run.lines(kProgressFile).at(0), "      -8,       0");
      tape = run.text("NPTP");
    }
    DeckRun restart(restart_deck("RESTART\n", kHistory));
    std::ofstream(restart.dir() / "OPTP", std::ios::binary) << tape;
    std::string console;
    EXPECT_EQ(restart.run_program(&console), 0);
    const auto first = console.find("INTERVAL");
    ASSERT_NE(first, std::string::npos) << console;
    EXPECT_EQ(console.substr(first, 19), "INTERVAL    2, STEP");
    EXPECT_EQ(restart.lines(kProgressFile).at(0), "      -1,       0");
  }
}

// A new problem tape named through a symbolic link: the checkpoints of mode
// "LAST" are written over one another in the file the link names, and the
// link stays. That file holds the whole analysis: a restart after its last
// checkpoint reads it to its end and finds the analysis complete.
TEST(TapeRuns, ATapeNamedThroughALinkKeepsTheLink) {
  std::string tape;
  {
    DeckRun run(control("CHKPNT LAST\n") + model() + kHistory + "ENDDATA\n");
    fs::create_symlink("tape.real", run.dir() / "NPTP");
    EXPECT_EQ(run.run_program(), 0);
    EXPECT_TRUE(fs::is_symlink(run.dir() / "NPTP"));
    EXPECT_FALSE(fs::exists(run.dir() / "tape.real.NEW"));
    tape = run.text("tape.real");
  }
  expect_error_end(restart_deck("RESTART\n"), tape,
                   "0*** USER FATAL MESSAGE  567, THE ANALYSIS ON THE OLD PROBLEM TAPE IS COMPLETE: IT HOLDS      3 "
                   "INTERVALS.");
}

// The checkpoint that the line after 566 names as the one to restart from,
// 0 when it names none.
int restart_named(const std::vector<std::string>& errors) {
  for (const std::string& line : errors)
    if (const auto at = line.find(": RESTART"); at != std::string::npos && line.find("STARTS FROM IT.") != std::string::npos)
      return std::stoi(line.substr(at + 9));
  return 0;
}

// Every append of a checkpoint writes the tape's last block again, in
// place, and cuts the file after it. A kill right after any cut must leave
// every byte written before it. A plain restart from the tape left then
// ends normally or on 566 (534 for a tape cut before its first set), and
// the restart that 566 names, if any, ends normally: a tape cut inside the
// model set-up names none.
TEST(TapeRuns, AKillRightAfterTheTapeIsCutLosesNothingWritten) {
  const std::string deck = control("CHKPNT\n") + model() + kHistory + "ENDDATA\n";
  int kills = 0;
  for (int nth = 1; nth <= 40; ++nth) {
    DeckRun run(deck);
    if (!kill_after_cut("NPTP", nth)) break;
    ++kills;
    long long before = -1;
    std::ifstream(run.dir() / "NPTP.size") >> before;
    ASSERT_GE(before, 0) << "cut " << nth;
    EXPECT_GE(size_of(run.dir() / "NPTP"), before) << "cut " << nth;
    const std::string tape = run.text("NPTP");
    DeckRun restart(restart_deck("RESTART\n", kHistory));
    std::ofstream(restart.dir() / "OPTP", std::ios::binary) << tape;
    if (restart.run_program() == 0) continue;
    // A tape cut before its first set ends the reading of the old bulk data.
    EXPECT_TRUE(has_line(restart.errors(), kDamaged) ||
                has_line(restart.listing(), "0*** SYSTEM FATAL MESSAGE 534, ENCOUNTERED EOF/EOR WHILE READING FILE OPTP"))
        << "cut " << nth;
    const int from = restart_named(restart.errors());
    if (from == 0) continue;
    DeckRun again(restart_deck("RESTART " + std::to_string(from) + "\n", kHistory));
    std::ofstream(again.dir() / "OPTP", std::ios::binary) << tape;
    EXPECT_EQ(again.run_program(), 0) << "cut " << nth << ", RESTART " << from;
  }
  EXPECT_GT(kills, 1);
}

}  // namespace
}  // namespace zephsol::test
