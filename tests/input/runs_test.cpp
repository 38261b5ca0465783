// Whole runs of the input phase through the real program on a scratch
// directory, for the faults a user's files can bring: links that loop, a
// missing directory, a deck without line ends, blank file names, a "MEMO"
// past the word space, a solver list that names one file for two purposes,
// an empty or cut old problem tape, a deck given through a named pipe, and
// an interrupt while the input phase waits for it. Each checks the exit
// status, the completion code in the progress file, the message and the
// files left behind.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "common/deck.h"
#include "common/devices.h"
#include "common/scratch.h"
#include "zephsol/exec/units.h"

namespace zephsol::test {
namespace {

namespace fs = std::filesystem;
using Files = std::vector<std::string>;

// The example deck, with a control card added after the identification card.
std::string example_deck(const std::string& control = "") {
  std::ifstream in(fs::path(ZEPH_TEST_SOURCE_DIR) / ".." / "examples" / "demo.dat");
  std::string deck;
  for (std::string line; std::getline(in, line);) {
    deck += line + "\n";
    if (!control.empty() && line.rfind("Quorvane", 0) == 0) deck += control + "\n";
  }
  return deck;
}

// The deck of a restart from that run: its control deck and, in the bulk
// data, nothing or the history given.
std::string restart_deck(const std::string& history = {}) {
  const std::string deck = example_deck("RESTART");
  return deck.substr(0, deck.find("BEGIN BULK")) + "BEGIN BULK\n" + history + "ENDDATA\n";
}

void write(const DeckRun& run, const std::string& name, const std::string& text) {
  std::ofstream(run.dir() / name, std::ios::binary) << text;
}

// A solver list of the usual names with some lines replaced or added.
std::string solver_list(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += l + "\n";
  return out + " END\n";
}

const std::string kErrorEnd = "      -8,       0";
const std::string kNormalEnd = "      -1,       0";

std::string first_line(const DeckRun& run, const std::string& name) {
  const auto lines = run.lines(name);
  return lines.empty() ? std::string() : lines.front();
}

TEST(InputRuns, FilesThatLinkToThemselvesCannotBeOpened) {
  {
    DeckRun run(example_deck());
    fs::remove(run.dir() / "SOLV.LST");
    fs::create_symlink("SOLV.LST", run.dir() / "SOLV.LST");
    std::string console;
    EXPECT_EQ(run.run_program(&console), 1);
    EXPECT_EQ(console, " Cannot open SOLV.LST file.\n");
    EXPECT_EQ(first_line(run, "STAT"), kErrorEnd);
    EXPECT_EQ(run.files(), (Files{"SOLV.LST", "STAT", kDeckFile}));
  }
  {
    DeckRun run(example_deck());
    fs::remove(run.dir() / kDeckFile);
    fs::create_symlink(kDeckFile, run.dir() / kDeckFile);
    std::string console;
    EXPECT_EQ(run.run_program(&console), 1);
    EXPECT_EQ(console, std::string(" Cannot open input deck file: ") + kDeckFile + "\n");
    EXPECT_EQ(first_line(run, kProgressFile), kErrorEnd);
    EXPECT_EQ(run.files(), (Files{"SOLV.LST", kDeckFile, kProgressFile}));
  }
}

TEST(InputRuns, AnOutputFileInAMissingDirectoryIsReportedAndNothingElseIsCreated) {
  struct Case {
    std::string key;
    Files left;  // besides SOLV.LST and the deck
    bool progress;
  };
  const Case cases[] = {
      {"LIST", {kProgressFile}, true},
      {"ERRO", {kListingFile, kProgressFile}, true},
      {"STAT", {kErrorFile, kListingFile}, false},
  };
  for (const Case& c : cases) {
    DeckRun run(example_deck());
    std::vector<std::string> lines = {" INPT run.dat", " LIST run.lst", " ERRO run.err", " STAT run.sta",
                                      " MEMO 4"};
    for (auto& l : lines)
      if (l.compare(1, 4, c.key) == 0) l = " " + c.key + " no/such/dir/file";
    write(run, "SOLV.LST", solver_list(lines));
    std::string console;
    EXPECT_EQ(run.run_program(&console), 1) << c.key;
    EXPECT_NE(console.find("0*** CANNOT OPEN FILE \"no/such/dir/file\""), std::string::npos) << console;
    Files expected = {"SOLV.LST", kDeckFile};
    expected.insert(expected.end(), c.left.begin(), c.left.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(run.files(), expected) << c.key;
    if (c.progress) {
      EXPECT_EQ(first_line(run, kProgressFile), kErrorEnd) << c.key;
    }
  }
}

// Every file of the directory: a regular file with its size and a hash of
// its bytes, a link with its target, another file with its type.
std::map<std::string, std::string> directory_state(const DeckRun& run) {
  std::map<std::string, std::string> state;
  for (const auto& e : fs::directory_iterator(run.dir())) {
    std::string& s = state[e.path().filename().string()];
    if (e.is_symlink()) {
      s = "a link to " + fs::read_symlink(e.path()).string();
    } else if (e.is_regular_file()) {
      const std::string bytes = zephsol::testing::read_file(e.path());
      s = std::to_string(bytes.size()) + " bytes, hash " + std::to_string(std::hash<std::string>{}(bytes));
    } else {
      s = "of type " + std::to_string(static_cast<int>(e.status().type()));
    }
  }
  return state;
}

// A solver list under which the run would destroy a file it reads, or write
// one file for two purposes, is refused before any file is opened: one
// console line naming both keys and the file, exit status 1, every file of
// the directory as it was and none added. The directory holds an old
// problem tape (the deck does not restart from it), the error log of an
// earlier run, and a hard and a symbolic link to the deck.
TEST(InputRuns, AListUnderWhichTheRunWouldDestroyAFileIsRefused) {
  struct Case {
    std::vector<std::string> lines;  // replacing the lines of their keys
    std::string console;
  };
  const Case cases[] = {
      {{" POST run.dat"}, " POST and INPT name one file: run.dat"},
      {{" STAT ./run.dat"}, " STAT and INPT name one file: ./run.dat"},
      {{" LIST hard.dat"}, " LIST and INPT name one file: hard.dat"},
      {{" ERRO link.dat"}, " ERRO and INPT name one file: link.dat"},
      {{" CONV ../DIR/run.dat"}, " CONV and INPT name one file: ../DIR/run.dat"},
      {{" LIST SOLV.LST"}, " LIST and SOLV.LST name one file: SOLV.LST"},
      {{" POST OPTP"}, " POST and OPTP name one file: OPTP"},
      {{" POST run.lst"}, " POST and LIST name one file: run.lst"},
      {{" STAT run.err"}, " STAT and ERRO name one file: run.err"},
      {{" LIST NPTP"}, " LIST and NPTP name one file: NPTP"},
      {{" STAT deck", " INPT deck.new"}, " INPT and deck.new name one file: deck.new"},
      {{" INPT WORK01"}, " INPT and WORK01 name one file: WORK01"},
  };
  for (const Case& given : cases) {
    DeckRun run(example_deck());
    // DIR: the directory, named through its parent.
    Case c = given;
    for (std::string* text : {&c.lines[0], &c.console})
      if (const auto at = text->find("DIR"); at != std::string::npos) text->replace(at, 3, run.dir().filename().string());
    std::vector<std::string> lines = {" INPT run.dat", " LIST run.lst", " POST run.neu", " STAT run.sta",
                                      " CONV run.cnv", " ERRO run.err", " MEMO 4"};
    for (const std::string& l : c.lines) {
      auto same_key = std::find_if(lines.begin(), lines.end(), [&](const std::string& o) { return o.compare(1, 4, l, 1, 4) == 0; });
      *same_key = l;
    }
    write(run, "SOLV.LST", solver_list(lines));
    write(run, "OPTP", "an old problem tape");
    write(run, kErrorFile, "an earlier run's error log\n");
    fs::create_hard_link(run.dir() / kDeckFile, run.dir() / "hard.dat");
    fs::create_symlink(kDeckFile, run.dir() / "link.dat");
    for (const char* name : {"deck.new", "WORK01"}) fs::copy_file(run.dir() / kDeckFile, run.dir() / name);
    const auto before = directory_state(run);
    std::string console;
    EXPECT_EQ(run.run_program(&console), 1) << c.lines[0];
    EXPECT_EQ(console, c.console + "\n");
    EXPECT_EQ(directory_state(run), before) << c.lines[0];
  }
}

// A new problem tape that is not a regular file (a null device of the
// test's own) cannot be positioned, copied and replaced as a tape is: it is
// refused at the start.
TEST(InputRuns, ANewTapeThatIsNotARegularFileIsRefused) {
  DeckRun run(example_deck("CHKPNT"));
  if (!make_device_node(run.dir() / "NPTP", kNullDevice)) GTEST_SKIP() << "only root makes a device node";
  const auto before = directory_state(run);
  std::string console;
  EXPECT_EQ(run.run_program(&console), 1);
  EXPECT_EQ(console, " NPTP is not a regular file: NPTP\n");
  EXPECT_EQ(directory_state(run), before);
  EXPECT_TRUE(is_device_node(run.dir() / "NPTP", kNullDevice));
}

TEST(InputRuns, ADeckWithoutLineEndsIsAClearEnd) {
  DeckRun run(example_deck());
  write(run, "SOLV.LST", solver_list({" INPT /dev/zero", " LIST run.lst", " ERRO run.err", " STAT run.sta",
                                      " MEMO 4"}));
  std::string console;
  EXPECT_EQ(run.run_program(&console), 1);
  EXPECT_EQ(console, "0*** NO LINE END IN FILE \"/dev/zero\" ON UNIT 5 WITHIN 1048576 CHARACTERS\n");
  EXPECT_TRUE(has_line(run.errors(), "0*** SYSTEM FATAL MESSAGE 3005,"));
  EXPECT_EQ(first_line(run, kProgressFile), kErrorEnd);
  EXPECT_EQ(run.files(), (Files{"SOLV.LST", kDeckFile, kErrorFile, kListingFile, kProgressFile}));
}

TEST(InputRuns, LongLinesAreCutToTheirColumns) {
  // A card of 100 000 columns is read as its first 80; a solver list line as
  // its first 263 (column 263 blank: the name is the 256 columns before).
  std::string deck = example_deck();
  deck.insert(deck.find("\n") + 1, "$" + std::string(100000, 'x') + "\n");
  DeckRun run(deck);
  write(run, "SOLV.LST", solver_list({" INPT run.dat", " LIST run.lst" + std::string(300, ' ') + "tail",
                                      " ERRO run.err", " STAT run.sta", " MEMO 4"}));
  EXPECT_EQ(run.run_program(), 0);
  EXPECT_EQ(first_line(run, kProgressFile), kNormalEnd);
  EXPECT_TRUE(has_line(run.listing(), "$" + std::string(79, 'x')));
  EXPECT_FALSE(has_line(run.listing(), std::string(80, 'x')));
}

TEST(InputRuns, ABlankFileNameIsTheKeyItself) {
  DeckRun run(example_deck());
  write(run, "SOLV.LST", solver_list({" INPT run.dat", " LIST", " STAT      ", " ERRO run.err", " MEMO 4"}));
  EXPECT_EQ(run.run_program(), 0);
  EXPECT_EQ(first_line(run, "STAT"), kNormalEnd);
  EXPECT_TRUE(has_line(run.lines("LIST"), "QUORVANE"));
  EXPECT_EQ(run.files(), (Files{"LIST", "POST", "SOLV.LST", "STAT", kDeckFile, kErrorFile}));
}

TEST(InputRuns, MemoPastTheWordSpaceNamesTheLargestAccepted) {
  DeckRun run(example_deck(), {.memo = 8192, .solvlst = {}});
  std::string console;
  EXPECT_EQ(run.run_program(&console), 1);
  EXPECT_EQ(console,
            " **** MEMO 8192 IS MORE THAN THE LARGEST ACCEPTED, 8191 MEGABYTES ****\n"
            " **** USER FATAL MESSAGE MEMORY ALLOCATION FAILED ****\n");
  EXPECT_EQ(first_line(run, kProgressFile), kErrorEnd);
  EXPECT_EQ(run.files(), (Files{"SOLV.LST", kDeckFile, kErrorFile, kListingFile, kProgressFile}));
}

// The new problem tape of a checkpointed run of the example deck.
std::string example_tape() {
  DeckRun run(example_deck("CHKPNT"));
  EXPECT_EQ(run.run_program(), 0);
  return run.text("NPTP");
}

TEST(InputRuns, AnEmptyOrCutOldTapeIsAUserMessage) {
  const std::string tape = example_tape();
  ASSERT_GT(tape.size(), 100u);
  const std::string message = "0*** USER FATAL MESSAGE  566, OLD PROBLEM TAPE IS EMPTY, CUT SHORT OR NOT A PROBLEM TAPE.";
  for (const std::size_t length : {std::size_t{0}, std::size_t{2}, std::size_t{100}, tape.size() - 4}) {
    DeckRun run(restart_deck());
    write(run, "OPTP", tape.substr(0, length));
    std::string console;
    EXPECT_EQ(run.run_program(&console), 1) << length;
    // A tape cut inside its last checkpoint names the one before.
    const std::string last = length == tape.size() - 4 ? "      ITS LAST COMPLETE CHECKPOINT IS THAT OF THE MODEL SET-UP: "
                                                         "RESTART     1 STARTS FROM IT.\n"
                                                       : "";
    EXPECT_EQ(console, message + "\n" + last) << length;
    EXPECT_TRUE(has_line(run.listing(), message)) << length;
    EXPECT_TRUE(has_line(run.errors(), message)) << length;
    EXPECT_FALSE(has_line(run.listing(), "PROGRAM LOGIC ERROR")) << length;
    EXPECT_EQ(first_line(run, kProgressFile), kErrorEnd) << length;
    EXPECT_EQ(run.files(), (Files{"OPTP", "SOLV.LST", kDeckFile, kErrorFile, kListingFile, kProgressFile}));
  }
  // The whole tape restarts after its interval and goes on with a second
  // interval (two steps) of the same gravity: the column carries twice its weight, the
  // vertical stress at the centre of the lower elements is 2 x 18 x 1.5.
  DeckRun run(restart_deck("HISTORY\nINTERVAL       1\n        BODY           1     1.0\nINTERVAL       2\n"
                           "        BODY           1     1.0\n"));
  write(run, "OPTP", tape);
  EXPECT_EQ(run.run_program(), 0);
  EXPECT_EQ(first_line(run, kProgressFile), kNormalEnd);
  EXPECT_TRUE(has_line(run.listing(), "      1 -  5    STRESS  -2.3143E+01 -5.4000E+01 -2.3143E+01"));
}

TEST(InputRuns, AnOldTapeThatLinksToItselfCannotBeOpened) {
  DeckRun run(restart_deck());
  fs::create_symlink("OPTP", run.dir() / "OPTP");
  std::string console;
  EXPECT_EQ(run.run_program(&console), 1);
  EXPECT_EQ(console, "0*** SYSTEM FATAL MESSAGE 530, COULD NOT OPEN FILE NAMED OPTP\n");
  EXPECT_EQ(first_line(run, kProgressFile), kErrorEnd);
}

TEST(InputRuns, ADecoderMessageNamesItsCard) {
  // A "DISP" member card with components reversed, followed by a good one.
  std::string deck = example_deck();
  deck.insert(deck.find("HISTORY"), "DISP\n" + card({"1"}) + "\n" + card({"", "1", "", "", "", "3", "2"}) + "\n" +
                                        card({"", "2", "", "", "", "1"}) + "\n");
  DeckRun run(deck);
  EXPECT_EQ(run.run_program(), 1);
  // The bulk data cards are counted from "BEGIN BULK": the faulty card is
  // the one after the set card that follows the example's own groups.
  const auto bulk = deck.find("BEGIN BULK\n") + 11;
  const auto at = deck.find(card({"", "1", "", "", "", "3", "2"}));
  const auto number = std::count(deck.begin() + static_cast<std::ptrdiff_t>(bulk),
                                 deck.begin() + static_cast<std::ptrdiff_t>(at), '\n') + 1;
  EXPECT_TRUE(has_line(run.errors(), "0*** USER FATAL MESSAGE    2027,  CARD NUMBER" +
                                         std::string(7 - std::to_string(number).size(), ' ') +
                                         std::to_string(number) + ",  DATA GROUP NAME- DISP"));
  EXPECT_EQ(first_line(run, kProgressFile), kErrorEnd);
  EXPECT_EQ(run.files(), (Files{"SOLV.LST", kDeckFile, kErrorFile, kListingFile, kProgressFile}));
}

TEST(InputRuns, AWideRangeOverTheExampleRunsAtOnce) {
  // "CONST" over nodes 1 to 99,999,999 of the nine-node example.
  std::string deck = example_deck();
  const auto from = deck.find("CONST\n") + 6;
  deck.replace(from, deck.find("BODY\n") - from, card({"", "1", "99999999", "", "", "1", "2"}) + "\n");
  DeckRun run(deck);
  Program program(run);
  EXPECT_EQ(program.wait(), 0);
  // Processor time, so that other work on the machine does not count.
  EXPECT_LT(program.processor_seconds(), 2.0);
  EXPECT_EQ(first_line(run, kProgressFile), kNormalEnd);
  EXPECT_EQ(run.files(), (Files{"SOLV.LST", kDeckFile, kErrorFile, kListingFile, kResultFile, kProgressFile}));
}

// A deck given through a named pipe is read to its end as the same deck in
// a file is: the program waits for the pipe's writer, takes the deck as it
// comes, a card cut between two writes included, and ends where the writer
// closes the pipe; every file of the run, its console and its exit status
// are those of the run from a file.
TEST(InputRuns, ADeckThatIsAPipeIsReadToItsEndAsTheSameFile) {
  struct Case {
    std::string what;
    std::string deck;
    std::size_t cut;  // where the second write begins; npos: one write
  };
  const std::string deck = example_deck();
  const Case cases[] = {
      {"the whole deck at once", deck, std::string::npos},
      {"a card cut between two writes", deck, deck.find("       5             1.0") + 12},
      {"an empty deck", "", std::string::npos},
  };
  for (const Case& c : cases) {
    DeckRun from_file(c.deck);
    std::string file_console;
    const int file_status = from_file.run_program(&file_console);

    DeckRun from_pipe(c.deck);
    DeckPipe pipe(from_pipe);
    Program program(from_pipe);
    ASSERT_TRUE(pipe.open_when_read(program)) << c.what << ": status " << program.status();
    const std::size_t cut = std::min(c.cut, c.deck.size());
    EXPECT_TRUE(pipe.write(std::string_view(c.deck).substr(0, cut))) << c.what;
    if (cut < c.deck.size()) {
      EXPECT_TRUE(pipe.read_and_waiting(program)) << c.what;
      EXPECT_TRUE(pipe.write(std::string_view(c.deck).substr(cut))) << c.what;
    }
    pipe.close();
    EXPECT_EQ(program.wait(), file_status) << c.what;
    EXPECT_EQ(program.console(), file_console) << c.what;
    EXPECT_EQ(from_pipe.files(), from_file.files()) << c.what;
    for (const std::string& name : from_file.files()) {
      if (name == kDeckFile) continue;
      EXPECT_EQ(without_date_and_times(from_pipe.text(name)), without_date_and_times(from_file.text(name)))
          << c.what << ": " << name;
    }
  }
}

// An interrupt while the input phase waits for the rest of its deck, a
// pipe fed up to the "CONNECTI" header, once the grouping of the bulk data
// has made its work files: the listing holds the echo of every card read and
// ends with the abort lines naming the signal, which are all the error log
// holds and what the console ends with; the progress file records the error
// end, and no work file is left.
TEST(InputRuns, AnInterruptInTheInputPhaseEndsInTheListedProgressFile) {
  const std::string deck = example_deck();
  const std::string fed = deck.substr(0, deck.find("CONNECTI\n") + 9);
  // The echo of the last card fed, the bulk data's card 18.
  const std::string last_echo = std::string(7, ' ') + "      18-    " + padded("CONNECTI", 80) + "\n";
  const std::pair<int, std::string> signals[] = {{SIGTERM, "Termination"}, {SIGINT, "Interrupt"}};
  for (const auto& [signal, name] : signals) {
    DeckRun run(deck);
    DeckPipe pipe(run);
    Program program(run);
    ASSERT_TRUE(pipe.open_when_read(program)) << name << ": status " << program.status();
    ASSERT_TRUE(pipe.write(fed)) << name;
    ASSERT_TRUE(pipe.read_and_waiting(program)) << name << ": status " << program.status();
    const Files before = run.files();
    EXPECT_TRUE(std::any_of(before.begin(), before.end(), [](const std::string& f) { return f.rfind("WORK", 0) == 0; }))
        << name;
    program.signal(signal);
    EXPECT_EQ(program.wait(), 1) << name << ": status " << program.status();
    const std::string abort = "          ***** SYSTEM ABORT *****\n                SIGNAL : " + padded(name, 40) + "\n";
    const std::string console = program.console();
    EXPECT_TRUE(console.ends_with(abort)) << name << console;
    const std::string listing = run.text(kListingFile);
    EXPECT_TRUE(listing.ends_with(last_echo + abort)) << name << listing;
    EXPECT_EQ(run.text(kErrorFile), abort) << name;
    const auto progress = run.lines(kProgressFile);
    ASSERT_EQ(progress.size(), 2u) << name;
    EXPECT_EQ(progress[0], kErrorEnd) << name;
    EXPECT_EQ(run.files(), (Files{"SOLV.LST", kDeckFile, kErrorFile, kListingFile, kProgressFile})) << name;
  }
}

// An interrupt while the program waits for the deck's pipe to be opened by
// its writer ends the run as anywhere else: the abort lines on the console,
// the error end in the progress file, nothing else made.
TEST(InputRuns, AnInterruptWhileTheDeckWaitsForItsWriterEndsTheRun) {
  DeckRun run(example_deck());
  DeckPipe pipe(run);
  Program program(run);
  ASSERT_TRUE(program.await([&] { return program.sleeping_in(SYS_openat); })) << "status " << program.status();
  program.signal(SIGINT);
  ASSERT_TRUE(program.ends()) << "the program still waits for its deck";
  EXPECT_EQ(program.wait(), 1) << "status " << program.status();
  EXPECT_TRUE(program.console().ends_with("          ***** SYSTEM ABORT *****\n                SIGNAL : " +
                                          padded("Interrupt", 40) + "\n"))
      << program.console();
  EXPECT_EQ(first_line(run, kProgressFile), kErrorEnd);
  EXPECT_EQ(run.files(), (Files{"SOLV.LST", kDeckFile, kProgressFile}));
}

}  // namespace
}  // namespace zephsol::test
