// Rewriting the end of a problem tape through a copy of its file.
#include "zephsol/dbio/tapecopy.h"

#include <unistd.h>

#include <array>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "zephsol/dbio/directory.h"
#include "zephsol/dbio/filesys.h"
#include "zephsol/dbio/punits.h"
#include "zephsol/exec/msg.h"
#include "zephsol/exec/units.h"

namespace zephsol {

namespace {

namespace fs = std::filesystem;

// The unit of a data block, made its current one.
word current_unit(word file) {
  word name = 0;
  DBNAME(file, name);
  FILCTL& f = filctl();
  f.curfil = file;
  f.curunt = entry_unit(dbio_state().dbst.at(dbst_index(file)));
  f.name8[0] = name;
  return f.curunt;
}

std::string copy_name(const std::string& name) { return name + ".NEW"; }

// The copy being written, which every end of the run removes: noted before
// the copy is made, forgotten once it has replaced the file.
struct UnfinishedCopy {
  std::array<char, 4096> path{};
  volatile std::sig_atomic_t noted = 0;
};
UnfinishedCopy g_unfinished;

}  // namespace

void tape_continue_in_copy(word file) {
  const word unit = current_unit(file);
  // The file a link names is copied and replaced; the link stays.
  const std::string name = file_followed(unit_file_name(unit));
  const std::string copy = copy_name(name);
  if (copy.size() < g_unfinished.path.size()) {
    g_unfinished.noted = 0;
    std::memcpy(g_unfinished.path.data(), copy.c_str(), copy.size() + 1);
    g_unfinished.noted = 1;
  }
  std::error_code ec;
  fs::remove(copy, ec);
  fs::copy_file(name, copy, ec);
  if (ec) MSGPUT(-3993, filctl().name8[0], unit);
  unit_move_to_file(copy);
}

void tape_copy_replaces(word file) {
  const word unit = current_unit(file);
  const std::string copy = unit_file_name(unit);
  const std::string name = copy.substr(0, copy.size() - copy_name("").size());
  std::error_code ec;
  fs::rename(copy, name, ec);
  if (ec) MSGPUT(-3993, filctl().name8[0], unit);
  g_unfinished.noted = 0;
  unit_move_to_file(name);
}

void tape_copy_discard(word file) {
  const std::string name = unit_file_name(current_unit(file));
  if (name.empty()) return;
  std::error_code ec;
  fs::remove(copy_name(file_followed(name)), ec);
}

void tape_copy_remove_unfinished() {
  if (g_unfinished.noted == 0) return;
  ::unlink(g_unfinished.path.data());
  g_unfinished.noted = 0;
}

}  // namespace zephsol
