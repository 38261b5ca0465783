// A seeded random sweep of the library's entries: each seed draws a matrix
// (a model problem of the tests or random values and structure: symmetric
// indefinite, zero diagonals, zero-block saddle points, unsymmetric for the
// LU path), options, thread counts and work sizes from the least figure to
// room for all, and checks what the library promises of them:
//   - a work size at or above the least figure ends as the run with room
//     for all does (error, inertia, and when it factorises, factor and
//     solution to the bit), or with -501 (or its solution with -601)
//     naming a larger work that ends so (a front above may stop it again,
//     naming a larger one still);
//   - no -502 (storage allocation error) and no stop of the process;
//   - when it factorises, the inertia is LAPACK's count of the eigenvalues'
//     signs (symmetric matrices of a few hundred equations);
//   - a nonsingular matrix of a kind whose every remaining root column can
//     be searched for a pivot that passes the threshold (zero-block saddle
//     points, zero diagonals) is not called singular; for the other kinds
//     such a -503 is only noted.
// Each case runs in a child process of its own, so that a stop of the
// process or a signal is reported with its seed like any other finding.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zephsol::sparse::sweep {

struct Finding {
  std::string invariant;  // a short name, for lists of seeds by invariant
  std::string text;
};

struct Outcome {
  std::uint64_t seed = 0;
  std::string what;                // the case as drawn
  std::vector<std::string> runs;   // one line per run (work, threads, end) and per finding, in order
  std::vector<Finding> findings;   // broken invariants
  std::vector<std::string> notes;  // -503s of nonsingular matrices not covered
};

// The case of one seed, run in a child process (working directory: the
// caller's, where the scratch files go).
Outcome run_isolated(std::uint64_t seed);

// Seeds first .. first + count - 1; verbose: one line per case and per run
// on standard output, and the seeds of each broken invariant at the end.
std::vector<Outcome> campaign(std::uint64_t first, std::uint64_t count, bool verbose);

}  // namespace zephsol::sparse::sweep
