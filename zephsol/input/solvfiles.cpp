// The files a solver list names, checked before any of them is opened.
#include "zephsol/input/solvfiles.h"

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "zephsol/drive/modules.h"
#include "zephsol/exec/records.h"
#include "zephsol/exec/runend.h"
#include "zephsol/exec/units.h"
#include "zephsol/input/solvlst.h"

namespace zephsol {

namespace {

namespace fs = std::filesystem;

enum class Role { Own, Input, Output };

struct RunFile {
  std::string label;  // the key, or the name of a file of the run's own
  std::string name;
  Role role;
};

constexpr int kWorkFiles = 99;  // "WORK" and two digits

// Own files first, then inputs, then outputs, so that a refusal names the
// later key of the two first.
std::vector<RunFile> run_files() {
  std::vector<RunFile> files;
  auto own = [&](const std::string& name) { files.push_back({name, name, Role::Own}); };
  own(kLockFile);
  own(file_followed(solvky_file_name("NPTP")) + ".NEW");
  own(replaced_file(solvky_file_name("STAT")).beside);
  for (int n = 1; n <= kWorkFiles; ++n) own("WORK" + std::string{static_cast<char>('0' + n / 10), static_cast<char>('0' + n % 10)});
  files.push_back({"SOLV.LST", "SOLV.LST", Role::Input});
  for (const char* key : {"INPT", "OPTP"}) files.push_back({key, solvky_file_name(key), Role::Input});
  for (const char* key : {"NPTP", "LIST", "ERRO", "CONV", "POST", "STAT"})
    files.push_back({key, solvky_file_name(key), Role::Output});
  return files;
}

// What makes two names one file.
struct Identity {
  bool exists = false;
  bool special = false;  // exists and is not a regular file
  dev_t dev = 0;
  ino_t ino = 0;
  fs::path path;  // links, "." and ".." resolved as far as the file exists
};

Identity identity_of(const std::string& name) {
  Identity id;
  struct stat st {};
  if (::stat(name.c_str(), &st) == 0) {
    id.exists = true;
    id.special = !S_ISREG(st.st_mode);
    id.dev = st.st_dev;
    id.ino = st.st_ino;
  }
  std::error_code ec;
  const fs::path whole = fs::absolute(file_followed(name), ec);
  id.path = fs::weakly_canonical(whole, ec);
  if (ec) id.path = whole.lexically_normal();
  return id;
}

bool one_file(const Identity& a, const Identity& b) {
  return a.exists && b.exists ? a.dev == b.dev && a.ino == b.ino : a.path == b.path;
}

// Whether two of the run's files may not be one file.
bool must_differ(const RunFile& a, const RunFile& b, const Identity& file) {
  if (a.role == b.role && a.role != Role::Output) return false;
  return !file.special;
}

[[noreturn]] void refuse(const std::string& line) {
  unit_write_line(sysw().LOGUNT, line);
  end_process(1);
}

}  // namespace

void check_list_files() {
  const std::vector<RunFile> files = run_files();
  std::vector<Identity> ids;
  ids.reserve(files.size());
  for (const RunFile& f : files) ids.push_back(identity_of(f.name));
  for (std::size_t j = 0; j < files.size(); ++j) {
    const RunFile& b = files[j];
    if (b.label == "NPTP" && ids[j].special) refuse(" NPTP is not a regular file: " + b.name);
    for (std::size_t i = 0; i < j; ++i)
      if (one_file(ids[i], ids[j]) && must_differ(files[i], b, ids[j]))
        refuse(" " + b.label + " and " + files[i].label + " name one file: " + b.name);
  }
}

}  // namespace zephsol
