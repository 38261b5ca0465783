// Whole-run fuzzing of the program: damaged old problem tapes and model
// values (material and load figures, extreme ones included) run through
// the solver program on scratch directories.
//
// Every case comes from one number, its seed, and its kind: the same seed
// gives the same deck, the same tape damage and the same run. A seed gives
// two cases:
//   - run_case: a restart from a tape damaged blindly in its bytes (any
//     set, the file system's own words included), or a fresh run with
//     extreme model figures (the kinds of the first campaigns, whose seeds
//     replay);
//   - run_word_case: a restart from a tape with one or two words of its
//     checkpoints damaged: any word a restart reads (set headers, counter
//     records, data-block headers and records) set to an extreme integer,
//     moved by a few, or set to a non-finite or huge REAL figure, or a term
//     of a stored displacement, force or load vector set to a non-finite or
//     huge double.
// A restart takes its tape with the checks of its sets, as the program
// writes it, or without them (words 6-8 of the set headers cleared), as
// the program wrote tapes before it checked them.
//
// A case is a finding when the run
//   - was reported by a sanitizer (its standard error holds a report),
//   - ended on a signal, a time-out, the signal handler's abort line or the
//     limit of the size of a file (an unbounded write),
//   - ended normally (exit 0) with a non-finite value in the listing or the
//     result file,
//   - restarted from a checked tape and ended normally with results other
//     than those of the same restart from the undamaged tape: a result
//     vector of a step different from the uninterrupted run's, or a step
//     that restart gives missing, or
//   - left a work file (or any file the run does not own) in its directory.
// An error end with a message (exit 1) is an ordinary outcome. A restart
// from a tape without checks that ends normally with other results is
// noted, not a finding: no range or consistency test can tell every
// damaged figure from a true one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zephsol::fuzz {

// The two forms of a problem tape.
enum class TapeForm { checked, unchecked };

// One case of the campaign.
struct Case {
  std::uint64_t seed = 0;
  std::string kind;     // "tape", "word" or "model"
  TapeForm form = TapeForm::checked;
  std::string what;     // the damage or the values changed, for the report
};

// What one run gave.
struct Outcome {
  Case c;
  int exit = 0;                       // exit status, -1 when not exited
  std::string message;                // the first fatal line of the run
  std::vector<std::string> findings;  // empty when the run was sound
  std::vector<std::string> notes;     // other results from a tape without checks
};

// The clean problem tape of the base deck (checkpoints of every interval),
// written once by a run of the program, in the form asked; empty when that
// run failed.
const std::string& base_tape(TapeForm form = TapeForm::checked);

// Builds and runs the case of seed, checking the run as above; the form of
// the tape as the seed draws it, or the one given.
Outcome run_case(std::uint64_t seed, std::optional<TapeForm> form = {});
Outcome run_word_case(std::uint64_t seed, std::optional<TapeForm> form = {});

// Runs both cases of the seeds first, first + 1, ..., first + count - 1 and
// prints one line per finding and per note (and, with verbose, one per
// case) on standard output. Returns every outcome that has a finding.
std::vector<Outcome> campaign(std::uint64_t first, std::uint64_t count, bool verbose);

}  // namespace zephsol::fuzz
