// The results of a run as its result file gives them.
#include "common/results.h"

#include <cstdio>
#include <sstream>

namespace zephsol::test {

namespace {

// Only spaces are trimmed; an empty or all-space string gives "".
std::string trimmed(const std::string& s) {
  const auto first = s.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  const auto last = s.find_last_not_of(' ');
  return s.substr(first, last - first + 1);
}

// Field k (from 0) of a line of comma-separated fields, trimmed.
std::string field(const std::string& line, std::size_t k) {
  std::istringstream in(line);
  std::string f;
  // Reads fields 0 to k in turn, so f ends as field k; with fewer than k+1 fields the result is
  // "". Example: field("7, 12 ,x", 1) is "12".
  for (std::size_t i = 0; i <= k; ++i)
    if (!std::getline(in, f, ',')) return {};
  return trimmed(f);
}

}  // namespace

ResultVectors result_vectors(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  std::map<std::string, std::string> titles;  // output set -> its title
  ResultVectors out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string block = trimmed(lines[i]);
    // A 450 block names an output set: the next line starts with its number, the line after is its
    // title, and both are skipped. A 450 with fewer than two lines after it is ignored.
    if (block == "450" && i + 2 < lines.size()) {
      titles[field(lines[i + 1], 0)] = trimmed(lines[i + 2]);
      i += 2;
    } else if (block == "451") {
      // Vectors, each [set, vector, 1] and its lines up to "-1,0.", up to
      // the line "-1" that ends the block.
      for (++i; i < lines.size() && trimmed(lines[i]) != "-1"; ++i) {
        // Vectors are keyed by their set's title, not its number; a set with no 450 block before
        // it gets the title "", inserted by operator[].
        const auto key = std::make_pair(titles[field(lines[i], 0)], field(lines[i], 1));
        std::vector<std::string>& values = out[key];
        // The "-1,0." line that ends a vector is passed over by the outer loop's increment; a
        // repeated set and identifier appends to the same entry.
        for (++i; i < lines.size() && lines[i].rfind("-1,0.", 0) != 0; ++i) values.push_back(lines[i]);
      }
    }
  }
  return out;
}

std::set<std::string> step_titles(const ResultVectors& v) {
  std::set<std::string> titles;
  for (const auto& [key, values] : v) titles.insert(key.first);
  return titles;
}

std::set<std::string> steps_from(const ResultVectors& v, int first) {
  std::set<std::string> out;
  for (const std::string& title : step_titles(v)) {
    int interval = 0;
    // sscanf matches the spaces in "Interval    3" against the one in the format; titles of
    // another form are left out.
    if (std::sscanf(title.c_str(), "Interval %d", &interval) == 1 && interval >= first) out.insert(title);
  }
  return out;
}

std::string results_differ(const ResultVectors& run, const ResultVectors& uninterrupted,
                           const std::set<std::string>& steps) {
  // Only the vectors of run are checked; one the reference has and run lacks shows up only through
  // the missing-step check below.
  for (const auto& [key, values] : run) {
    const auto ref = uninterrupted.find(key);
    if (ref == uninterrupted.end()) return "a vector no run gives: " + key.first + ", vector " + key.second;
    if (ref->second != values) {
      std::size_t k = 0;
      while (k < values.size() && k < ref->second.size() && values[k] == ref->second[k]) ++k;
      const std::string line = k < values.size() ? values[k] : "(missing)";
      const std::string want = k < ref->second.size() ? ref->second[k] : "(none)";
      return key.first + ", vector " + key.second + ": \"" + trimmed(line) + "\" where \"" + trimmed(want) + "\"";
    }
  }
  const std::set<std::string> given = step_titles(run);
  for (const std::string& s : steps)
    if (!given.contains(s)) return "no results of " + s;
  return {};
}

}  // namespace zephsol::test
