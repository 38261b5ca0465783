// Test support for the LU path: matrices by their entries (symmetric
// structure, unsymmetric values), model problems (convection-diffusion,
// random values that delay pivots, a symmetric matrix given as an
// unsymmetric one), and a matrix driven through every entry of the library
// as an unsymmetric one.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <vector>

#include "support/matrix.h"
#include "support/sparse_fixture.h"
#include "support/structure.h"
#include "zephsol/sparse/sparse.h"

namespace zephsol::sparse {

// A matrix by its entries (row, column), 1-based.
struct Unsym {
  i32 n = 0;
  Entries a;  // (column, row): column-major order
  void set(i32 i, i32 j, double v) { a[{j, i}] = v; }
  // Full columns with values, and the lower triangle of the structure.
  void columns(std::vector<i32>& colptr, std::vector<i32>& rowind, std::vector<double>& vals, bool lower) const {
    compressed_columns(n, a, [lower](i32 col, i32 row) { return !lower || row >= col; }, colptr, rowind, vals);
  }
  // ||A x - b||_inf / (||A||_inf ||x||_inf + ||b||_inf), in long double.
  double residual(const std::vector<double>& x, const std::vector<double>& b) const {
    std::vector<long double> y(n, 0.0L), rs(n, 0.0L);
    for (const auto& [cr, v] : a) {
      y[cr.second - 1] += static_cast<long double>(v) * x[cr.first - 1];
      rs[cr.second - 1] += std::fabs(static_cast<long double>(v));
    }
    return relative_residual(y, rs, x, b);
  }
};

// Convection-diffusion on a k^dim grid, central differences: 2 dim on the
// diagonal, -1 -/+ c/2 to the neighbours below/above in each direction (c
// the cell Peclet number of that direction).
inline Unsym convection(i32 k, int dim, const double* c) {
  Unsym m;
  m.n = dim == 2 ? k * k : k * k * k;
  const i32 kz = dim == 2 ? 1 : k;
  auto id = [k](i32 x, i32 y, i32 z) { return (z * k + y) * k + x + 1; };
  for (i32 z = 0; z < kz; ++z)
    for (i32 y = 0; y < k; ++y)
      for (i32 x = 0; x < k; ++x) {
        const i32 p = id(x, y, z);
        const i32 q[3] = {x, y, z};
        m.set(p, p, 2.0 * dim);
        for (int d = 0; d < dim; ++d) {
          i32 lo[3] = {x, y, z}, hi[3] = {x, y, z};
          --lo[d];
          ++hi[d];
          if (q[d] > 0) m.set(p, id(lo[0], lo[1], lo[2]), -1.0 - c[d] / 2);
          if (q[d] + 1 < k) m.set(p, id(hi[0], hi[1], hi[2]), -1.0 + c[d] / 2);
        }
      }
  return m;
}

// Random values on the coupling of a hexahedral mesh, a share of the
// diagonal zero: pivots must be delayed.
inline Unsym random_unsym(i32 nx, i32 dof, double zero_share, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  Unsym m;
  m.n = (nx + 1) * (nx + 1) * (nx + 1) * dof;
  for (auto [i, j] : hex_structure(nx, nx, nx, dof)) {
    m.set(i, j, u(rng));
    m.set(j, i, u(rng));
  }
  for (i32 i = 1; i <= m.n; ++i) m.set(i, i, u(rng) < 2 * zero_share - 1 ? 0.0 : 3.0 * u(rng));
  return m;
}

// A symmetric matrix given as an unsymmetric one: both triangles.
inline Unsym unsym_of(const Sym& s) {
  Unsym m;
  m.n = s.n;
  for (const auto& [cr, v] : s.a) {
    m.set(cr.second, cr.first, v);
    m.set(cr.first, cr.second, v);
  }
  return m;
}

// A matrix through every entry of the library as an unsymmetric one.
struct LuRun : LibraryRun {
  LuRun(const Unsym& m, i32 lw, const std::map<int, double>& options = {}, i32 lunit5 = 15, i32 msglvl = 0)
      : LibraryRun(m.n, lw) {
    xdslin(n, 'U', msglvl, kMsgUnit, 11, 12, 13, 14, lunit5, 17, work.data(), lwork, ier);
    set_options(options);
    std::vector<i32> colptr, rowind;
    std::vector<double> vals;
    m.columns(colptr, rowind, vals, true);
    analyse(colptr, rowind);
    if (ier != 0) return;
    m.columns(colptr, rowind, vals, false);
    values_and_factor(colptr, rowind, vals);
  }
  std::vector<double> diag() const {
    const double* d = work.data() + static_cast<i64>(word(68)) - 1;
    return {d, d + n};
  }
};

}  // namespace zephsol::sparse
