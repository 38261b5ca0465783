// The results of a run as its result file gives them, and their comparison
// with a reference run's.
#pragma once

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace zephsol::test {

// The result vectors of a result file (the FEMAP neutral file the program
// writes), keyed by the title of their output set ("Interval    3, Step
// 1") and their vector identifier, each with the lines of its values.
using ResultVectors = std::map<std::pair<std::string, std::string>, std::vector<std::string>>;
ResultVectors result_vectors(const std::string& text);

// The titles of the output sets (the steps) of the vectors.
std::set<std::string> step_titles(const ResultVectors& v);

// The titles of the steps of the vectors from interval `first` on.
std::set<std::string> steps_from(const ResultVectors& v, int first);

// How the results of a restart differ from what it must give: every vector
// the same as the uninterrupted run's vector of that step, and every step
// of `steps` given. "" when they agree.
std::string results_differ(const ResultVectors& run, const ResultVectors& uninterrupted,
                           const std::set<std::string>& steps);

}  // namespace zephsol::test
