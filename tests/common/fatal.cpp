/*
 * Runs code that must end the run with exit code 1 inside a death-test child, after opening the
 * listing, error log and progress file in a scratch directory. The parent reads the listing and
 * error log back, since nothing else of the child survives. Helpers then search a log for texts,
 * message numbers and reason codes.
 */
#include "common/fatal.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "common/regex.h"
#include "common/scratch.h"
#include "zephsol/exec/records.h"
#include "zephsol/exec/units.h"

namespace zephsol::test {
namespace {

// The run end writes its progress file under the solver list's "STAT" name.
void name_progress_file(const std::string& name) {
  // Every STAT entry gets the name, blank-padded; a name longer than the value field is cut to its
  // width.
  for (auto& e : exec_state().solvky.entry) {
    if (e.key != name_word("STAT")) continue;
    e.value.fill(' ');
    name.copy(e.value.data(), std::min(name.size(), e.value.size()));
  }
}

}  // namespace

FatalOutput fatal_output(const std::function<void()>& fn) {
  const std::filesystem::path dir = testing::make_scratch_dir("zephfatal");
  const std::string listing = dir / "listing.txt", errors = dir / "error.log", progress = dir / "progress.txt";
  // If fn returns, the child exits with 0, so a fn that is not fatal fails the expected exit code
  // 1.
  EXPECT_EXIT(
      {
        std::filesystem::current_path(dir);  // files named by default land there too
        unit_open(::zephsol::kListing, listing, UnitForm::Formatted, UnitStatus::Unknown);
        unit_open(::zephsol::kErrorLog, errors, UnitForm::Formatted, UnitStatus::Unknown);
        unit_open(::zephsol::kProgressFile, progress, UnitForm::Formatted, UnitStatus::Unknown);
        name_progress_file(progress);
        fn();
        std::exit(0);
      },
      ::testing::ExitedWithCode(1), "");
  FatalOutput out{testing::read_file(listing), testing::read_file(errors)};
  testing::remove_scratch_dir(dir);
  return out;
}

std::string fatal_log(const std::function<void()>& fn) { return fatal_output(fn).errors; }

std::string fatal_log(const testing::FreshFileSystem& fs, const std::function<void()>& fn) {
  EXPECT_EXIT(fn(), ::testing::ExitedWithCode(1), "");
  return fs.read("errors");
}

void expect_log_holds(const std::string& log, std::initializer_list<std::string_view> texts) {
  for (std::string_view text : texts)
    EXPECT_NE(log.find(text), std::string::npos) << text << "\nerror log:\n" << log;
}

bool has_message(const std::string& log, word code) {
  // The sign of code is dropped, so -3511 and 3511 both match "MESSAGE 3511," with one or more
  // spaces before the number.
  return std::regex_search(log, std::regex("MESSAGE +" + std::to_string(code < 0 ? -code : code) + ","));
}

bool has_reason(const std::string& log, word p1, word p2) {
  // The closing \b keeps a reason of 12 from matching a log that gives 123.
  return std::regex_search(log,
                           std::regex("REASON CODE = *" + std::to_string(p1) + ", *" + std::to_string(p2) + "\\b"));
}

}  // namespace zephsol::test
