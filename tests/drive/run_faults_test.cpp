// Whole runs of the program under what the world does to a run: a second
// run in the same directory (one its user cannot read too), a reader of the
// progress file while the run goes on, signals while it works, files that
// cannot be written, outputs on devices, pipes and through links. Each
// checks the exit status, what the console, the listing, the error log and
// the progress file say, and that no work file is left.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/deck.h"
#include "common/devices.h"
#include "common/scratch.h"

namespace zephsol::test {
namespace {

namespace fs = std::filesystem;
using Files = std::vector<std::string>;

using testing::read_file;

std::string example_deck(const std::string& name) {
  return read_file(fs::path(ZEPH_TEST_SOURCE_DIR) / ".." / "examples" / name / (name + ".dat"));
}

std::string demo_deck() { return read_file(fs::path(ZEPH_TEST_SOURCE_DIR) / ".." / "examples" / "demo.dat"); }

const std::string kErrorEnd = "      -8,       0";

// A stopped run ends in milliseconds; one left waiting never does.
constexpr std::chrono::seconds kPromptly{10};

// The abort lines of a signal, as the console shows them.
std::string abort_lines(const std::string& signal) {
  return "          ***** SYSTEM ABORT *****\n                SIGNAL : " + signal +
         std::string(40 - signal.size(), ' ') + "\n";
}

// The run's solver list with the file of one key renamed.
void name_in_list(const DeckRun& run, const std::string& key, const std::string& name) {
  std::string list = read_file(run.dir() / "SOLV.LST");
  const std::string line = " " + key + " ";
  const auto at = list.find(line);
  ASSERT_NE(at, std::string::npos) << key;
  list.replace(at, list.find('\n', at) - at, line + name);
  std::ofstream(run.dir() / "SOLV.LST", std::ios::binary) << list;
}

bool has_work_file(const DeckRun& run) {
  const Files f = run.files();
  return std::any_of(f.begin(), f.end(), [](const std::string& n) { return n.rfind("WORK", 0) == 0; });
}

// The steps the console reported done: the cumulative step of its last
// progress line ("総ステップ k / total", in Shift-JIS or, on a UTF-8
// console, in UTF-8), 0 when none.
int steps_reported(const std::string& console) {
  int steps = 0;
  std::size_t last = 0;
  for (const std::string total : {"\x91\x8d\x83X\x83""e\x83""b\x83v",
                                   "\xE7\xB7\x8F\xE3\x82\xB9\xE3\x83\x86\xE3\x83\x83\xE3\x83\x97"}) {
    const auto at = console.rfind(total);
    if (at == std::string::npos || at < last) continue;
    last = at;
    steps = std::stoi(console.substr(at + total.size(), 4));
  }
  return steps;
}

// Tables of accumulated displacements in a listing ("変　　位").
int displacement_tables(const std::vector<std::string>& listing) {
  return count_lines(listing, "\x95\xcf\x81\x40\x81\x40\x88\xca");
}

// The names of the files in the run's directory, each with its size.
std::vector<std::pair<std::string, std::uintmax_t>> sized_files(const DeckRun& run) {
  std::vector<std::pair<std::string, std::uintmax_t>> out;
  for (const std::string& name : run.files()) {
    std::error_code ec;
    const std::uintmax_t size = fs::is_regular_file(run.dir() / name) ? fs::file_size(run.dir() / name, ec) : 0;
    out.emplace_back(name, size);
  }
  return out;
}

// A second run in a directory where a run is going on stops at once with a
// line on the console and touches nothing: the first run is held in its
// input phase, waiting for the rest of its deck (a pipe), and still waits
// when the second has ended; given the rest, it goes on undisturbed to its
// normal end with every step of its own. So too in a directory that its
// user may write and enter but not read (mode 0333): as root both runs
// then take the ordinary user 65534, whom the mode binds.
TEST(RunFaults, ASecondRunInTheSameDirectoryStopsAtOnce) {
  const auto unreadable = fs::perms::owner_write | fs::perms::owner_exec | fs::perms::group_write |
                          fs::perms::group_exec | fs::perms::others_write | fs::perms::others_exec;
  const auto readable = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read;
  const std::string deck = example_deck("footing");
  const std::size_t half = deck.find("BEGIN BULK");
  for (const bool ordinary : {false, true}) {
    SCOPED_TRACE(ordinary ? "a directory of mode 0333, the ordinary user" : "the test's directory and user");
    const OrdinaryUser user;
    const OrdinaryUser* as = ordinary ? &user : nullptr;
    DeckRun run(deck, {.memo = 16, .solvlst = {}});
    DeckPipe pipe(run);
    const fs::perms mode = ordinary ? unreadable : fs::status(run.dir()).permissions();
    if (ordinary)
      for (const char* name : {"SOLV.LST", kDeckFile}) fs::permissions(run.dir() / name, readable);
    fs::permissions(run.dir(), mode);
    // The directory's files, read with the right to read it for a moment.
    const auto files_now = [&] {
      fs::permissions(run.dir(), fs::perms::owner_all, fs::perm_options::add);
      const auto files = sized_files(run);
      fs::permissions(run.dir(), mode);
      return files;
    };
    Program first(run, as);
    ASSERT_TRUE(pipe.open_when_read(first)) << "status " << first.status();
    ASSERT_TRUE(pipe.write(deck.substr(0, half)));
    ASSERT_TRUE(pipe.read_and_waiting(first)) << "status " << first.status();
    const auto before = files_now();
    Program second(run, as);
    ASSERT_TRUE(second.ends()) << "the second run goes on";
    EXPECT_EQ(second.wait(), 1) << "status " << second.status();
    EXPECT_EQ(second.console().find("0*** ANOTHER RUN IS USING THE DIRECTORY \""), 0u) << second.console();
    EXPECT_EQ(files_now(), before);
    EXPECT_TRUE(first.running());
    ASSERT_TRUE(pipe.write(deck.substr(half)));
    pipe.close();
    EXPECT_EQ(first.wait(), 0) << first.console();
    fs::permissions(run.dir(), fs::perms::owner_all);
    EXPECT_EQ(run.lines(kProgressFile).front(), "      -1,       0");
    EXPECT_EQ(displacement_tables(run.listing()), 51);
    EXPECT_EQ(run.files(), (Files{"SOLV.LST", "run.cnv", "run.dat", "run.err", "run.lst", "run.neu", "run.sta"}));
  }
}

// A reader of the progress file always finds a whole record: a first line
// of two counts, and for a step its three lines after it. Read as fast as
// it can while the footing example runs its 51 steps.
TEST(RunFaults, TheProgressFileIsAlwaysAWholeRecord) {
  DeckRun run(example_deck("footing"), {.memo = 16, .solvlst = {}});
  Program child(run);
  const fs::path progress = run.dir() / kProgressFile;
  std::set<std::string> records;
  int reads = 0;
  while (child.running()) {
    if (!fs::exists(progress)) continue;
    const std::string text = read_file(progress);
    ++reads;
    ASSERT_FALSE(text.empty()) << "an empty progress file after " << records.size() << " records";
    ASSERT_EQ(text.back(), '\n') << text;
    ASSERT_EQ(text.find('\n'), 17u) << text;
    records.insert(text);
  }
  EXPECT_EQ(child.wait(), 0);
  EXPECT_GT(records.size(), 10u) << reads << " reads";
  EXPECT_FALSE(fs::exists(progress.string() + ".new"));
}

// A signal while the run works: the listing holds every step the console
// reported done and ends with the abort lines the console shows, and so
// does the error log; the progress file records the error end and no work
// file is left. A closed terminal, a closed pipe and a quit end the run as
// a termination does.
TEST(RunFaults, ASignalEndsTheRunWithEverythingRecorded) {
  const std::pair<int, std::string> signals[] = {
      {SIGTERM, "Termination"}, {SIGINT, "Interrupt"}, {SIGHUP, "Hangup"}, {SIGPIPE, "Broken Pipe"},
      {SIGQUIT, "Quit"}};
  for (const auto& [sig, name] : signals) {
    DeckRun run(example_deck("footing"), {.memo = 16, .solvlst = {}});
    Program child(run);
    // Some steps in, while the listing's text is still buffered; held
    // there, so that the signal comes while the run works.
    ASSERT_TRUE(child.await([&] { return steps_reported(child.console()) >= 5; })) << name << child.console();
    ASSERT_TRUE(child.stop()) << name << ": the run ended first";
    child.signal(sig);
    child.resume();
    EXPECT_EQ(child.wait(), 1) << name << ": status " << child.status();
    const std::string console = child.console();
    const std::string abort = abort_lines(name);
    ASSERT_GE(console.size(), abort.size()) << name;
    EXPECT_EQ(console.substr(console.size() - abort.size()), abort) << name;
    const std::string listing = run.text(kListingFile);
    ASSERT_GE(listing.size(), abort.size()) << name;
    EXPECT_EQ(listing.substr(listing.size() - abort.size()), abort) << name;
    const std::string errors = run.text(kErrorFile);
    ASSERT_GE(errors.size(), abort.size()) << name;
    EXPECT_EQ(errors.substr(errors.size() - abort.size()), abort) << name;
    EXPECT_GE(displacement_tables(run.listing()), steps_reported(console)) << name;
    EXPECT_GE(steps_reported(console), 5) << name;
    EXPECT_EQ(run.lines(kProgressFile).front(), kErrorEnd) << name;
    EXPECT_FALSE(has_work_file(run)) << name;
    EXPECT_FALSE(fs::exists(run.dir() / (std::string(kProgressFile) + ".new"))) << name;
  }
}

// A listing or an error log that cannot be written (a full device of the
// test's own): the console names the file and the reason, the other file of
// the two carries the message of the failed write (3993), the progress file
// records the error end with the reason, and no work file is left.
TEST(RunFaults, AFileThatCannotBeWrittenIsReportedWhereItCanBe) {
  struct Case {
    const char* key;
    int unit;
    const char* other;  // the file of the two that can be written
  };
  for (const Case c : {Case{"LIST", 6, kErrorFile}, Case{"ERRO", 999, kListingFile}}) {
    // A deck with an input error, whose message goes to both files.
    std::string deck = demo_deck();
    const std::string nu = "        NU           0.3";
    deck.replace(deck.find(nu), nu.size(), "        NU           0.5");
    DeckRun run(deck);
    if (!make_device_node(run.dir() / "full", kFullDevice)) GTEST_SKIP() << "only root makes a device node";
    name_in_list(run, c.key, "full");
    std::string console;
    EXPECT_EQ(run.run_program(&console), 1) << c.key;
    const std::string named = "0*** CANNOT WRITE FILE \"full\" ON UNIT ";
    EXPECT_NE(console.find(named), std::string::npos) << c.key << console;
    EXPECT_NE(run.text(c.other).find(" 3993"), std::string::npos) << c.key << run.text(c.other);
    const auto progress = run.lines(kProgressFile);
    ASSERT_GE(progress.size(), 3u) << c.key;
    EXPECT_EQ(progress[0], kErrorEnd) << c.key;
    EXPECT_EQ(progress[2], named.substr(1) + std::to_string(c.unit) + ": " + std::strerror(ENOSPC)) << c.key;
    EXPECT_TRUE(is_device_node(run.dir() / "full", kFullDevice)) << c.key;
    EXPECT_FALSE(has_work_file(run)) << c.key;
  }
}

// An output that is a device is written as it stands, never replaced, cut
// or removed: a null device of the test's own takes each output in turn,
// then all of them at once, and the run ends normally.
TEST(RunFaults, AnOutputOnADeviceIsWrittenAsItStands) {
  const std::vector<std::string> keys = {"LIST", "ERRO", "CONV", "POST", "STAT"};
  std::vector<std::vector<std::string>> cases;
  for (const std::string& key : keys) cases.push_back({key});
  cases.push_back(keys);
  for (const auto& on_device : cases) {
    DeckRun run(demo_deck());
    if (!make_device_node(run.dir() / "null", kNullDevice)) GTEST_SKIP() << "only root makes a device node";
    for (const std::string& key : on_device) name_in_list(run, key, "null");
    std::string console;
    EXPECT_EQ(run.run_program(&console), 0) << on_device[0] << console;
    EXPECT_TRUE(is_device_node(run.dir() / "null", kNullDevice)) << on_device[0];
    EXPECT_FALSE(fs::exists(run.dir() / "null.new")) << on_device[0];
    if (on_device.size() == 1 && on_device[0] != "STAT") {
      EXPECT_EQ(run.lines(kProgressFile).front(), "      -1,       0") << on_device[0];
    }
  }
}

// An output named to a pipe, made in the run's directory.
const std::string kPipe = "out.pipe";

void name_to_pipe(const DeckRun& run, const std::string& key) {
  ASSERT_EQ(::mkfifo((run.dir() / kPipe).c_str(), 0600), 0);
  name_in_list(run, key, kPipe);
}

// What a reader opened on the pipe before the program started reads until
// the program has ended.
std::string read_until_the_end(const DeckRun& run, Program& program) {
  const int fd = ::open((run.dir() / kPipe).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  EXPECT_GE(fd, 0);
  std::string got;
  const auto drain = [&] {
    char buf[1 << 16];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) got.append(buf, static_cast<std::size_t>(n));
    return false;
  };
  program.await(drain);
  drain();
  ::close(fd);
  return got;
}

// An output on a pipe that has its reader takes the same bytes as the same
// output in a file, and the run ends as it does then.
TEST(RunFaults, AnOutputOnAPipeWithItsReaderTakesTheBytesOfAFile) {
  DeckRun in_files(demo_deck());
  ASSERT_EQ(in_files.run_program(), 0);
  for (const auto& [key, file] : {std::pair{"LIST", kListingFile}, {"POST", kResultFile}}) {
    DeckRun run(demo_deck());
    name_to_pipe(run, key);
    Program program(run);
    const std::string got = read_until_the_end(run, program);
    EXPECT_EQ(program.wait(), 0) << key;
    EXPECT_FALSE(got.empty()) << key;
    EXPECT_EQ(without_date_and_times(got), without_date_and_times(in_files.text(file))) << key;
    EXPECT_EQ(run.lines(kProgressFile).front(), "      -1,       0") << key;
    EXPECT_TRUE(fs::is_fifo(run.dir() / kPipe)) << key;
  }
}

// A stop signal while the run waits to open an output that is a pipe
// without a reader (one that failed to start) ends the run at once, as
// anywhere else: exit status 1, the abort lines naming the signal on the
// console and at the end of the listing and the error log where the run has
// opened them, the error end in the progress file, and no work file, .new
// file or lock file left; the pipe stays. After the deck the preface opens
// the listing, the error log and then an existing convergence log; the
// result file is opened at the first step's output, when the work files
// exist.
TEST(RunFaults, AStopSignalEndsARunThatWaitsToOpenAPipe) {
  struct Case {
    const char* key;
    int signal;
    std::string name;
    Files opened;  // the listing and error log open when the run waits
  };
  const Case cases[] = {
      {"LIST", SIGINT, "Interrupt", {}},
      {"ERRO", SIGTERM, "Termination", {kListingFile}},
      {"CONV", SIGQUIT, "Quit", {kErrorFile, kListingFile}},
      {"POST", SIGINT, "Interrupt", {kErrorFile, kListingFile}},
      {"POST", SIGHUP, "Hangup", {kErrorFile, kListingFile}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + ", " + c.name);
    DeckRun run(demo_deck());
    name_to_pipe(run, c.key);
    Program program(run);
    ASSERT_TRUE(program.await([&] { return program.sleeping_in(SYS_openat); })) << "status " << program.status();
    if (c.key == std::string("POST")) {
      EXPECT_TRUE(has_work_file(run));
    }
    program.signal(c.signal);
    if (!program.ends(kPromptly)) {
      ADD_FAILURE() << "the run still waits to open its pipe";
      continue;
    }
    EXPECT_EQ(program.wait(), 1) << "status " << program.status();
    const std::string abort = abort_lines(c.name);
    EXPECT_TRUE(program.console().ends_with(abort)) << program.console();
    for (const std::string& file : c.opened) EXPECT_TRUE(run.text(file).ends_with(abort)) << file;
    EXPECT_EQ(run.lines(kProgressFile).front(), kErrorEnd);
    Files left = {"SOLV.LST", kPipe, kDeckFile, kProgressFile};
    left.insert(left.end(), c.opened.begin(), c.opened.end());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(run.files(), left);
    EXPECT_TRUE(fs::is_fifo(run.dir() / kPipe));
  }
}

// A run that could not open its error log (in a missing directory) ends
// through its run end, which then waits to open the progress file, a pipe
// without a reader: a stop signal ends it there too, with the reason and
// the abort lines on the console and in the listing, and nothing left.
TEST(RunFaults, AStopSignalEndsARunEndThatWaitsForItsProgressPipe) {
  DeckRun run(demo_deck());
  name_in_list(run, "ERRO", "no/such/dir/file");
  name_to_pipe(run, "STAT");
  Program program(run);
  ASSERT_TRUE(program.await([&] { return program.sleeping_in(SYS_openat); })) << "status " << program.status();
  program.signal(SIGTERM);
  ASSERT_TRUE(program.ends(kPromptly)) << "the run still waits to open its pipe";
  EXPECT_EQ(program.wait(), 1) << "status " << program.status();
  const std::string cannot_open = "0*** CANNOT OPEN FILE \"no/such/dir/file\" ON UNIT 999";
  const std::string console = program.console();
  EXPECT_NE(console.find(cannot_open), std::string::npos) << console;
  EXPECT_TRUE(console.ends_with(abort_lines("Termination"))) << console;
  const std::string listing = run.text(kListingFile);
  EXPECT_NE(listing.find(cannot_open), std::string::npos) << listing;
  EXPECT_TRUE(listing.ends_with(abort_lines("Termination"))) << listing;
  EXPECT_EQ(run.files(), (Files{"SOLV.LST", kPipe, kDeckFile, kListingFile}));
  EXPECT_TRUE(fs::is_fifo(run.dir() / kPipe));
}

// A progress file named through a symbolic link (to a file not there yet):
// each update replaces the file the link names, and the link stays.
TEST(RunFaults, AProgressFileNamedThroughALinkKeepsTheLink) {
  DeckRun run(demo_deck());
  fs::create_symlink("real.sta", run.dir() / "link.sta");
  name_in_list(run, "STAT", "link.sta");
  EXPECT_EQ(run.run_program(), 0);
  EXPECT_TRUE(fs::is_symlink(run.dir() / "link.sta"));
  EXPECT_EQ(run.lines("real.sta").front(), "      -1,       0");
  EXPECT_EQ(run.files(), (Files{"SOLV.LST", "link.sta", "real.sta", "run.dat", "run.err", "run.lst", "run.neu"}));
}

}  // namespace
}  // namespace zephsol::test
