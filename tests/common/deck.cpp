/*
 * Runs the solver on an input deck, either phase by phase inside the test process or as a separate
 * program. DeckRun makes a scratch directory, moves the process into it, and writes SOLV.LST and
 * the deck; when destroyed, it moves back and removes the directory. Program starts the binary in
 * that directory with stdout going to a temporary console file, and its polling, stopping and
 * waiting all reap the child through take_end. OrdinaryUser lets a test running as root start the
 * program as an unprivileged user, and DeckPipe replaces the deck with a FIFO that the test feeds
 * while the program reads. The remaining functions build decks from fixed-width cards and filter
 * the program's text output.
 */
#include "common/deck.h"

#include "common/scratch.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <spawn.h>
#include <stdlib.h>
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <iterator>
#include <sstream>

#include "common/regex.h"
#include "zephsol/drive/modules.h"
#include "zephsol/program/program.h"
#include "zephsol/dbio/core.h"
#include "zephsol/dbio/filesys.h"
#include "zephsol/elem/elem_records.h"
#include "zephsol/exec/records.h"
#include "zephsol/exec/units.h"
#include "zephsol/input/bulkrec.h"
#include "zephsol/input/inrec.h"
#include "zephsol/input/xinpt.h"
#include "zephsol/matl/matrec.h"
#include "zephsol/dbio/directory.h"
#include "zephsol/iter/iter_records.h"
#include "zephsol/model/gp1.h"
#include "zephsol/model/model_records.h"
#include "zephsol/model/ta1.h"
#include "zephsol/model/ta2.h"
#include "zephsol/output/output_records.h"
#include "zephsol/solve/solve_records.h"

extern char** environ;

namespace zephsol::test {

namespace fs = std::filesystem;

namespace {

double seconds_of(const timeval& t) { return static_cast<double>(t.tv_sec) + 1e-6 * static_cast<double>(t.tv_usec); }

// The processor seconds of a process that ended, in the user's part and
// the system's.
double seconds_of(const rusage& usage) { return seconds_of(usage.ru_utime) + seconds_of(usage.ru_stime); }

}  // namespace

// Each field is cut or padded to eight columns, and trailing blanks of the whole card are trimmed.
// For example, {"GRID", "1", "", "0.0"} gives "GRID", four blanks, "1", fifteen blanks, then
// "0.0".
std::string card(std::initializer_list<std::string_view> fields) {
  std::string out;
  for (std::string_view f : fields) {
    std::string field(f.substr(0, std::min<std::size_t>(f.size(), 8)));
    field.resize(8, ' ');
    out += field;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

std::string bulk_deck(std::string_view bulk, std::string_view case_control) {
  std::string deck = "Quorvane TEST     RUN1\nFIELD 3\n";
  if (!case_control.empty()) {
    deck += case_control;
    if (deck.back() != '\n') deck += '\n';
  }
  deck += "BEGIN BULK\n";
  deck += bulk;
  if (!deck.empty() && deck.back() != '\n') deck += '\n';
  // The last non-empty line must be the end of the bulk data.
  std::string_view rest(deck);
  // The final newline is dropped so that rfind finds the start of the last line rather than its
  // end. ENDDATA is added only when that line does not already start with "ENDDATA" or "END ".
  rest.remove_suffix(1);
  const std::size_t nl = rest.rfind('\n');
  const std::string_view last = rest.substr(nl == std::string_view::npos ? 0 : nl + 1);
  if (last.rfind("ENDDATA", 0) != 0 && last.rfind("END ", 0) != 0) deck += "ENDDATA\n";
  return deck;
}

std::string with_history(std::string deck, std::string_view references) {
  std::string history = "HISTORY\nINTERVAL       1\n";
  history += references;
  if (history.back() != '\n') history += '\n';
  // The history block goes in front of the last ENDDATA, or at the end when the deck has none.
  const std::size_t end = deck.rfind("ENDDATA");
  deck.insert(end == std::string::npos ? deck.size() : end, history);
  return deck;
}

// Resets the state of every module listed here, then releases core, before each phase run in this
// process.
void reset_all_records() {
  unit_reset_all();
  reset_exec_state();
  reset_input_state();
  reset_bulk_state();
  reset_dbio_state();
  reset_matl_state();
  reset_elem_state();
  reset_model_state();
  reset_iter_state();
  reset_output_state();
  reset_solve_state();
  core_release();
}

DeckRun::DeckRun(std::string_view deck, DeckOptions options) {
  previous_ = fs::current_path();
  dir_ = testing::make_scratch_dir("zephdeck");
  fs::current_path(dir_);
  std::ofstream list(dir_ / "SOLV.LST", std::ios::binary);
  // Writes each unit name with its file name and the MEMO value; any extra lines from
  // options.solvlst come before END.
  list << " INPT " << kDeckFile << "\n LIST " << kListingFile << "\n POST " << kResultFile << "\n STAT "
       << kProgressFile << "\n CONV " << kConvergenceFile << "\n ERRO " << kErrorFile << "\n MEMO "
       << options.memo << "\n";
  for (const auto& l : options.solvlst) list << l << "\n";
  list << " END\n";
  std::ofstream(dir_ / kDeckFile, std::ios::binary) << deck;
}

DeckRun::~DeckRun() {
  unit_reset_all();
  core_release();
  reset_dbio_state();
  std::error_code ec;
  fs::current_path(previous_, ec);
  testing::remove_scratch_dir(dir_);
}

void DeckRun::input() {
  reset_all_records();
  XINPT();
}

void DeckRun::analysis() {
  reset_all_records();
  run_analysis(program_modules());
}

// An error from GP1 stops the phase at once. TA2's error flag is held aside so that TA1 still
// runs. If TA1 fails, the phase fails; otherwise TA2's flag is restored into IERFLG and decides
// the result.
bool DeckRun::model_phase() {
  input();
  SYSWRD& s = sysw();
  GP1(STRC, CSTM, NODC, CONE);
  if (s.IERFLG != 0) return false;
  TA2(ELST, CONE, IELS);
  const word held = s.IERFLG;
  s.IERFLG = 0;
  TA1(CONE, EGED, NODC, IELS, EQIX, ADIC, EST, ECT);
  if (s.IERFLG != 0) return false;
  s.IERFLG = held;
  return held == 0;
}

int DeckRun::run_program(std::string* console) const {
  // Units are flushed first so that whatever the in-process phases wrote is in the files the
  // separate program reads.
  unit_flush_all();
  Program program(*this);
  const int status = program.wait();
  if (console != nullptr) *console = program.console();
  return status;
}

namespace {

// The user id and group id the child takes when it drops root.
constexpr uid_t kOrdinaryUser = 65534;

std::string built_program() { return std::string(ZEPH_BINARY_DIR) + "/zephsol/zephsol"; }

// The child's part of starting the program as the ordinary user, in calls
// safe after a fork: every signal as a shell leaves it, the run's directory,
// the console, then the user and its group alone.
[[noreturn]] void exec_as_ordinary_user(const char* dir, int console, char* const argv[]) {
  // If any step fails, the child leaves through _exit(127), which runs no exit handlers and
  // flushes none of the stdio buffers copied from the parent.
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  for (int s = 1; s < NSIG; ++s) ::sigaction(s, &default_action, nullptr);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  // setgroups and setgid must come before setuid, because after setuid the child no longer has the
  // privilege to change its groups.
  if (::chdir(dir) == 0 && (console < 0 || ::dup2(console, 1) == 1) && ::setgroups(0, nullptr) == 0 &&
      ::setgid(kOrdinaryUser) == 0 && ::setuid(kOrdinaryUser) == 0)
    ::execve(argv[0], argv, environ);
  ::_exit(127);
}

}  // namespace

OrdinaryUser::OrdinaryUser() : program_(built_program()) {
  // Without root there is nothing to drop, so the built binary runs directly and no directory is
  // made.
  if (::geteuid() != 0) return;
  dir_ = testing::make_scratch_dir("zephuser");
  const auto reach = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                     fs::perms::others_exec;
  fs::permissions(dir_, reach);
  program_ = (dir_ / "zephsol").string();
  // The binary is copied into a directory that group and others can enter and read, so the dropped
  // user can reach it.
  fs::copy_file(built_program(), program_);
  fs::permissions(program_, reach);
}

OrdinaryUser::~OrdinaryUser() {
  if (drops()) testing::remove_scratch_dir(dir_);
}

Program::Program(const DeckRun& run, const OrdinaryUser* as) {
  const std::string program = as != nullptr ? as->program() : built_program();
  char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
  std::string out = (fs::temp_directory_path() / "zephconsoleXXXXXX").string();
  // mkstemp creates the console file readable and writable only by its creator. The child still
  // writes to it through the descriptor it inherits, even after dropping its user.
  const int fd = ::mkstemp(out.data());
  EXPECT_GE(fd, 0) << out;
  console_ = out;
  if (as != nullptr && as->drops()) {
    const std::string dir = run.dir().string();
    pid_ = ::fork();
    if (pid_ == 0) exec_as_ordinary_user(dir.c_str(), fd, argv);
    EXPECT_GT(pid_, 0);
    // The parent closes its copy of the descriptor; the child keeps its own.
    if (fd >= 0) ::close(fd);
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, run.dir().c_str());
  if (fd >= 0) posix_spawn_file_actions_adddup2(&actions, fd, 1);
  // Every signal as a program started from a shell finds it, whatever the
  // test ignores or holds.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t all;
  sigset_t none;
  sigfillset(&all);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  EXPECT_EQ(::posix_spawn(&pid_, program.c_str(), &actions, &attributes, argv, environ), 0);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (fd >= 0) ::close(fd);
}

Program::~Program() {
  // A program still running when the object is destroyed is killed and reaped.
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    wait();
  }
  std::error_code ec;
  fs::remove(console_, ec);
}

void Program::signal(int s) const {
  if (pid_ > 0) ::kill(pid_, s);
}

void Program::take_end(pid_t waited, const rusage& usage) {
  // A failed wait sets status_ to -1. pid_ is cleared so that no later call waits on the process
  // again.
  if (waited != pid_) status_ = -1;
  processor_seconds_ = seconds_of(usage);
  pid_ = 0;
}

bool Program::running() {
  if (pid_ <= 0) return false;
  rusage usage{};
  const pid_t waited = ::wait4(pid_, &status_, WNOHANG, &usage);
  if (waited == 0) return true;
  take_end(waited, usage);
  return false;
}

int Program::wait() {
  if (pid_ > 0) {
    rusage usage{};
    take_end(::wait4(pid_, &status_, 0, &usage), usage);
  }
  // Only a normal exit gives its exit code; death by a signal or a failed wait gives -1.
  return status_ >= 0 && WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
}

bool Program::await(const std::function<bool()>& reached, std::chrono::seconds patience) {
  const auto deadline = std::chrono::steady_clock::now() + patience;
  // reached is checked before running, so a condition met just as the program ends still counts.
  // Otherwise the loop polls every millisecond until the program ends or the deadline passes.
  while (!reached()) {
    if (!running() || std::chrono::steady_clock::now() > deadline) return false;
    ::usleep(1000);
  }
  return true;
}

bool Program::ends(std::chrono::seconds patience) {
  // The condition never holds, so this waits until the program ends or the full patience has
  // passed.
  await([] { return false; }, patience);
  return !running();
}

bool Program::stop() {
  if (pid_ <= 0) return false;
  ::kill(pid_, SIGSTOP);
  rusage usage{};
  // WUNTRACED makes wait4 return once the child stops. If the child ended instead, its end is
  // recorded through take_end.
  const pid_t waited = ::wait4(pid_, &status_, WUNTRACED, &usage);
  if (waited == pid_ && WIFSTOPPED(status_)) return true;
  take_end(waited, usage);
  return false;
}

void Program::resume() const {
  if (pid_ > 0) ::kill(pid_, SIGCONT);
}

std::string Program::console() const { return testing::read_file(console_); }

bool Program::sleeping_in(long system_call) const {
  if (pid_ <= 0) return false;
  const std::string task = "/proc/" + std::to_string(pid_) + "/task/" + std::to_string(pid_);
  // The state follows the command's name, which is in parentheses.
  const std::string stat = testing::read_file(task + "/stat");
  // rfind is used because the command name may itself contain ')'. The state "S" means a sleep
  // that a signal can interrupt.
  const auto close = stat.rfind(')');
  if (close == std::string::npos || stat.compare(close + 1, 3, " S ") != 0) return false;
  // The number of the call the thread is in, or "running".
  const std::string call = testing::read_file(task + "/syscall");
  // The number must be followed by a space, so the number of one call never matches the front of a
  // longer number.
  return call.rfind(std::to_string(system_call) + " ", 0) == 0;
}

DeckPipe::DeckPipe(const DeckRun& run) : path_(run.dir() / kDeckFile) {
  // The program may end while the test writes: the write then fails.
  std::signal(SIGPIPE, SIG_IGN);
  // The deck file written by DeckRun is replaced by a FIFO of the same name that only its owner
  // can open.
  fs::remove(path_);
  EXPECT_EQ(::mkfifo(path_.c_str(), 0600), 0);
}

bool DeckPipe::open_when_read(Program& program) {
  // A nonblocking open for writing fails until some process opens the FIFO for reading, so await
  // retries it. Blocking is then restored so that writes wait for room in the pipe.
  return program.await([&] { return (fd_ = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) >= 0; }) &&
         ::fcntl(fd_, F_SETFL, 0) == 0;
}

bool DeckPipe::write(std::string_view text) const {
  // A write may take only part of the text. The loop continues from where it stopped and fails on
  // any error, such as the reader having closed its end.
  while (!text.empty()) {
    const ssize_t n = ::write(fd_, text.data(), text.size());
    if (n <= 0) return false;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

bool DeckPipe::read_and_waiting(Program& program) const {
  return program.await([&] {
    int unread = -1;
    // True once the pipe holds no unread bytes and the program's main thread is sleeping in read,
    // meaning it has taken everything written and is waiting for more.
    return ::ioctl(fd_, FIONREAD, &unread) == 0 && unread == 0 && program.sleeping_in(SYS_read);
  });
}

void DeckPipe::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

std::string DeckRun::text(const std::string& name) const {
  unit_flush_all();
  return testing::read_file(dir_ / name);
}

std::vector<std::string> DeckRun::lines(const std::string& name) const {
  std::vector<std::string> out;
  std::istringstream in(text(name));
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

std::vector<std::string> DeckRun::files() const {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir_)) out.push_back(e.path().filename().string());
  // Sorted because directory iteration order is unspecified.
  std::sort(out.begin(), out.end());
  return out;
}

std::string without_date_and_times(const std::string& text) {
  // Lines containing TIME(SEC) are dropped, and each two-digit slash date becomes MM/DD/YY, so
  // listings from different runs compare equal.
  static const std::regex date("[0-9][0-9]/[0-9][0-9]/[0-9][0-9]");
  std::istringstream in(text);
  std::string out;
  for (std::string line; std::getline(in, line);)
    if (line.find("TIME(SEC)") == std::string::npos) out += std::regex_replace(line, date, "MM/DD/YY") + "\n";
  return out;
}

bool has_line(const std::vector<std::string>& lines, std::string_view text) {
  return count_lines(lines, text) > 0;
}

// A line counts when text appears anywhere in it, not only when it matches the whole line.
int count_lines(const std::vector<std::string>& lines, std::string_view text) {
  return static_cast<int>(
      std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; }));
}

}  // namespace zephsol::test
