// The machine's figures for the benchmarks' lines: the three figures of
// /proc/loadavg, and the single-thread DGEMM rate with the kernel set
// OpenBLAS runs.
#pragma once

#include <cstdio>
#include <fstream>
#include <string>

#include "zephsol/sparse/blas.h"

namespace sparse_bench {

inline std::string machine_load() {
  std::ifstream in("/proc/loadavg");
  std::string a, b, c;
  in >> a >> b >> c;
  return a + " " + b + " " + c;
}

// The DGEMM rate (GFLOP/s, products of the given order) beside OpenBLAS's
// kernel set: the one it chose for the processor or OPENBLAS_CORETYPE
// named, which the rate depends on as much as the machine does.
inline std::string dgemm_line(int order, double gflops) {
  const char* kernels = openblas_get_corename();
  char line[200];
  std::snprintf(line, sizeof line, "single-thread DGEMM (order %d): %.2f GFLOP/s, OpenBLAS kernels %s", order, gflops,
                kernels != nullptr ? kernels : "unknown");
  return line;
}

}  // namespace sparse_bench
