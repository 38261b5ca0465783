// Whole runs of a HEX8 cube through the program on one thread and on four
// (OMP_NUM_THREADS), with every method of solution: the listing, the
// result file and every other file the run leaves are the same byte for
// byte, but for the two times of the end block.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "common/cube_deck.h"
#include "common/deck.h"
#include "common/env.h"
#include "zephsol/sparse/blas.h"

namespace zephsol::test {
namespace {

// A run on `count` threads as OMP_NUM_THREADS asks, the count also fixed
// (kFixedThreads) so that a busy machine cannot bring it down to one.
class ThreadCount {
 public:
  explicit ThreadCount(const char* count) : omp_("OMP_NUM_THREADS", count), fixed_(sparse::kFixedThreads, count) {}

 private:
  zephsol::testing::ScopedEnv omp_, fixed_;
};

// The cube with its displacements, stresses and result file requested.
std::string cube_with_output(int edge, const std::string& solver) {
  std::string deck = hex8_cube_deck(edge, solver);
  const std::string requests = "OUTPUT\nDISP = ALL\nSTRE = ALL\nNOUTPUT\nSET 1 = ALL\nOTIM 1 = ALL\n";
  deck.insert(deck.find("BEGIN BULK"), requests);
  return deck;
}

// Every file of a run of the deck on `threads` threads, the lines with the
// end block's times taken out of the listing; the run ends with `status`.
std::map<std::string, std::string> run_files(const std::string& deck, const char* threads, int status = 0) {
  const ThreadCount count(threads);
  DeckOptions o;
  o.memo = 64;
  o.solvlst = {" MMEM 64"};
  DeckRun run(deck, o);
  EXPECT_EQ(run.run_program(), status);
  std::map<std::string, std::string> files;
  for (const std::string& name : run.files()) {
    if (name != kListingFile) {
      files[name] = run.text(name);
      continue;
    }
    std::string kept;
    for (const std::string& line : run.lines(name))
      if (line.find("TIME(SEC)") == std::string::npos) kept += line + "\n";
    files[name] = kept;
  }
  return files;
}

void expect_same_files(const std::map<std::string, std::string>& one,
                       const std::map<std::string, std::string>& four) {
  ASSERT_EQ(one.size(), four.size());
  for (const auto& [name, text] : one) {
    ASSERT_TRUE(four.contains(name)) << name;
    EXPECT_TRUE(four.at(name) == text) << name << " differs between one and four threads";
  }
}

// The deck with node `node`'s z coordinate (its card's last field) set to z.
std::string with_node_z(std::string deck, int node, const std::string& z) {
  std::string id = std::to_string(node);
  id.resize(8, ' ');
  const std::size_t at = deck.find("\n" + id);
  EXPECT_NE(at, std::string::npos) << node;
  const std::size_t end = deck.find('\n', at + 1);
  deck.replace(at + 1 + 32, end - (at + 1 + 32), z);
  return deck;
}

TEST(ThreadRuns, OneAndFourThreadsWriteTheSameFiles) {
  for (const char* solver : {"METI", "", "PCG,1.0E-10,2000"}) {
    SCOPED_TRACE(std::string("SOLVER ") + solver);
    const std::string deck = cube_with_output(12, solver);
    const auto one = run_files(deck, "1");
    const auto four = run_files(deck, "4");
    ASSERT_TRUE(one.contains(kResultFile));
    EXPECT_GT(one.at(kResultFile).size(), 100000u);
    ASSERT_EQ(one.size(), four.size());
    for (const auto& [name, text] : one) {
      ASSERT_TRUE(four.contains(name)) << name;
      EXPECT_TRUE(four.at(name) == text) << name << " differs between one and four threads";
    }
  }
}

// Two corner nodes of a cube's side pulled below the layer under them, one
// near the bottom and one near the top: the brick above each finds no
// positive Jacobian at its point nearest that corner. The element loop
// meets them on its helper threads, in batches far apart, and reports them
// (-8001, the run ending after the module) as one thread does.
TEST(ThreadRuns, ElementErrorsFoundOnThreadsComeOutAsOnOneThread) {
  // Lattice point (12, 12, z) of the 13-point edge is node 12 + 13 (12 + 13 z)
  // + 1, the top corner of brick (11, 11, z - 1), brick 11 + 12 (11 + 12 (z - 1)) + 1.
  const std::string deck = with_node_z(with_node_z(cube_with_output(12, "METI"), 338, "-1.0"), 1859, "8.0");
  const auto one = run_files(deck, "1", 1);
  ASSERT_TRUE(one.contains(kErrorFile));
  const std::string& log = one.at(kErrorFile);
  EXPECT_NE(log.find("JACOBIAN DETERMINANT LESS THAN 0.  ELEMENT ID=     144"), std::string::npos) << log;
  EXPECT_NE(log.find("JACOBIAN DETERMINANT LESS THAN 0.  ELEMENT ID=    1440"), std::string::npos) << log;
  expect_same_files(one, run_files(deck, "4", 1));
}

// The cube's bricks of odd number in an elastic material (2), those of
// even number in the "ZUZUZERUR" rock model (kind 2, a straight envelope,
// 1) whose tensile vertex lies at a compression of 0.3: the stress
// recovery starts from no stress, so each point of the even bricks prints
// warning 8201 (tensile failure), the odd ones none. The recovery meets
// them among the others on its helper threads and prints them as one
// thread does.
TEST(ThreadRuns, WarningsFromTheStressRecoveryComeOutAsOnOneThread) {
  using cube_detail::card;
  std::string deck = cube_with_output(12, "METI");
  const std::size_t from = deck.find("MATERIAL\n"), to = deck.find("NODE\n");
  std::string material = "MATERIAL\n" + card({"1", "2", "0"});
  for (const auto& [name, value] : std::vector<std::pair<std::string, std::string>>{
           {"C", "0.0"}, {"PHAI", "30.0"}, {"DZER", "1.0E+4"}, {"DFAI", "1000.0"}, {"DTOK", "0.0"},
           {"POZE", "0.25"}, {"POFA", "0.25"}, {"YURU", "1.0"}, {"POTO", "1.0"}, {"TAUR", "10.0"},
           {"SIGT", "0.3"}, {"HORA", "1.0"}, {"ALPHA", "0.0"}, {"K", "0.5"}, {"GAMM", "1.0"}})
    material += card({"", name, value});
  material += card({"2", "0"}) + card({"", "E", "1000.0"}) + card({"", "NU", "0.25"}) + card({"", "GAMM", "1.0"});
  deck.replace(from, to - from, material);
  for (int id = 1; id <= 12 * 12 * 12; id += 2) {
    std::string head = std::to_string(id);
    head.resize(8, ' ');
    const std::size_t at = deck.find("\n" + head + "1               1       ");
    ASSERT_NE(at, std::string::npos) << id;
    deck[at + 1 + 8 + 16] = '2';
  }
  const auto one = run_files(deck, "1");
  ASSERT_TRUE(one.contains(kListingFile));
  const std::string& listing = one.at(kListingFile);
  EXPECT_NE(listing.find("WARNING MESSAGE 8201"), std::string::npos);
  EXPECT_NE(listing.find("ELEM NO =    1728"), std::string::npos);
  EXPECT_EQ(listing.find("ELEM NO =    1727"), std::string::npos);
  expect_same_files(one, run_files(deck, "4"));
}

}  // namespace
}  // namespace zephsol::test
