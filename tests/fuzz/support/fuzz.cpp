// Whole-run fuzzing: case builders, the run of the program and its checks.
#include "common/scratch.h"
#include "support/fuzz.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <cctype>
#include <set>
#include <sstream>
#include <thread>

#include "common/deck.h"
#include "common/results.h"
#include "common/tape_file.h"
#include "support/damage.h"

extern char** environ;

namespace zephsol::fuzz {

namespace {

namespace fs = std::filesystem;
using test::DeckRun;
using test::ResultVectors;
using test::result_vectors;
using test::results_differ;
using test::step_titles;

// A run that has not ended after this long is a finding (hang).
constexpr auto kTimeLimit = std::chrono::seconds(120);

// The base model: four plane-strain quadrilaterals under gravity in three
// intervals. The figures the model cases change are marked @NAME@.
constexpr const char* kControl =
    "Quorvane FUZZ     RUN1\n"
    "TITLE     FUZZ BASE MODEL\n"
    "@CONTROL@"
    "FIELD 3\n"
    "OUTPUT\n"
    "SET 1 = 1 THRU 9\n"
    "DISP = SET 1\n"
    "STRE = ALL\n"
    "NOUTPUT\n"
    "SET 1 = ALL\n"
    "OTIM 1 = ALL\n"
    "BEGIN BULK\n";

constexpr const char* kModel =
    "ELEMENT\n"
    "       1QPLAN4\n"
    "MATERIAL\n"
    "       1       0\n"
    "        E       @E@\n"
    "        NU      @NU@\n"
    "        GAMM    @GAMM@\n"
    "NODE\n"
    "       1             0.0     0.0     0.0\n"
    "       2             1.0     0.0     0.0\n"
    "       3             2.0     0.0     0.0\n"
    "       4             0.0     1.0     0.0\n"
    "       5             1.0     1.0     0.0\n"
    "       6             2.0     1.0     0.0\n"
    "       7             0.0     2.0     0.0\n"
    "       8             1.0     2.0     0.0\n"
    "       9             2.0     2.0     0.0\n"
    "CONNECTI\n"
    "       1       1               1       1       2       5       4\n"
    "       2       1               1       2       3       6       5\n"
    "       3       1               1       4       5       8       7\n"
    "       4       1               1       5       6       9       8\n"
    "CONST\n"
    "               1       3       1               1       2\n"
    "               4       7       3               1       1\n"
    "               6       9       3               1       1\n"
    "BODY\n"
    "       1\n"
    "               1       4       1@GX@@GY@     0.0\n"
    "DISP\n"
    "       1\n"
    "               7       9       1               2       2@U@\n";

// The history of the base run (three intervals) and of a restart that goes
// on for a fourth.
std::string history(int intervals, const std::array<std::string, 4>& factors) {
  std::string h = "HISTORY\n";
  for (int i = 0; i < intervals; ++i) {
    char line[81];
    std::snprintf(line, sizeof line, "INTERVAL%8d\n        BODY           1%8s\n", i + 1,
                  factors[static_cast<std::size_t>(i)].c_str());
    h += line;
    if (i == 0) h += "        DISP           1     1.0\n";
  }
  return h;
}

const std::array<std::string, 4> kFactors = {"0.5", "0.25", "0.25", "0.5"};

void replace(std::string& s, const std::string& key, const std::string& value) {
  for (std::size_t at = s.find(key); at != std::string::npos; at = s.find(key, at + value.size()))
    s.replace(at, key.size(), value);
}

// A figure right-justified in the 8 columns of a field.
std::string field(const std::string& v) { return std::string(8 - std::min<std::size_t>(8, v.size()), ' ') + v.substr(0, 8); }

struct ModelValues {
  std::string e = "1.0E+4", nu = "0.3", gamm = "18.0", gx = "0.0", gy = "-1.0", u = "-0.001";
  std::array<std::string, 4> factors = kFactors;
};

std::string deck(const std::string& control, const ModelValues& m, int intervals, bool model = true) {
  std::string d = kControl;
  replace(d, "@CONTROL@", control);
  if (model) {
    std::string body = kModel;
    replace(body, "@E@", field(m.e));
    replace(body, "@NU@", field(m.nu));
    replace(body, "@GAMM@", field(m.gamm));
    replace(body, "@GX@", field(m.gx));
    replace(body, "@GY@", field(m.gy));
    replace(body, "@U@", field(m.u));
    d += body;
  }
  if (intervals > 0) d += history(intervals, m.factors);
  return d + "ENDDATA\n";
}

// The program's result of one run: exit status (-1 when it did not exit),
// signal (0 when none), whether it ran out of time, and its standard output
// and error together.
struct Ran {
  int exit = -1;
  int signal = 0;
  bool timed_out = false;
  std::string console;
};

// The largest file a run may write: the base model's runs write less than
// a megabyte.
constexpr rlim_t kFileSizeLimit = rlim_t{64} << 20;

Ran spawn_program(const DeckRun& run) {
  // The limit passes to the program; the tests' own files stay far below it.
  const rlimit limit{kFileSizeLimit, kFileSizeLimit};
  ::setrlimit(RLIMIT_FSIZE, &limit);
  const std::string program = std::string(ZEPH_BINARY_DIR) + "/zephsol/zephsol";
  char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
  std::string out = (fs::temp_directory_path() / "zephfuzzXXXXXX").string();
  const int fd = ::mkstemp(out.data());
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fd, 1);
  posix_spawn_file_actions_adddup2(&actions, fd, 2);
  posix_spawn_file_actions_addchdir_np(&actions, run.dir().c_str());
  pid_t pid = 0;
  Ran r;
  const bool spawned = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ) == 0;
  posix_spawn_file_actions_destroy(&actions);
  if (spawned) {
    const auto end = std::chrono::steady_clock::now() + kTimeLimit;
    int status = 0;
    for (;;) {
      const pid_t w = ::waitpid(pid, &status, WNOHANG);
      if (w == pid) break;
      if (std::chrono::steady_clock::now() > end) {
        r.timed_out = true;
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (WIFEXITED(status)) r.exit = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) r.signal = WTERMSIG(status);
  }
  ::close(fd);
  r.console = testing::read_file(out);
  fs::remove(out);
  return r;
}

// The first line of text holding one of the needles, "" when none does.
std::string line_with(const std::string& text, std::initializer_list<const char*> needles) {
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);)
    for (const char* n : needles)
      if (l.find(n) != std::string::npos) return l;
  return {};
}

// Whether the word at `at` of line stands alone: no letter or digit either side.
bool alone(const std::string& line, std::size_t at, std::size_t length) {
  const auto plain = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) == 0; };
  return (at == 0 || plain(line[at - 1])) && (at + length == line.size() || plain(line[at + length]));
}

// The first line that holds a non-finite value as the program prints one.
std::string nonfinite_line(const std::string& text) {
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);)
    for (const char* w : {"NaN", "nan", "Infinity", "Inf", "inf"})
      for (std::size_t at = l.find(w); at != std::string::npos; at = l.find(w, at + 1))
        if (alone(l, at, std::strlen(w))) return l;
  return {};
}

const std::set<std::string> kOwnFiles = {"SOLV.LST",          test::kDeckFile,   test::kListingFile,
                                         test::kErrorFile,    test::kProgressFile, test::kConvergenceFile,
                                         test::kResultFile,   "NPTP",            "OPTP"};

// A tape case: the restart's deck, the tape it takes and its form.
struct Restart {
  std::string deck;
  TapeForm form = TapeForm::checked;
  std::string tape;
};

std::vector<std::string> check(const DeckRun& run, const Ran& r) {
  std::vector<std::string> f;
  if (const auto l = line_with(r.console, {"AddressSanitizer", "LeakSanitizer", "runtime error:"}); !l.empty())
    f.push_back("sanitizer: " + l);
  if (r.timed_out) f.push_back("no end within the time limit");
  if (r.signal == SIGXFSZ) f.push_back("a file past the size limit (an unbounded write)");
  else if (r.signal != 0) f.push_back("signal " + std::to_string(r.signal));
  const std::string listing = run.text(test::kListingFile);
  if (const auto l = line_with(r.console + listing, {"SYSTEM ABORT"}); !l.empty()) f.push_back("abort: " + l);
  if (r.exit == 0) {
    for (const char* name : {test::kListingFile, test::kResultFile})
      if (const auto l = nonfinite_line(run.text(name)); !l.empty())
        f.push_back(std::string("normal end with a non-finite value in ") + name + ": " + l);
  }
  if (r.exit != 0 && r.exit != 1 && !r.timed_out && r.signal == 0)
    f.push_back("exit status " + std::to_string(r.exit));
  for (const auto& name : run.files())
    if (!kOwnFiles.contains(name)) f.push_back("file left: " + name);
  return f;
}

// Extreme and ordinary figures for the model cases.
const std::vector<std::string> kFigures = {
    "0.0",     "-1.0",    "0.5",      "0.49999", "-0.99",   "1.0",     "-1.0E+4", "1.0E+38", "-1.0E+38",
    "9.9E+37", "3.4E+38", "1.0E-38",  "1.0E-45", "1.0E-30", "1.0E+20", "-1.0E+20", "1.0E+10", "2.0",
    "1.0E+4",  "0.3",     "18.0",     "-18.0",   "1.0E+30", "0.0001",  "1.0E+39", "-0.5",    "100.0"};

template <class T>
const T& pick(std::mt19937_64& g, const std::vector<T>& v) {
  return v[g() % v.size()];
}

std::string figure(std::mt19937_64& g) {
  if (g() % 4 != 0) return pick(g, kFigures);
  // A random figure of random size, positive or negative.
  const int exponent = static_cast<int>(g() % 81) - 40;
  const double mantissa = 1.0 + static_cast<double>(g() % 9000) / 1000.0;
  char text[32];
  std::snprintf(text, sizeof text, "%s%.1fE%+03d", g() % 2 ? "-" : "", mantissa, exponent);
  return text;
}

const std::vector<std::string> kCheckpoints = {"", "CHKPNT\n", "CHKPNT LAST\n"};

const std::vector<std::string> kSolvers = {"", "", "SOLVER = PCG, 1.0E-10, 20000\n", "SOLVER = METI\n"};

Case model_case(std::uint64_t seed, std::mt19937_64& g, std::string& deck_text) {
  ModelValues m;
  std::string* slots[] = {&m.e,  &m.nu,         &m.gamm,       &m.gx,        &m.gy,
                          &m.u,  &m.factors[0], &m.factors[1], &m.factors[2]};
  const char* names[] = {"E", "NU", "GAMM", "GX", "GY", "U", "F1", "F2", "F3"};
  Case c{seed, "model", TapeForm::checked, ""};
  const int changes = 1 + static_cast<int>(g() % 3);
  for (int k = 0; k < changes; ++k) {
    const std::size_t s = g() % std::size(slots);
    *slots[s] = figure(g);
    c.what += std::string(names[s]) + "=" + *slots[s] + " ";
  }
  const std::string& solver = pick(g, kSolvers);
  c.what += solver.empty() ? "SDCO" : solver.substr(9, solver.find_first_of(",\n") - 9);
  const std::string& checkpoints = pick(g, kCheckpoints);
  c.what += ' ' + checkpoints.substr(0, checkpoints.find('\n'));
  deck_text = deck(solver + checkpoints, m, 3);
  return c;
}

// The restart card, a checkpoint card or none, and whether the history
// goes on for a fourth interval; the deck of that restart.
std::string restart_deck(std::mt19937_64& g, int restart, std::string& what) {
  std::string control = restart == 0 ? "RESTART\n" : "RESTART " + std::to_string(restart) + "\n";
  if (g() % 2) control += "CHKPNT\n";
  const bool goes_on = g() % 3 != 0;
  what += "| " + control.substr(0, control.find('\n')) + (goes_on ? " with a fourth interval" : "");
  return deck(control, ModelValues{}, goes_on ? 4 : 0, false);
}

const char* form_name(TapeForm form) { return form == TapeForm::checked ? "checked" : "without checks"; }

Case tape_case(std::uint64_t seed, std::mt19937_64& g, TapeForm form, Restart& r) {
  Case c{seed, "tape", form, ""};
  r.form = form;
  r.tape = base_tape(form);
  const int damages = 1 + static_cast<int>(g() % 3);
  for (int k = 0; k < damages && r.tape.size() >= 4; ++k) damage_bytes(g, r.tape, c.what);
  const int restart = static_cast<int>(g() % 5);  // 0: "RESTART" without a number
  r.deck = restart_deck(g, restart, c.what);
  return c;
}

// A damage in the checkpoint of interval k is read by a restart at k + 1
// to 4 and by one after the last checkpoint.
Case word_case(std::uint64_t seed, std::mt19937_64& g, std::optional<TapeForm> forced, Restart& r) {
  const TapeForm drawn = g() % 3 == 0 ? TapeForm::checked : TapeForm::unchecked;
  Case c{seed, "word", forced.value_or(drawn), ""};
  r.form = c.form;
  r.tape = base_tape(c.form);
  int interval = damage_checkpoint_word(g, r.tape, c.what);
  if (g() % 4 == 0) interval = std::max(interval, damage_checkpoint_word(g, r.tape, c.what));
  const int first = std::clamp(interval + 1, 1, 4);
  const int pick_restart = static_cast<int>(g() % static_cast<std::uint64_t>(4 - first + 2));
  r.deck = restart_deck(g, pick_restart == 0 ? 0 : first + pick_restart - 1, c.what);
  return c;
}

// The results every restart of a history must give, those of a run of the
// whole history at once: three intervals, or four when it goes on.
const ResultVectors& uninterrupted(bool goes_on) {
  static std::map<bool, ResultVectors> runs;
  if (!runs.contains(goes_on)) {
    DeckRun run(deck("", ModelValues{}, goes_on ? 4 : 3), test::DeckOptions{4, {" MMEM 8", " PMEM 8"}});
    const Ran r = spawn_program(run);
    runs[goes_on] = r.exit == 0 ? result_vectors(run.text(test::kResultFile)) : ResultVectors{};
  }
  return runs[goes_on];
}

// The steps the restart of the deck gives from the undamaged tape.
const std::set<std::string>& undamaged_steps(const std::string& deck_text, TapeForm form) {
  static std::map<std::pair<std::string, TapeForm>, std::set<std::string>> steps;
  const auto key = std::make_pair(deck_text, form);
  if (!steps.contains(key)) {
    DeckRun run(deck_text, test::DeckOptions{4, {" MMEM 8", " PMEM 8"}});
    std::ofstream(run.dir() / "OPTP", std::ios::binary) << base_tape(form);
    const Ran r = spawn_program(run);
    steps[key] = r.exit == 0 ? step_titles(result_vectors(run.text(test::kResultFile))) : std::set<std::string>{};
  }
  return steps[key];
}

// A restart that ended normally: its results against those it must give.
void compare_results(const DeckRun& run, const Restart& r, Outcome& o) {
  const bool goes_on = r.deck.find("INTERVAL       4") != std::string::npos;
  const std::string differ = results_differ(result_vectors(run.text(test::kResultFile)), uninterrupted(goes_on),
                                            undamaged_steps(r.deck, r.form));
  if (differ.empty()) return;
  if (r.form == TapeForm::checked)
    o.findings.push_back("normal end with results other than the undamaged restart's: " + differ);
  else
    o.notes.push_back("other results from a tape without checks: " + differ);
}

Outcome run_restart(Case c, const Restart& r) {
  Outcome o;
  o.c = std::move(c);
  DeckRun run(r.deck, test::DeckOptions{4, {" MMEM 8", " PMEM 8"}});
  std::ofstream(run.dir() / "OPTP", std::ios::binary) << r.tape;
  const Ran ran = spawn_program(run);
  o.exit = ran.exit;
  o.findings = check(run, ran);
  if (ran.exit == 0) compare_results(run, r, o);
  o.message = line_with(run.text(test::kErrorFile), {"FATAL", "ERROR", "ABORT"});
  if (o.message.empty()) o.message = line_with(ran.console, {"FATAL", "ERROR", "ABORT"});
  return o;
}

Outcome run_fresh(Case c, const std::string& deck_text) {
  Outcome o;
  o.c = std::move(c);
  DeckRun run(deck_text, test::DeckOptions{4, {" MMEM 8", " PMEM 8"}});
  const Ran ran = spawn_program(run);
  o.exit = ran.exit;
  o.findings = check(run, ran);
  o.message = line_with(run.text(test::kErrorFile), {"FATAL", "ERROR", "ABORT"});
  if (o.message.empty()) o.message = line_with(ran.console, {"FATAL", "ERROR", "ABORT"});
  return o;
}

void report(const Outcome& o, bool verbose) {
  if (verbose || !o.findings.empty() || !o.notes.empty())
    std::printf("seed %llu %s%s exit %d: %s\n    %s\n", static_cast<unsigned long long>(o.c.seed), o.c.kind.c_str(),
                o.c.kind == "model" ? "" : (std::string(" ") + form_name(o.c.form)).c_str(), o.exit,
                o.c.what.c_str(), o.message.c_str());
  for (const auto& f : o.findings) std::printf("  FINDING %s\n", f.c_str());
  for (const auto& n : o.notes) std::printf("  NOTE %s\n", n.c_str());
  std::fflush(stdout);
}

}  // namespace

const std::string& base_tape(TapeForm form) {
  static const std::string tape = [] {
    DeckRun run(deck("CHKPNT\n", ModelValues{}, 3));
    const Ran r = spawn_program(run);
    return r.exit == 0 ? run.text("NPTP") : std::string();
  }();
  static const std::string unchecked = test::without_checks(tape);
  return form == TapeForm::checked ? tape : unchecked;
}

Outcome run_case(std::uint64_t seed, std::optional<TapeForm> form) {
  std::mt19937_64 g(seed);
  // The form comes from a draw of its own, so that the draws of the first
  // campaigns stay as they were.
  std::mt19937_64 f(seed ^ 0x5851F42D4C957F2DULL);
  const TapeForm drawn = f() % 2 ? TapeForm::unchecked : TapeForm::checked;
  if (g() % 2) {
    Restart r;
    const Case c = tape_case(seed, g, form.value_or(drawn), r);
    return run_restart(c, r);
  }
  std::string deck_text;
  const Case c = model_case(seed, g, deck_text);
  return run_fresh(c, deck_text);
}

Outcome run_word_case(std::uint64_t seed, std::optional<TapeForm> form) {
  std::mt19937_64 g(seed);
  Restart r;
  const Case c = word_case(seed, g, form, r);
  return run_restart(c, r);
}

std::vector<Outcome> campaign(std::uint64_t first, std::uint64_t count, bool verbose) {
  std::vector<Outcome> found;
  for (std::uint64_t s = first; s < first + count; ++s) {
    for (Outcome o : {run_case(s), run_word_case(s)}) {
      report(o, verbose);
      if (!o.findings.empty()) found.push_back(std::move(o));
    }
  }
  return found;
}

}  // namespace zephsol::fuzz
