// Checkpoints of integration points under equal principal stresses, and the
// restarts from them, through the whole program: one element of each
// continuum family (a HEX8 cube, a QPLAN4 square in plane strain, a QAX4
// ring section), of material kinds 0, 1, 2, 3 and 5, held on every face and
// heated in three intervals, so that each of its points is hydrostatic at
// every checkpoint (the held expansion alpha T in all three directions), then
// pressed through its top in a fourth. The whole run checkpoints after every
// interval; a restart from each checkpoint (the model set-up's and those of
// intervals 1 to 3) ends normally with the result vectors of every step
// after it the same, to the last figure, as the whole run's. A hydrostatic
// point's effective stress is a square root of a J2 that rounding can leave
// just below 0, and its principal stresses the roots of a cubic with a
// triple root: neither may turn into a figure that the restart's check of
// the states refuses.
#include <gtest/gtest.h>

#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "common/deck.h"
#include "common/results.h"
#include "support/gridmesh.h"

namespace zephsol::test {
namespace {

// Nodes of the element and its supports: every face held but the top,
// whose normal displacement is the set "DISP" 1, held (factor 0) while the
// element is heated and pushed down 0.001 in the last interval.
struct Element {
  const char* type;
  std::string nodes_and_supports;
};

std::string node(int id, double x, double y, double z) {
  return card({std::to_string(id), "", field8(x), field8(y), field8(z)}) + "\n";
}
std::string held(int first, int last, int c1, int c2) {
  return card({"", std::to_string(first), std::to_string(last), "1", "", std::to_string(c1), std::to_string(c2)}) +
         "\n";
}
std::string pushed(int first, int last, int c) {
  return "DISP\n" + card({"1"}) + "\n" +
         card({"", std::to_string(first), std::to_string(last), "1", "", std::to_string(c), std::to_string(c), "-0.001"}) +
         "\n";
}

Element hex8() {
  std::string b = "NODE\n";
  const int corner[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
  for (int n = 0; n < 8; ++n) b += node(n + 1, corner[n][0], corner[n][1], corner[n][2]);
  b += "CONNECTI\n" + card({"1", "1", "", "1", "1", "2", "3", "4", "5", "6"}) + "\n" + card({"", "7", "8"}) + "\n";
  b += "CONST\n" + held(1, 8, 1, 2) + held(1, 4, 3, 3) + pushed(5, 8, 3);
  return {"HEX8", b};
}

// The plane square and the ring section from r = 1 to 2: x (r) held
// everywhere, y (z) at the base.
Element planar(const char* type, double r0) {
  std::string b = "NODE\n" + node(1, r0, 0, 0) + node(2, r0 + 1, 0, 0) + node(3, r0 + 1, 1, 0) + node(4, r0, 1, 0);
  b += "CONNECTI\n" + card({"1", "1", "", "1", "1", "2", "3", "4"}) + "\n";
  b += "CONST\n" + held(1, 4, 1, 1) + held(1, 2, 2, 2) + pushed(3, 4, 2);
  return {type, b};
}

struct Material {
  const char* name;
  const char* kind;
  const char* criterion;
  std::vector<std::pair<std::string, double>> values;
};

// c 10 and phi 30 degrees where the kind takes them; alpha 1.0E-5.
const Material kMaterials[] = {
    {"elastic", "0", "0", {{"E", 1.0e4}, {"NU", 0.25}, {"ALPHA", 1.0e-5}}},
    {"MohrCoulomb", "1", "1", {{"E", 1.0e4}, {"NU", 0.25}, {"C", 10.0}, {"PHAI", 30.0}, {"ALPHA", 1.0e-5}}},
    {"Zuzuzerur", "2", "0",
     {{"C", 0.0}, {"PHAI", 30.0}, {"DZER", 1.0e4}, {"DFAI", 1000.0}, {"DTOK", 0.0}, {"POZE", 0.25}, {"POFA", 0.25},
      {"YURU", 1.0}, {"POTO", 1.0}, {"TAUR", 10.0}, {"SIGT", -10.0}, {"HORA", 1.0}, {"ALPHA", 1.0e-5}, {"K", 0.5}}},
    {"Duncan", "3", "0",
     {{"C", 0.0}, {"PHAI", 30.0}, {"DCK", 500.0}, {"DCN", 0.5}, {"DCRF", 0.9}, {"DCKU", 1000.0}, {"DCG", 0.3},
      {"DCF", 0.0}, {"DCD", 0.0}, {"DCPA", 100.0}, {"DCDE", 0.01}, {"ALPHA", 1.0e-5}, {"DCNU", 0.3}}},
    {"ReducedModuli", "5", "0",
     {{"E", 1.0e4}, {"NU", 0.25}, {"C", 10.0}, {"PHAI", 30.0}, {"EMIN", 1000.0}, {"NUMAX", 0.45}, {"ALPHA", 1.0e-5}}},
};

std::string material_cards(const Material& m) {
  return "MATERIAL\n" + material_entry("1", m.kind, m.criterion, m.values);
}

// Heated by 0.1 T, 0.5 T and 0.25 T in the first three intervals, then
// pushed down in two steps.
constexpr double kHeat = 1234.5;

std::string history() {
  std::string b = "HISTORY\n";
  for (const char* part : {"0.1", "0.5", "0.25"})
    b += card({"INTERVAL", "1"}) + "\n" + card({"", "TEMP", "1", part}) + "\n" + card({"", "DISP", "1", "0.0"}) + "\n";
  return b + card({"INTERVAL", "2"}) + "\n" + card({"", "DISP", "1", "1.0"}) + "\n";
}

std::string control(const std::string& card_text) {
  return "Quorvane HYDR     RUN1\n" + card_text + "\nFIELD 3\nOUTPUT\nSTRE = ALL\nNOUTPUT\nSET 1 = ALL\n"
                                                  "OTIM 1 = ALL\nBEGIN BULK\n";
}

std::string whole_deck(const Element& e, const Material& m) {
  return control("CHKPNT") + "ELEMENT\n" + card({"1", e.type}) + "\n" + material_cards(m) + e.nodes_and_supports +
         "TEMPERAT\n" + card({"1"}) + "\n" + card({"", "1", "1", "1", field8(kHeat)}) + "\n" + history() +
         "ENDDATA\n";
}

struct Case {
  Element element;
  Material material;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.element.type << " of " << c.material.name; }

class HydrostaticRestarts : public ::testing::TestWithParam<Case> {};

TEST_P(HydrostaticRestarts, EveryCheckpointRestartsToTheWholeRunsResults) {
  const auto& [element, material] = GetParam();
  std::string tape;
  ResultVectors whole;
  {
    DeckRun run(whole_deck(element, material));
    ASSERT_EQ(run.run_program(), 0) << run.text(kErrorFile);
    tape = run.text("NPTP");
    whole = result_vectors(run.text(kResultFile));
  }
  ASSERT_EQ(steps_from(whole, 1).size(), 5u);
  // Equal principal stresses give the local safety factor 10 wherever the
  // kind records one (c and phi given).
  if (std::string(material.kind) != "0")
    for (int interval = 1; interval <= 3; ++interval) {
      const auto factor = whole.find({"Interval    " + std::to_string(interval) + ", Step    1", "81001"});
      ASSERT_NE(factor, whole.end()) << interval;
      EXPECT_EQ(factor->second.back(), "       1,  1.000000E+01,") << interval;
    }
  for (int restart = 1; restart <= 4; ++restart) {
    SCOPED_TRACE("RESTART " + std::to_string(restart));
    DeckRun run(control("RESTART " + std::to_string(restart)) + "ENDDATA\n");
    std::ofstream(run.dir() / "OPTP", std::ios::binary) << tape;
    EXPECT_EQ(run.run_program(), 0) << run.text(kErrorFile);
    EXPECT_EQ(run.lines(kProgressFile).at(0), "      -1,       0");
    const ResultVectors got = result_vectors(run.text(kResultFile));
    EXPECT_EQ(step_titles(got), steps_from(whole, restart));
    EXPECT_EQ(results_differ(got, whole, steps_from(whole, restart)), "");
  }
}

std::vector<Case> cases() {
  std::vector<Case> out;
  for (const Element& e : {hex8(), planar("QPLAN4", 0.0), planar("QAX4", 1.0)})
    for (const Material& m : kMaterials) out.push_back({e, m});
  return out;
}

INSTANTIATE_TEST_SUITE_P(ElementsAndKinds, HydrostaticRestarts, ::testing::ValuesIn(cases()),
                         [](const auto& info) {
                           return std::string(info.param.element.type) + "_" + info.param.material.name;
                         });

}  // namespace
}  // namespace zephsol::test
