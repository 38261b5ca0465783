// Signs of the eigenvalues of a dense symmetric matrix from LAPACK: the
// inertia the factorisations count, found independently of them.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

extern "C" void dsyev_(const char* jobz, const char* uplo, const int* n, double* a, const int* lda, double* w,
                       double* work, const int* lwork, int* info, std::size_t, std::size_t);

namespace zephsol::sparse {

// The eigenvalues, ascending, of the m x m matrix a (column-major, its
// lower triangle read).
inline std::vector<double> eigenvalues(std::vector<double> a, int m) {
  std::vector<double> w(static_cast<std::size_t>(m)), work(1);
  if (m == 0) return w;
  int lwork = -1, info = 0;
  dsyev_("N", "L", &m, a.data(), &m, w.data(), work.data(), &lwork, &info, 1, 1);
  lwork = static_cast<int>(work[0]);
  work.resize(static_cast<std::size_t>(lwork));
  dsyev_("N", "L", &m, a.data(), &m, w.data(), work.data(), &lwork, &info, 1, 1);
  EXPECT_EQ(info, 0);
  return w;
}

// Counts of positive, negative and zero eigenvalues (|lambda| <= 1e-12 of
// the largest counted as zero) of the m x m matrix a (column-major, its
// lower triangle read).
inline std::array<int, 3> eigen_signs(std::vector<double> a, int m) {
  if (m == 0) return {0, 0, 0};
  const std::vector<double> w = eigenvalues(std::move(a), m);
  const double big = std::max(std::abs(w.front()), std::abs(w.back()));
  std::array<int, 3> s{};
  for (double x : w) ++s[std::abs(x) <= 1e-12 * big ? 2 : x > 0 ? 0 : 1];
  return s;
}

}  // namespace zephsol::sparse
