// The main program: start, model phase, end block, module sequencing on a
// restart, and the signal handlers.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <string>
#include <string_view>

#include "zephsol/dbio/core.h"
#include "zephsol/dbio/directory.h"
#include "zephsol/dbio/tapecopy.h"
#include "zephsol/drive/modules.h"
#include "zephsol/exec/fortfmt.h"
#include "zephsol/exec/msg.h"
#include "zephsol/exec/records.h"
#include "zephsol/exec/runend.h"
#include "zephsol/exec/units.h"
#include "zephsol/exec/util.h"

namespace zephsol {

namespace {


constexpr word kTrue = -1;
constexpr word kFalse = 0;

// ------------------------------------------------------------ module sequencing

// The bulk-data groups in the order of the group table; group k (from 1)
// owns a changed bit of the restart's changed-groups bit array.
constexpr std::array<std::string_view, 18> kGroupNames = {
    "NODE",   "COORDINA", "ELEMENT", "CONNECTI", "PROPERTY", "MATERIAL",
    "DISP",   "MPC",      "NLOAD",   "DLOAD",    "BODY",     "INIT STR",
    "TEMPERAT", "EGROUP", "HISTORY", "CONST",    "MGROUP",   "PRESTRES"};

// Which model modules run again on a restart: each runs when one of its
// groups changed; a module without groups never runs on a restart (its
// tables come back from the old problem tape).
struct RestartRule {
  std::string_view module;
  std::initializer_list<std::string_view> groups;
};
const RestartRule kRestartRules[] = {
    {"GP1", {}},
    {"TA1", {}},
    {"INISE2", {}},
    {"INISET", {}},
    {"TA2", {"EGROUP", "MGROUP"}},
    // The automatic constraints of a changed "CONST" group live in BCDT too.
    {"GP2", {"DISP", "MPC", "CONST"}},
    {"GP3", {"NLOAD", "DLOAD", "BODY", "TEMPERAT", "PRESTRES"}},
};

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// ---------------------------------------------------------------- signals

constexpr std::size_t kSignalNameWidth = 40;

struct SignalName {
  int signal;
  std::string_view text;
};
constexpr SignalName kSignalNames[] = {
    {SIGINT, "Interrupt"},
    {SIGILL, "Illegal Instruction"},
    {SIGSEGV, "Segmentation Violation"},
    {SIGTERM, "Termination"},
    {SIGABRT, "Abnormal Termination"},
    {SIGHUP, "Hangup"},
    {SIGPIPE, "Broken Pipe"},
    {SIGQUIT, "Quit"},
};

// The signals that end a run as an interrupt does: a user's or the
// system's request to stop, a closed terminal, a closed pipe.
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGQUIT};
// The signals whose end is recorded as an error end with no work file left:
// the stop signals and an abort (an internal check that failed). After an
// illegal instruction or a segment violation nothing more is done.
constexpr int kRecordedSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGQUIT, SIGABRT};
constexpr std::string_view kUndefinedSignal = "Undefined Signal";

// What h_int writes to the progress file, prepared outside the handler
// (which may only write bytes). Two copies: a new text is prepared in the
// copy not in use and then made current with one store, so that a signal
// arriving meanwhile still finds a whole text.
struct InterruptText {
  std::array<char, 4096> path{};    // the progress file, NUL-terminated; empty: none
  std::array<char, 4100> beside{};  // the file written before it is renamed over it
  bool stream = false;              // not a regular file: written in place
  std::array<char, 512> bytes{};    // its lines for an error end
  std::size_t size = 0;
};
InterruptText g_interrupt_text[2];
volatile std::sig_atomic_t g_interrupt_current = 0;

void prepare_interrupt_text() {
  const int next = 1 - g_interrupt_current;
  InterruptText& t = g_interrupt_text[next];
  const ReplacedFile file = replaced_file(progress_file_name());
  const std::string& path = file.path;
  const std::string& beside = file.beside;
  std::string bytes;
  for (const std::string& line : progress_file_lines(-8)) bytes += line + '\n';
  if (path.empty() || beside.size() >= t.beside.size() || bytes.size() > t.bytes.size()) {
    t.path[0] = '\0';
    t.size = 0;
  } else {
    std::memcpy(t.path.data(), path.c_str(), path.size() + 1);
    std::memcpy(t.beside.data(), beside.c_str(), beside.size() + 1);
    t.stream = file.stream;
    std::memcpy(t.bytes.data(), bytes.data(), bytes.size());
    t.size = bytes.size();
  }
  g_interrupt_current = next;
}

// Async-signal-safe helpers of h_int.
void write_fully(int fd, const char* p, std::size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;
    p += w;
    n -= static_cast<std::size_t>(w);
  }
}

std::size_t append(char* buf, std::size_t at, std::string_view s) {
  std::memcpy(buf + at, s.data(), s.size());
  return at + s.size();
}

// The two lines of an abort: ten blanks and the banner, then ten blanks,
// the label and the signal's name in 40 columns. They go to the console and
// end the listing and the error log, after every line written before the
// signal.
void write_abort_lines(int signal) {
  std::string_view name = kUndefinedSignal;
  for (const SignalName& s : kSignalNames)
    if (s.signal == signal) name = s.text;
  char buf[160];
  std::size_t n = append(buf, 0, "          ***** SYSTEM ABORT *****\n");
  n = append(buf, n, "                SIGNAL : ");
  n = append(buf, n, name);
  std::memset(buf + n, ' ', kSignalNameWidth - name.size());
  n += kSignalNameWidth - name.size();
  buf[n++] = '\n';
  write_fully(STDOUT_FILENO, buf, n);
  for (int unit : {kListing, kErrorLog}) unit_finish_text_signal_safe(unit, {buf, n});
}

// An interrupted run records an error end in the progress file, as RUNEND
// would, and leaves no work files behind.
void record_interrupted_run() {
  const InterruptText& t = g_interrupt_text[g_interrupt_current];
  if (t.path[0] != '\0' && t.stream) {
    // A pipe without a reader is not waited for.
    const int fd = ::open(t.path.data(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) {
      write_fully(fd, t.bytes.data(), t.size);
      ::close(fd);
    }
  } else if (t.path[0] != '\0') {
    const int fd = ::open(t.beside.data(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) {
      write_fully(fd, t.bytes.data(), t.size);
      ::close(fd);
      ::rename(t.beside.data(), t.path.data());
    }
  }
  unit_unlink_direct_files_signal_safe();
}

void set_handler(int signal, void (*handler)(int), bool block_others) {
  struct sigaction action {};
  action.sa_handler = handler;
  if (block_others)
    sigfillset(&action.sa_mask);
  else
    sigemptyset(&action.sa_mask);
  // A second signal while the handler runs takes the default action.
  action.sa_flags = SA_RESETHAND;
  sigaction(signal, &action, nullptr);
}

// A stop signal is the run's to end on its main thread, whose work the
// handler finds where the signal stopped it. Another thread of the run (a
// helper of the factorisation or of the BLAS) takes one when the main
// thread holds signals a moment, or when the run was stopped and goes on:
// the handler there passes the signal on to the main thread, which takes it
// as soon as it lets signals in, and this thread goes on.
bool passed_to_main_thread(int signal) {
  if (::gettid() == ::getpid() ||
      std::find(std::begin(kStopSignals), std::end(kStopSignals), signal) == std::end(kStopSignals))
    return false;
  set_handler(signal, h_int, true);
  ::tgkill(::getpid(), ::getpid(), signal);
  return true;
}

// ---------------------------------------------------------- working directory

// A run holds an exclusive lock on a file of its working directory from
// its start to its end, so that a second run there, which would share the
// work files and the outputs, stops before it touches anything. The lock
// goes with the process: a file left by a killed run stops no one. Taking
// it needs only the right to make a file in the directory.

// The lock file this run holds, known by device and inode, so that the run
// removes it only while it is still the file at that name.
struct HeldLock {
  int fd = -1;
  dev_t dev = 0;
  ino_t ino = 0;
};
HeldLock g_lock;

// Async-signal-safe.
bool lock_file_is_held() {
  struct stat st {};
  return g_lock.fd >= 0 && ::lstat(kLockFile, &st) == 0 && st.st_dev == g_lock.dev && st.st_ino == g_lock.ino;
}

// Removes the lock file at the end of the run, while the lock is still held
// (async-signal-safe).
void remove_lock_file() {
  if (lock_file_is_held()) ::unlink(kLockFile);
}

// The lock file, made readable by everyone so that a run of another user
// there can lock it too. Never a link; a pipe there is not waited on.
int open_lock_file() {
  constexpr int kFlags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
  const int fd = ::open(kLockFile, kFlags | O_CREAT | O_EXCL, 0644);
  if (fd >= 0) {
    (void)::fchmod(fd, 0644);
    return fd;
  }
  return errno == EEXIST ? ::open(kLockFile, kFlags) : -1;
}

enum class Lock { Taken, Busy, Failed };

// Takes the lock for the whole run; why says what failed.
Lock lock_working_directory(std::string& why) {
  constexpr int kAttempts = 100;
  if (g_lock.fd >= 0) return Lock::Taken;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    const int fd = open_lock_file();
    if (fd < 0 && errno == ENOENT) continue;  // removed by the run that held it, as it ended
    if (fd < 0) {
      why = std::strerror(errno);
      return Lock::Failed;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      ::close(fd);
      why = std::string(kLockFile) + " IS NOT A REGULAR FILE";
      return Lock::Failed;
    }
    int r = 0;
    while ((r = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (r != 0) {
      const int err = errno;
      ::close(fd);
      why = std::strerror(err);
      return err == EWOULDBLOCK ? Lock::Busy : Lock::Failed;
    }
    g_lock = {fd, st.st_dev, st.st_ino};
    if (lock_file_is_held()) {
      std::atexit(remove_lock_file);
      return Lock::Taken;
    }
    // The run that held the file removed it as it ended, after this run
    // opened it: the lock is the one of the file now at that name.
    ::close(fd);
    g_lock = {};
  }
  why = "THE LOCK FILE KEPT CHANGING";
  return Lock::Failed;
}

std::string working_directory() {
  std::array<char, 4096> cwd{};
  return ::getcwd(cwd.data(), cwd.size()) != nullptr ? cwd.data() : ".";
}

// A run that cannot take the lock never runs without it.
[[noreturn]] void stop_unlocked(Lock outcome, const std::string& why) {
  const std::string where = "THE DIRECTORY \"" + working_directory() + "\"";
  const std::string line = outcome == Lock::Busy
                               ? "0*** ANOTHER RUN IS USING " + where + ": THIS RUN STOPS\n"
                               : "0*** " + where + " CANNOT BE LOCKED (" + why + "): THIS RUN STOPS\n";
  write_fully(STDOUT_FILENO, line.data(), line.size());
  ::_exit(1);
}

// ---------------------------------------------------------------- clocks

double processor_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + 1e-9 * static_cast<double>(ts.tv_nsec);
}

// ------------------------------------------------------------- model phase

// Runs a model module when the sequencing test admits it and it exists.
template <class Fn, class... Blocks>
bool run_module(std::string_view name, Fn module, Blocks... blocks) {
  if (MDEXEC(name) == kFalse || module == nullptr) return false;
  module(blocks...);
  return true;
}

// Checkpoint of a module's output data blocks (the other slots 0, loop flag 0).
void checkpoint(const Modules& m, std::initializer_list<word> blocks) {
  if (m.CHKSAV == nullptr) return;
  std::array<word, 10> b{};
  std::copy(blocks.begin(), blocks.end(), b.begin());
  m.CHKSAV(b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], 0);
}

// A restart whose deck gives MGROUP again: the element table comes back
// from the old problem tape with the material groups of before, and TA1,
// which took them from IELS, does not run again. The groups TA2 has just
// written go into it (unless TA2 counted errors, which end the run before
// the loops) and on to the new problem tape, so that the material changes
// of the history meet the elements of the new groups, in this run and in a
// restart from its tape.
void restart_material_groups(const Modules& m) {
  if (sysw().IRSTRT == 0 || sysw().IERFLG != 0 || DGCHNG("MGROUP") == kFalse || m.TA1BMG == nullptr) return;
  m.TA1BMG(IELS, EST);
  checkpoint(m, {EST});
}

// The model modules in their fixed order. Errors of GP1 and TA1 stop the run
// at once; those of TA2 and GP2 are held and tested with GP3's, so that all
// of them are reported. False when the run is to go to the end block.
bool model_phase(const Modules& m) {
  SYSWRD& s = sysw();
  if (run_module("GP1", m.GP1, STRC, CSTM, NODC, CONE)) {
    if (s.IERFLG != 0) return false;
    checkpoint(m, {CSTM, NODC, CONE});
  }
  if (run_module("TA2", m.TA2, ELST, CONE, IELS)) {
    checkpoint(m, {IELS});
    restart_material_groups(m);
  }
  word held = s.IERFLG;
  s.IERFLG = 0;
  if (run_module("TA1", m.TA1, CONE, EGED, NODC, IELS, EQIX, ADIC, EST, ECT)) {
    if (s.IERFLG != 0) return false;
    checkpoint(m, {EQIX, ADIC, EST, ECT});
  }
  if (run_module("GP2", m.GP2, BOUN, EQIX, CSTM, NODC, CONE, BCDT)) {
    held = std::max(held, s.IERFLG);
    s.IERFLG = 0;
    checkpoint(m, {BCDT});
  }
  if (run_module("GP3", m.GP3, LOAD, EQIX, CSTM, NODC, CONE, LDDT, TMPD)) {
    s.IERFLG = std::max(held, s.IERFLG);
    if (s.IERFLG != 0) return false;
    checkpoint(m, {LDDT, TMPD});
  } else if (held != 0) {
    // A restart that does not rerun GP3: the tables of TA2 or GP2 that
    // failed must not reach the analysis either.
    s.IERFLG = held;
    return false;
  }
  run_module("INISE2", m.INISE2, LDDT, EST, INCD, IELS, PGM, EIV0);
  if (run_module("INISET", m.INISET, LDDT, EST, INCD, IELS, PGM, EIV0)) checkpoint(m, {PGM, EIV0});

  ExecState& e = exec_state();
  if (e.NSTBEG <= 0) {
    e.NSTBEG = e.stp.NSTEPC;
    PRGSTS(e.stp.NSTEPC);
  }
  return true;
}

// The solver work array of the iterative and sparse methods: PMEM megabytes,
// else MMEM megabytes, else none (the solver then works in the open core).
SolverWork allocate_solver_work() {
  const SYSWRD& s = sysw();
  const word megabytes = s.PMEM > 0 ? s.PMEM : (s.MMEM > 0 ? s.MMEM : 0);
  if (megabytes <= 0) return {};
  const word first = solver_array_allocate(megabytes);
  constexpr word kAllocationFailed = 1;
  if (first == 0) MSGPUT(-8, kAllocationFailed, 0);
  return {first, static_cast<word>(megabytes * kWordsPerMegabyte)};
}

// The end of every run: processor and total times, then RUNEND.
[[noreturn]] void end_block(double processor_start) {
  const double processor = processor_seconds() - processor_start;
  const float total = ELAPSD();
  unit_write_line(kListing, "");
  fwrite_unit(kListing, "('0*** SYSTEM INFORMATION MESSAGE ')");
  unit_write_line(kListing, "");
  fwrite_unit(kListing, "('     CPU TIME(SEC)      : ',F9.3)", {processor});
  fwrite_unit(kListing, "('     TOTAL TIME(SEC)    : ',F9.3)", {total});
  RUNEND();
}

}  // namespace

void run_analysis(const Modules& modules) {
  if (modules.XINPT == nullptr) return;
  modules.XINPT();
  // The solver list may have renamed the progress file.
  note_progress_file();
  const SolverWork solwrk = allocate_solver_work();
  if (model_phase(modules) && modules.interval_loop != nullptr) modules.interval_loop(modules, solwrk);
}

void ZEPH(const Modules& modules) {
  std::string why;
  if (const Lock lock = lock_working_directory(why); lock != Lock::Taken) stop_unlocked(lock, why);
  const double processor_start = processor_seconds();
  ELAPSD();
  install_signal_handlers();
  run_analysis(modules);
  end_block(processor_start);
}

word MDEXEC(std::string_view name) {
  if (sysw().IRSTRT == 0) return kTrue;
  const std::string_view module = trimmed(name);
  for (const RestartRule& rule : kRestartRules) {
    if (rule.module != module) continue;
    // Every group is tested, so that each name is checked.
    word run = kFalse;
    for (std::string_view group : rule.groups) run = BITOR(run, DGCHNG(group));
    return run;
  }
  const std::string line = "0*** MDEXEC FATAL MESSAGE, UNKNOWN NAME:" + padded(name, 6);
  write_listing_and_log({line});
  MSGPUT(-833, 0, 0);
  return kFalse;
}

word DGCHNG(std::string_view group) {
  const std::string name = padded(group, 8);
  const auto found = std::find_if(kGroupNames.begin(), kGroupNames.end(),
                                   [&](std::string_view g) { return padded(g, 8) == name; });
  if (found == kGroupNames.end()) {
    const auto halves = name_words8(name);
    MSGPUT(-131, halves[0], halves[1]);
    return kFalse;
  }
  // Group k: word (k-1)/31 + 1, bit 2^(31-p) with p = k - 31 (k-1)/31.
  const word k = static_cast<word>(found - kGroupNames.begin()) + 1;
  const word q = (k - 1) / 31;
  const word p = k - 31 * q;
  return BITAND(BITSHR(exec_state().GRPCHG[q], 31 - p), 1) != 0 ? kTrue : kFalse;
}

void h_int(int signal) {
  if (passed_to_main_thread(signal)) return;
  write_abort_lines(signal);
  if (std::find(std::begin(kRecordedSignals), std::end(kRecordedSignals), signal) != std::end(kRecordedSignals))
    record_interrupted_run();
  tape_copy_remove_unfinished();
  remove_lock_file();
  ::_exit(1);
}

void h_fpe(int signal) {
  const std::string banner = "          **** Floating Point Error ****";
  const std::string number = fline("(10X,'      Errot No. : ',I5)", {signal & 0xFFFF});
  for (int unit : {kListing, kErrorLog}) {
    unit_write_line(unit, banner);
    unit_write_line(unit, number);
  }
  MSGPUT(-999, signal, 0);
}

void note_progress_file() { prepare_interrupt_text(); }

void install_signal_handlers() {
  note_progress_file();
  for (int signal : {SIGABRT, SIGILL, SIGSEGV}) set_handler(signal, h_int, true);
  for (int signal : kStopSignals) set_handler(signal, h_int, true);
  set_handler(SIGFPE, h_fpe, false);
}

}  // namespace zephsol
