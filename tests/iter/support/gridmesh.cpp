/*
 * Writes the bulk data for a structured quad mesh as text cards, formatting each number to fit an
 * 8-column field, and reads back the first stress vector of each element's output points.
 */
#include "support/gridmesh.h"

#include <cstdio>

#include "common/deck.h"
#include "support/results.h"

namespace zephsol::test {

P2 GridMesh::centre(int i, int k) const {
  P2 c{0, 0};
  // Each corner is divided by 4 before summing, so c ends as the corner mean.
  for (const P2& q : {xy(i, k), xy(i + 1, k), xy(i + 1, k + 1), xy(i, k + 1)}) c = {c[0] + q[0] / 4, c[1] + q[1] / 4};
  return c;
}

std::string GridMesh::cards() const {
  std::string b = "ELEMENT\n" + card({"1", "QPLAN4"}) + "\nMATERIAL\n" + card({"1", "0"}) + "\n" +
                  card({"", "E", "1.0E+4"}) + "\n" + card({"", "NU", "0.3"}) + "\nNODE\n";
  // Nodes go out with i varying fastest, matching node_id numbering.
  for (int k = 0; k <= angular; ++k)
    for (int i = 0; i <= radial; ++i) {
      const P2 p = xy(i, k);
      b += card({std::to_string(node_id(i, k)), "", field8(p[0]), field8(p[1]), "0.0"}) + "\n";
    }
  b += "CONNECTI\n";
  for (int k = 0; k < angular; ++k)
    for (int i = 0; i < radial; ++i)
      b += card({std::to_string(element_id(i, k)), "1", "", "1", std::to_string(node_id(i, k)),
                 std::to_string(node_id(i + 1, k)), std::to_string(node_id(i + 1, k + 1)), std::to_string(node_id(i, k + 1))}) +
           "\n";
  return b;
}

std::string field8(double v) {
  char b[32];
  // Tries 6 decimals down to 0, keeping the first that fits: 123.456789 fits at 4 as "123.4568".
  // Text still too long at 0 decimals is returned as is.
  for (int d = 6; d >= 0; --d) {
    std::snprintf(b, sizeof b, "%.*f", d, v);
    if (std::string(b).size() <= 8) break;
  }
  return b;
}

std::string material_entry(const std::string& id, const std::string& kind, const std::string& criterion,
                           const std::vector<std::pair<std::string, double>>& values) {
  std::string b = card({id, kind, criterion}) + "\n";
  for (const auto& [name, v] : values) b += card({"", name, field8(v)}) + "\n";
  return b;
}

std::vector<std::array<double, 6>> centre_stresses(int elements) {
  std::vector<std::array<double, 6>> out;
  // Only vec[0] of each output point is kept.
  for (const EIVWK& p : output_points(elements)) out.push_back(p.vec[0]);
  return out;
}

}  // namespace zephsol::test
