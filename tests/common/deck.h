// Test support shared by the model, solve, iteration and output tests: a
// deck given as text, run as a user runs it.
//
// DeckRun writes "SOLV.LST" and the deck into a new scratch directory and
// makes it the working directory for its lifetime. Then either
//   - input() runs the real input phase (XINPT) in this process, from fresh
//     records of every subsystem, so that the test goes on by calling the
//     modules it checks (GP1, TA2, TA1, ...) and reading the data blocks they
//     wrote; a fatal deck or module ends the process, so fatal paths go
//     inside EXPECT_EXIT (the child shares the directory, the parent reads
//     the files it left); or
//   - run_program() runs the solver program itself in a child process on
//     the directory and returns its exit status, for whole runs checked
//     through the listing, error log, progress file and left-over files.
//
// A deck is the whole input: identification card, control cards, case
// control, "BEGIN BULK", bulk data, "ENDDATA". bulk_deck() wraps bulk data
// cards in the smallest control deck that the input phase accepts. Cards in
// fixed fields of eight columns are written with card().
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "zephsol/exec/words.h"

namespace zephsol::test {

// The file names the solver list gives the run's files.
inline constexpr const char* kDeckFile = "run.dat";
inline constexpr const char* kListingFile = "run.lst";
inline constexpr const char* kErrorFile = "run.err";
inline constexpr const char* kProgressFile = "run.sta";
inline constexpr const char* kConvergenceFile = "run.cnv";
inline constexpr const char* kResultFile = "run.neu";

struct DeckOptions {
  word memo = 4;                      // open core, megabytes (solver list "MEMO")
  std::vector<std::string> solvlst;   // further solver-list lines (" MMEM 8", ...)
};

// A card of fixed fields: each text left-justified in its 8 columns.
std::string card(std::initializer_list<std::string_view> fields);

// A whole deck around bulk data cards: the identification card, "FIELD 3",
// the case control lines given (none by default), "BEGIN BULK", the cards
// and "ENDDATA" (added when the cards do not end with it).
std::string bulk_deck(std::string_view bulk, std::string_view case_control = {});

// The deck with a construction history of one interval of one step put
// before its "ENDDATA" card: "HISTORY", "INTERVAL 1" and the reference cards
// given ("        BODY           1     1.0", ...).
std::string with_history(std::string deck, std::string_view references = {});

class DeckRun {
 public:
  explicit DeckRun(std::string_view deck, DeckOptions options = {});
  ~DeckRun();
  DeckRun(const DeckRun&) = delete;
  DeckRun& operator=(const DeckRun&) = delete;

  // Fresh records of every subsystem and units, then the input phase in
  // this process.
  void input();
  // input(), then the model modules that exist in the main program's order
  // (GP1, TA2, TA1), each called directly; false when a module counted
  // errors (the main program would end the run there; the modules after it
  // are not called).
  bool model_phase();
  // The whole analysis of the program (input phase, model phase, interval
  // and step loops) in this process, with every real module, up to the end
  // block; the data blocks stay readable afterwards.
  void analysis();
  // The solver program in a child process on this directory; its exit status
  // (-1 when it did not exit normally). With console given, what the program
  // wrote on standard output is kept there (through a file outside the
  // directory).
  int run_program(std::string* console = nullptr) const;

  const std::filesystem::path& dir() const { return dir_; }
  // The whole text of a file of the directory ("" when missing), units
  // flushed first; and its lines.
  std::string text(const std::string& name) const;
  std::vector<std::string> lines(const std::string& name) const;
  std::vector<std::string> listing() const { return lines(kListingFile); }
  std::vector<std::string> errors() const { return lines(kErrorFile); }
  // The names of the files in the directory, sorted.
  std::vector<std::string> files() const;

 private:
  std::filesystem::path dir_;
  std::filesystem::path previous_;
};

// How long a test waits for a program to reach a state it awaits: a
// loaded machine of two processors takes seconds where an idle one takes
// milliseconds.
inline constexpr std::chrono::seconds kPatience{300};

// Who a program runs as, for a test whose point needs an ordinary user
// (file modes that bind it): when the test runs as root, the user and group
// 65534, with a copy of the program in a directory that user can reach; as
// another user, that user with the program as built.
class OrdinaryUser {
 public:
  OrdinaryUser();
  ~OrdinaryUser();
  OrdinaryUser(const OrdinaryUser&) = delete;
  OrdinaryUser& operator=(const OrdinaryUser&) = delete;

  const std::string& program() const { return program_; }
  // Whether the program takes the user 65534 (the test runs as root).
  bool drops() const { return !dir_.empty(); }

 private:
  std::filesystem::path dir_;
  std::string program_;
};

// The solver program started in a child process on a run's directory, its
// console going to a file outside the directory, as the test's own user or
// as an ordinary user. The program is killed and waited for when the object
// goes, if it still runs.
class Program {
 public:
  explicit Program(const DeckRun& run, const OrdinaryUser* as = nullptr);
  ~Program();
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  void signal(int s) const;
  // Whether the program still runs (false once it has ended).
  bool running();
  // Waits for the end; the exit status, -1 when the program did not exit
  // normally (its wait status is then status()).
  int wait();
  int status() const { return status_; }
  // The processor seconds the program took, once it has ended: a measure
  // of its work that other work on the machine does not change.
  double processor_seconds() const { return processor_seconds_; }
  // Waits until `reached` holds, looking every millisecond: true then;
  // false when the program ends first or patience passes.
  bool await(const std::function<bool()>& reached, std::chrono::seconds patience = kPatience);
  // Waits for the program's end within patience; false when it still runs.
  bool ends(std::chrono::seconds patience = kPatience);
  // Stops the program where it is (SIGSTOP); true once it is stopped, false
  // when it ended first. resume() lets it go on (SIGCONT).
  bool stop();
  void resume() const;
  // What the program has written on its console so far.
  std::string console() const;
  // Whether the program's first thread sleeps in the system call given
  // (SYS_read, SYS_openat, ...), waiting for something outside it.
  bool sleeping_in(long system_call) const;

 private:
  std::filesystem::path console_;
  pid_t pid_ = 0;
  int status_ = 0;
  double processor_seconds_ = 0;
  // The end of the program that a wait gave (or the wait's failure).
  void take_end(pid_t waited, const rusage& usage);
};

// The deck of a run as a named pipe, written by the test while the program
// reads it.
class DeckPipe {
 public:
  explicit DeckPipe(const DeckRun& run);
  ~DeckPipe() { close(); }
  DeckPipe(const DeckPipe&) = delete;
  DeckPipe& operator=(const DeckPipe&) = delete;

  // Opens the write end once the program has opened the deck; false when
  // the program ends first.
  bool open_when_read(Program& program);
  bool write(std::string_view text) const;
  // Waits until the program has read all that was written and waits in a
  // read for more; false when it ends first.
  bool read_and_waiting(Program& program) const;
  // The end of the deck.
  void close();

 private:
  std::filesystem::path path_;
  int fd_ = -1;
};

// Fresh records of every subsystem, no units, no open core.
void reset_all_records();

// A run's file as two runs of one deck give it alike: the run's date and
// its times masked.
std::string without_date_and_times(const std::string& text);

// Whether some line contains text; how many do.
bool has_line(const std::vector<std::string>& lines, std::string_view text);
int count_lines(const std::vector<std::string>& lines, std::string_view text);

}  // namespace zephsol::test
