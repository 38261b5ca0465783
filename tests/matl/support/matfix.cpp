/*
 * Sets up and tears down state for material-library tests. bind points the material views at
 * fields of a test's element and point records. MatlTest::SetUp resets the run and material state
 * and rebinds the views for each test. load_table joins entries into one table, unpack expands
 * packed symmetric matrices, and capture_listing collects what unit 6 prints.
 */
#include "matfix.h"

#include "common/scratch.h"

#include <stdlib.h>

#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/regex.h"
#include "zephsol/exec/packed.h"
#include "zephsol/exec/records.h"
#include "zephsol/exec/units.h"
#include "zephsol/matl/mattab.h"

namespace zephsol::test {

void bind(ElemRec& e, PointRec& p) {
  MatlState& st = matl_state();
  // The views hold addresses into e and p, so both records must outlive every material call that
  // reads them.
  st.elem = MatElem{&e.IEXN, &e.IECOD, &e.MATID, &e.ICLASS, &e.NS, e.PROP.data()};
  st.point = MatPoint{p.SW.data(), p.SCR.data(), p.SIG.data(), p.CV3.data(), p.B1.data(),
                      p.B2.data(),  p.B2I.data(), &p.B9,      &p.B10,      p.B11I.data()};
}

void load_table(std::initializer_list<std::vector<word>> entries) {
  std::vector<word> all;
  for (const auto& e : entries) all.insert(all.end(), e.begin(), e.end());
  mattab_load(all, 1);
}

std::vector<double> unpack(const double* d, int n) {
  // Row-major and 1-based through packed_index: for n = 2, a[1] is d[packed_index(1, 2, 2)].
  std::vector<double> a(static_cast<std::size_t>(n * n));
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) a[static_cast<std::size_t>((i - 1) * n + j - 1)] = d[packed_index(i, j, n)];
  return a;
}

void MatlTest::SetUp() {
  reset_exec_state();
  reset_matl_state();
  elem = ElemRec{};
  point = PointRec{};
  // Binding comes after both resets, so the views left in place point at this test's fresh
  // records.
  bind(elem, point);
}

std::string capture_listing(const std::function<void()>& fn) {
  const std::filesystem::path dir = testing::make_scratch_dir("zephmatl");
  unit_open(6, (dir / "listing.txt").string(), UnitForm::Formatted, UnitStatus::Unknown);
  fn();
  // The unit is closed before the file is read, and the directory is removed only once its text is
  // held.
  unit_close(6, false);
  std::string text = testing::read_file(dir / "listing.txt");
  testing::remove_scratch_dir(dir);
  return text;
}

}  // namespace zephsol::test
