// Material groups given anew on a restart, through the whole program. An
// embankment of three layers of HEX8 bricks (two by two in plan) on a held
// base is built layer by layer: gravity on the first layer, its material
// changed through material group 5, then the second and third layers
// added. The whole run checkpoints after every interval. A restart at
// interval 4 whose deck gives "MGROUP" anew (group 5 as before, group 6 now
// two other bricks of the second layer, the new group 7 the top layer) and
// a history that changes the materials of groups 6 and 7 and then loads the
// crest must give, from interval 4 on, the results of the whole run of the
// changed deck; so must a later restart from the restart's own tape.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "common/results.h"
#include "support/modeldeck.h"

namespace zephsol::test {
namespace {

constexpr int kLayers = 3;

// Node (i, j, k) of the 3 x 3 x 4 grid and brick (i, j, k) of the 2 x 2 x 3.
int node_id(int i, int j, int k) { return 1 + i + 3 * j + 9 * k; }
int brick_id(int i, int j, int k) { return 1 + i + 2 * j + 4 * k; }

// A group definition: its identifier card and one "F1" card of members.
std::string group(int id, const std::vector<int>& members) {
  std::string c = std::string(8, ' ') + "F1      ";
  for (const int m : members) {
    std::string f = std::to_string(m);
    f.resize(8, ' ');
    c += f;
  }
  while (c.back() == ' ') c.pop_back();
  return card({std::to_string(id)}) + "\n" + c + "\n";
}

std::vector<int> layer(int k) { return {brick_id(0, 0, k), brick_id(1, 0, k), brick_id(0, 1, k), brick_id(1, 1, k)}; }

std::string material(int id, const std::string& e, const std::string& nu) {
  return card({std::to_string(id), "0"}) + "\n" + card({"", "E", e}) + "\n" + card({"", "NU", nu}) + "\n" +
         card({"", "GAMM", "18.0"}) + "\n";
}

// The model: nodes, bricks, supports, element groups (the layers 1 to 3),
// gravity (set 1) and a crest load on the three top nodes of the line x = 1
// (set 2).
std::string model() {
  std::string b = "ELEMENT\n" + card({"1", "HEX8"}) + "\nMATERIAL\n" + material(1, "1.0E+4", "0.3") +
                  material(2, "3.0E+4", "0.25") + material(3, "2.0E+3", "0.35") + "NODE\n";
  for (int k = 0; k <= kLayers; ++k)
    for (int j = 0; j <= 2; ++j)
      for (int i = 0; i <= 2; ++i)
        b += node_card(node_id(i, j, k), std::to_string(i) + ".0", std::to_string(j) + ".0", std::to_string(k) + ".0");
  b += "CONNECTI\n";
  for (int k = 0; k < kLayers; ++k)
    for (int j = 0; j < 2; ++j)
      for (int i = 0; i < 2; ++i)
        b += element_card(brick_id(i, j, k), 1, 0,
                          {node_id(i, j, k), node_id(i + 1, j, k), node_id(i + 1, j + 1, k), node_id(i, j + 1, k),
                           node_id(i, j, k + 1), node_id(i + 1, j, k + 1), node_id(i + 1, j + 1, k + 1),
                           node_id(i, j + 1, k + 1)});
  // The base held; x held on the faces x = 0 and x = 2, y on y = 0 and y = 2.
  const auto hold = [](int first, int last, int step, int c1, int c2) {
    return card({"", std::to_string(first), std::to_string(last), std::to_string(step), "", std::to_string(c1),
                 std::to_string(c2)}) +
           "\n";
  };
  const int top = node_id(2, 2, kLayers);
  b += "CONST\n" + hold(1, 9, 1, 1, 3) + hold(1, node_id(0, 2, kLayers), 3, 1, 1) + hold(3, top, 3, 1, 1);
  for (int k = 0; k <= kLayers; ++k)
    b += hold(node_id(0, 0, k), node_id(2, 0, k), 1, 2, 2) + hold(node_id(0, 2, k), node_id(2, 2, k), 1, 2, 2);
  b += "EGROUP\n";
  for (int k = 0; k < kLayers; ++k) b += group(k + 1, layer(k));
  const std::string last = std::to_string(brick_id(1, 1, kLayers - 1));
  b += "BODY\n" + card({"1"}) + "\n" + card({"", "1", last, "1", "0.0", "0.0", "-1.0"}) + "\n";
  b += "NLOAD\n" + card({"2"}) + "\n";
  for (const int n : {node_id(1, 0, kLayers), node_id(1, 1, kLayers), node_id(1, 2, kLayers)})
    b += card({"", std::to_string(n), "", "", "", "3", "3", "-25.0"}) + "\n";
  return b;
}

// The material groups of the first deck and of the restart's.
std::string first_groups() {
  return "MGROUP\n" + group(5, layer(0)) + group(6, {brick_id(0, 0, 1), brick_id(1, 0, 1)});
}
std::string changed_groups() {
  return "MGROUP\n" + group(5, layer(0)) + group(6, {brick_id(0, 1, 1), brick_id(1, 1, 1)}) + group(7, layer(2));
}

// Intervals 1 to 4, which both decks share: gravity on the first layer,
// its material changed, the second and third layers added.
std::string history_to_4() {
  return "HISTORY\n" + card({"", "INAC", "2"}) + "\n" + card({"", "INAC", "3"}) + "\n" + card({"INTERVAL", "1"}) +
         "\n" + card({"", "BODY", "1", "1.0"}) + "\n" + card({"INTERVAL", "1"}) + "\n" + card({"", "MGCH", "5", "2"}) +
         "\n" + card({"INTERVAL", "1"}) + "\n" + card({"", "ACTI", "2"}) + "\n" + card({"INTERVAL", "1"}) + "\n" +
         card({"", "ACTI", "3"}) + "\n";
}
// The first deck then loads the crest; the changed deck first changes the
// materials of groups 6 and 7.
std::string first_history() {
  return history_to_4() + card({"INTERVAL", "2"}) + "\n" + card({"", "NLOA", "2", "1.0"}) + "\n";
}
std::string changed_history() {
  return history_to_4() + card({"INTERVAL", "1"}) + "\n" + card({"", "MGCH", "6", "3"}) + "\n" +
         card({"", "MGCH", "7", "3"}) + "\n" + card({"INTERVAL", "2"}) + "\n" + card({"", "NLOA", "2", "1.0"}) + "\n";
}

std::string control(const std::string& cards) {
  return "Quorvane EMBK     RUN1\n" + cards + "FIELD 3\nOUTPUT\nDISP = ALL\nSTRE = ALL\nNOUTPUT\nSET 1 = ALL\n"
                                             "OTIM 1 = ALL\nBEGIN BULK\n";
}

std::string whole_deck(const std::string& groups, const std::string& history) {
  return control("CHKPNT\n") + model() + groups + history + "ENDDATA\n";
}

std::string restart_deck(int interval, const std::string& bulk) {
  return control("RESTART " + std::to_string(interval) + "\nCHKPNT\n") + bulk + "ENDDATA\n";
}

bool is_number(const std::string& token) {
  char* end = nullptr;
  std::strtod(token.c_str(), &end);
  return end != token.c_str() && *end == '\0';
}

bool all_high_bytes(const std::string& token) {
  return !token.empty() && std::ranges::all_of(token, [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

std::vector<std::string> tokens(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> out;
  for (std::string t; in >> t;) out.push_back(t);
  return out;
}

// The interval and step a table heading names at its end: "... INTERVAL
// 5  STEP   1", or the same words in Shift-JIS; {0, 0} for another line.
std::pair<int, int> heading_step(const std::string& line) {
  const std::vector<std::string> t = tokens(line);
  const std::size_t n = t.size();
  if (n < 4 || !is_number(t[n - 1]) || !is_number(t[n - 3])) return {0, 0};
  const bool ascii = t[n - 4] == "INTERVAL" && t[n - 2] == "STEP";
  const bool sjis = all_high_bytes(t[n - 2]) && static_cast<unsigned char>(t[n - 4].back()) >= 0x80;
  return ascii || sjis ? std::pair{std::stoi(t[n - 3]), std::stoi(t[n - 1])} : std::pair{0, 0};
}

// The numbers a listing prints, by the interval and step of the heading
// above them: every row whose fields are all numbers, "-", "STRESS" or
// "STRAIN" (the rows of the node and element tables), the rows of the
// material-change reports apart.
struct Listed {
  std::map<std::pair<int, int>, std::vector<std::string>> tables, changes;
};

Listed listed_numbers(const std::vector<std::string>& listing) {
  Listed out;
  std::pair<int, int> step{0, 0};
  bool report = false;
  for (const std::string& line : listing) {
    if (line.empty()) continue;
    if (const auto h = heading_step(line); h.first > 0) {
      step = h;
      report = line.find("M A T E R I A L   C H A N G E") != std::string::npos;
      continue;
    }
    const std::vector<std::string> t = tokens(line.substr(1));
    const bool row = !t.empty() && std::ranges::all_of(t, [](const std::string& w) {
      return is_number(w) || w == "-" || w == "STRESS" || w == "STRAIN";
    });
    if (row && step.first > 0) (report ? out.changes : out.tables)[step].push_back(line);
  }
  return out;
}

// The listed numbers of a restart from interval `first` against the whole
// run's: every table the same, and every material-change report after the
// restart interval. At the restart interval the report also names again the
// materials that changes of earlier intervals put in force.
std::string listings_differ(const Listed& restart, const Listed& whole, int first) {
  const auto from = [first](const auto& m) {
    std::remove_cvref_t<decltype(m)> out;
    for (const auto& [step, rows] : m)
      if (step.first >= first) out[step] = rows;
    return out;
  };
  if (from(restart.tables) != from(whole.tables)) return "the result tables differ";
  if (restart.tables.size() != from(whole.tables).size()) return "tables of other steps";
  auto after = [first](auto m) {
    std::erase_if(m, [first](const auto& e) { return e.first.first <= first; });
    return m;
  };
  if (after(restart.changes) != after(from(whole.changes))) return "the material-change reports differ";
  return {};
}

struct RunFiles {
  int status;
  std::string tape;
  ResultVectors results;
  std::vector<std::string> listing;
  std::string errors;
  std::vector<std::string> progress;
};

RunFiles run(const std::string& deck, const std::string& old_tape = {}) {
  DeckRun r(deck);
  if (!old_tape.empty()) std::ofstream(r.dir() / "OPTP", std::ios::binary) << old_tape;
  const int status = r.run_program();
  return {status, r.text("NPTP"), result_vectors(r.text(kResultFile)), r.listing(), r.text(kErrorFile),
          r.lines(kProgressFile)};
}

// Each restart is compared with the whole run of the changed deck: the
// first from interval 4, the second (from the first's tape, whose bulk data
// it takes) from interval 5, where the new groups change their materials.
TEST(RestartGroups, ARestartGivingMaterialGroupsGoesOnAsTheWholeRunOfTheChangedDeck) {
  const RunFiles first = run(whole_deck(first_groups(), first_history()));
  ASSERT_EQ(first.status, 0) << first.errors;
  const RunFiles changed = run(whole_deck(changed_groups(), changed_history()));
  ASSERT_EQ(changed.status, 0) << changed.errors;
  ASSERT_EQ(steps_from(changed.results, 4).size(), 4u);
  const Listed whole = listed_numbers(changed.listing);
  // Interval 5 gives the material 3 to the bricks of groups 6 and 7.
  const std::vector<std::string> report = {
      "       3            7       8       9      10      11      12"};
  ASSERT_EQ(whole.changes.at({5, 1}), report);
  // The crest load settles the changed deck's embankment otherwise than the
  // first deck's: the new groups matter.
  const auto crest = std::make_pair(std::string("Interval    6, Step    2"), std::string("1"));
  ASSERT_NE(changed.results.at(crest), first.results.at({"Interval    5, Step    2", "1"}));

  const RunFiles restart = run(restart_deck(4, changed_groups() + changed_history()), first.tape);
  ASSERT_EQ(restart.status, 0) << restart.errors;
  EXPECT_EQ(restart.progress.at(0), "      -1,       0");
  EXPECT_EQ(step_titles(restart.results), steps_from(changed.results, 4));
  EXPECT_EQ(results_differ(restart.results, changed.results, steps_from(changed.results, 4)), "");
  const Listed restarted = listed_numbers(restart.listing);
  EXPECT_EQ(listings_differ(restarted, whole, 4), "");
  EXPECT_EQ(restarted.changes.at({5, 1}), report);

  // The restart's tape carries the new groups, with its bulk data.
  const RunFiles again = run(restart_deck(5, ""), restart.tape);
  ASSERT_EQ(again.status, 0) << again.errors;
  EXPECT_EQ(step_titles(again.results), steps_from(changed.results, 5));
  EXPECT_EQ(results_differ(again.results, changed.results, steps_from(changed.results, 5)), "");
  const Listed again_listed = listed_numbers(again.listing);
  EXPECT_EQ(listings_differ(again_listed, whole, 5), "");
  // Its first report names again the material of interval 2, in force.
  const std::vector<std::string> again_report = {"       2            1       2       3       4", report[0]};
  EXPECT_EQ(again_listed.changes.at({5, 1}), again_report);
}

// A restart whose material groups name an element the model lacks ends
// before its first interval, as a fresh run of that deck would.
TEST(RestartGroups, AGroupNamingAnUnknownElementEndsTheRestartBeforeItsIntervals) {
  const RunFiles first = run(whole_deck(first_groups(), first_history()));
  ASSERT_EQ(first.status, 0) << first.errors;
  const std::string groups = changed_groups() + group(8, {brick_id(1, 1, 2), 99});
  const RunFiles restart = run(restart_deck(4, groups), first.tape);
  EXPECT_EQ(restart.status, 1);
  EXPECT_TRUE(has_line(restart.listing, "0*** USER FATAL MESSAGE 1704, ELEMENT    99 IN MGROUP     8 NOT FOUND."))
      << restart.errors;
  EXPECT_NE(restart.errors.find("1704, ELEMENT    99 IN MGROUP     8 NOT FOUND."), std::string::npos);
  EXPECT_TRUE(restart.results.empty());
  EXPECT_EQ(restart.progress.at(0), "      -8,       0");
}

}  // namespace
}  // namespace zephsol::test
