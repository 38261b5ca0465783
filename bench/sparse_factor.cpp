// The numerical factorisation of the sparse library on the matrices of
// cubes of HEX8 elements with three freedoms per node, beside CHOLMOD's
// supernodal factorisation with METIS on the same matrices in the same run.
//
//   bench_sparse_factor [threads] [edge ...]    defaults: OMP_NUM_THREADS or 1; 31 45
//
// Both codes run with the same number of threads T, and both are timed
// warm: each factorises its matrix twice and the second factorisation is
// timed. The thread count goes into OMP_NUM_THREADS and OMP_THREAD_LIMIT
// and the program starts itself again, so that CHOLMOD's OpenMP runtime
// never starts with more threads than asked for; the library's count is
// fixed at T too (kFixedThreads), where a busy machine would otherwise
// bring it down to one.
//
// CHOLMOD runs its OpenMP loops and its BLAS on threads of its own, which
// multiply: it is timed with every split of T between them that splits()
// gives (O threads for the OpenMP loops, B for the BLAS, O x B <= T), and
// each split with two settings of OpenBLAS's wait. OpenBLAS's idle threads
// wait for the next call spinning for 2^n cycles before they sleep, n from
// OPENBLAS_THREAD_TIMEOUT, read once when OpenBLAS loads. With its default
// wait the BLAS threads are at hand at once for CHOLMOD's next call, which
// is fastest on an idle machine; with the least wait (4) they leave the
// processors to CHOLMOD's serial work between its calls and to other
// processes, which is fastest on a shared machine (at T = 8 on 8
// processors, load 4 besides, its BLAS threads took 33 s and 240 s of CPU
// on the 31^3 cube, 9.5 s with the least wait). So CHOLMOD runs in a child
// process of this program for each setting (a line "cholmod O x B" each,
// followed by the setting), and the fastest of all its lines is the
// reference. The library runs once with room to keep its factor in work
// ("in core") and once with the work its analysis asks for ("on file",
// the factor going to its file and read back), in this process, with the
// least wait unless OPENBLAS_THREAD_TIMEOUT is set already. Each line gives
// wall and CPU seconds, GFLOP/s on CHOLMOD's count of the factorisation's
// operations (the same figure for every line of a cube), the ratio of the
// wall time to the reference's, and the machine's load (/proc/loadavg) at
// the end of the timed factorisation. Under each library line, the times
// of the solution of one right-hand side after that factorisation and, with
// the factor in work, of the condition estimate. The single-thread DGEMM
// rate of the same run (order 2000) and OpenBLAS's kernel set come first.
#include <cholmod.h>
#include <omp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "load.h"
#include "sparse_cube.h"
#include "zephsol/sparse/blas.h"
#include "zephsol/sparse/factor.h"
#include "zephsol/sparse/passes.h"
#include "zephsol/sparse/sparse.h"

namespace {

using sparse_bench::hex_cube;
using sparse_bench::Matrix;
using zephsol::sparse::i32;
using Clock = std::chrono::steady_clock;

// The child process that times CHOLMOD gets the cube's edge in this variable.
constexpr const char* kCholmodChild = "ZEPH_BENCH_CHOLMOD";
constexpr const char* kBlasWait = "OPENBLAS_THREAD_TIMEOUT";
constexpr const char* kShortWait = "4";

double cpu_now() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// Wall and CPU seconds of one timed section, and the load after it.
struct Timing {
  double wall = 0, cpu = 0;
  std::string load;
};

template <class F>
Timing timed(F&& run) {
  const auto t0 = Clock::now();
  const double c0 = cpu_now();
  run();
  Timing t;
  t.cpu = cpu_now() - c0;
  t.wall = std::chrono::duration<double>(Clock::now() - t0).count();
  t.load = sparse_bench::machine_load();
  return t;
}

// GFLOP/s of single-thread DGEMM on matrices of order 2000 (the second of
// two products).
double dgemm_rate() {
  const i32 n = 2000;
  std::vector<double> a(static_cast<std::size_t>(n) * n, 0.5), b(a), c(a);
  openblas_set_num_threads(1);
  Timing t;
  for (int rep = 0; rep < 2; ++rep)
    t = timed([&] { zephsol::sparse::dgemm('N', 'N', n, n, n, 1.0, a.data(), n, b.data(), n, 0.0, c.data(), n); });
  return 2.0 * n * n * static_cast<double>(n) / t.wall * 1e-9;
}

// The library's times on `a`: the factorisation, and after it the solution
// of one right-hand side and (the factor in work) the condition estimate.
struct LibraryTimes {
  Timing factor, solve, cond;
  bool cond_timed = false;
};

// The library's factorisation of `a`, the second of two, with `extra` times
// the work its analysis asks for; on_file tells whether the factor went to
// its file.
LibraryTimes library_time(const Matrix& a, double extra, bool& on_file) {
  using namespace zephsol::sparse;
  LibraryTimes t;
  for (int rep = 0; rep < 2; ++rep) {
    std::size_t lwork = 2 * a.rowind.size() + 40 * static_cast<std::size_t>(a.n) + 100000;
    std::vector<double> work(lwork);
    i32 ier = 0, need = 0, needmn = 0;
    xdslin(a.n, 'S', 0, 0, 11, 12, 13, 14, 15, 17, work.data(), static_cast<i32>(lwork), ier);
    if (ier == 0) xdslim('A', a.colptr, a.rowind, work.data(), static_cast<i32>(lwork), ier);
    if (ier == 0) xdslif(work.data(), static_cast<i32>(lwork), need, ier);
    if (ier == 0) xdslom(work.data(), static_cast<i32>(lwork), need, ier);
    if (ier == 0) xdslsf(work.data(), static_cast<i32>(lwork), need, needmn, ier);
    if (ier != 0 || need <= 0) {
      std::printf("library analysis failed: %d (need %d)\n", ier, need);
      return t;
    }
    const i32 lw = static_cast<i32>(std::min(2.0e9, need * extra));
    work.resize(static_cast<std::size_t>(lw));
    if (ier == 0) xdslvm('A', a.colptr, a.rowind, a.values, work.data(), lw, ier);
    if (ier == 0) xdslvf(work.data(), lw, ier);
    double cond = 0;
    i32 inertia[3] = {};
    t.factor = timed([&] {
      if (ier == 0) xdslfa(work.data(), lw, cond, inertia, ier);
    });
    on_file = work[155] > 0.0;
    if (ier != 0) {
      std::printf("library factorisation failed: %d\n", ier);
      return t;
    }
    std::vector<double> x(static_cast<std::size_t>(a.n), 1.0), z(x.size()), s(x.size());
    t.solve = timed([&] { xdslsl(1, x.data(), a.n, work.data(), lw, ier); });
    if (ier != 0) std::printf("library solution failed: %d\n", ier);
    t.cond_timed = !on_file;
    if (t.cond_timed) {
      const Work w(work.data(), lw);
      t.cond = timed([&] { xdslcn(factor_view(w), 1.0, z.data(), s.data()); });
    }
  }
  return t;
}

// The solution's and the condition estimate's times after a library line.
void after_line(const LibraryTimes& t) {
  std::printf("        solution of one right-hand side: wall %.3f s, cpu %.3f s", t.solve.wall, t.solve.cpu);
  if (t.cond_timed) std::printf("; condition estimate: wall %.3f s, cpu %.3f s", t.cond.wall, t.cond.cpu);
  std::printf("   load %s\n", t.cond_timed ? t.cond.load.c_str() : t.solve.load.c_str());
}

// Ways of giving CHOLMOD t threads, as (OpenMP loops, BLAS) pairs whose
// product is t at most: all to one side, the BLAS on half of them (the
// rest left to the serial work between its calls), and the splits between
// the two by powers of two.
struct Split {
  int omp = 1, blas = 1;
  bool operator==(const Split&) const = default;
};
std::vector<Split> splits(int t) {
  std::vector<Split> all = {{t, 1}, {1, t}, {1, std::max(1, t / 2)}};
  for (int b = 2; t / b >= 2; b *= 2) all.push_back({t / b, b});
  std::vector<Split> out;
  for (const Split& s : all)
    if (std::find(out.begin(), out.end(), s) == out.end()) out.push_back(s);
  return out;
}

// CHOLMOD's supernodal factorisations of `a` (METIS) on one analysis: for
// each split of the threads, the second of two factorisations. flops
// receives its operation count.
struct CholmodTime {
  Split split;
  Timing t;
  std::string wait;
};

std::vector<CholmodTime> cholmod_time(const Matrix& a, int threads, double& flops) {
  cholmod_common cm;
  cholmod_start(&cm);
  cm.nmethods = 1;
  cm.method[0].ordering = CHOLMOD_METIS;
  cm.supernodal = CHOLMOD_SUPERNODAL;
  cholmod_sparse* A = cholmod_allocate_sparse(a.n, a.n, a.rowind.size(), 1, 1, -1, CHOLMOD_REAL, &cm);
  auto* p = static_cast<int*>(A->p);
  auto* i = static_cast<int*>(A->i);
  auto* x = static_cast<double*>(A->x);
  for (i32 j = 0; j <= a.n; ++j) p[j] = a.colptr[j] - 1;
  for (std::size_t k = 0; k < a.rowind.size(); ++k) {
    i[k] = a.rowind[k] - 1;
    x[k] = a.values[k];
  }
  cholmod_factor* L = cholmod_analyze(A, &cm);
  flops = cm.fl;
  std::vector<CholmodTime> out;
  for (const Split& s : splits(threads)) {
    omp_set_num_threads(s.omp);
    openblas_set_num_threads(s.blas);
    Timing t;
    for (int rep = 0; rep < 2; ++rep) t = timed([&] { cholmod_factorize(A, L, &cm); });
    out.push_back({s, t, {}});
  }
  omp_set_num_threads(threads);
  openblas_set_num_threads(1);
  cholmod_free_factor(&L, &cm);
  cholmod_free_sparse(&A, &cm);
  cholmod_finish(&cm);
  return out;
}

void line(const char* cube, const char* code, int threads, const Timing& t, double flops, double ref) {
  std::printf("%-7s %-28s %3d %9.3f %9.3f %8.2f %7.2f   %s\n", cube, code, threads, t.wall, t.cpu,
              flops / t.wall * 1e-9, t.wall / ref, t.load.c_str());
}

// The child's part: CHOLMOD's times on the cube of edge k, one line per
// split on standard output: "O B wall cpu flops load".
int cholmod_child(int k, int threads) {
  double flops = 0;
  for (const CholmodTime& c : cholmod_time(hex_cube(k), threads, flops))
    std::printf("%d %d %.17g %.17g %.17g %s\n", c.split.omp, c.split.blas, c.t.wall, c.t.cpu, flops,
                c.t.load.c_str());
  return 0;
}

// CHOLMOD's times on the cube of edge k from a child process of this
// program whose OpenBLAS waits `wait` (nullptr: OpenBLAS's default), each
// marked with the setting; flops receives the factorisation's operations.
std::vector<CholmodTime> cholmod_in_child(int k, const char* wait, double& flops) {
  // The child's environment is made before the fork: this process runs
  // threads, and the child only calls execve.
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view v(*e);
    if (v.rfind(std::string(kBlasWait) + "=", 0) != 0 && v.rfind(std::string(kCholmodChild) + "=", 0) != 0)
      env.emplace_back(v);
  }
  env.push_back(std::string(kCholmodChild) + "=" + std::to_string(k));
  if (wait != nullptr) env.push_back(std::string(kBlasWait) + "=" + wait);
  std::vector<char*> envp;
  for (std::string& v : env) envp.push_back(v.data());
  envp.push_back(nullptr);
  char self[] = "/proc/self/exe";
  char* argv[] = {self, nullptr};
  int fd[2];
  if (pipe(fd) != 0) {
    std::perror("pipe");
    std::exit(1);
  }
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(fd[1], STDOUT_FILENO);
    close(fd[0]);
    close(fd[1]);
    execve(self, argv, envp.data());
    _exit(127);
  }
  close(fd[1]);
  std::string text;
  char buf[4096];
  for (ssize_t n; (n = read(fd[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
  close(fd[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::printf("the CHOLMOD child failed (status %d)\n", status);
    std::exit(1);
  }
  std::vector<CholmodTime> out;
  std::istringstream in(text);
  for (std::string row; std::getline(in, row);) {
    std::istringstream r(row);
    CholmodTime c;
    r >> c.split.omp >> c.split.blas >> c.t.wall >> c.t.cpu >> flops;
    std::getline(r >> std::ws, c.t.load);
    c.wait = wait != nullptr ? std::string("wait ") + wait : "default wait";
    out.push_back(c);
  }
  return out;
}

// Starts the program again with the thread count in the OpenMP variables
// and the library's fixed count, and OpenBLAS's least wait unless it is
// set, unless they already hold them.
void limit_threads(int threads, char** argv) {
  const std::string want = std::to_string(threads);
  const char* mark = std::getenv("ZEPH_BENCH_THREADS");
  if (mark != nullptr && want == mark) return;
  setenv("OMP_NUM_THREADS", want.c_str(), 1);
  setenv("OMP_THREAD_LIMIT", want.c_str(), 1);
  setenv(zephsol::sparse::kFixedThreads, want.c_str(), 1);
  setenv(kBlasWait, kShortWait, 0);
  setenv("ZEPH_BENCH_THREADS", want.c_str(), 1);
  execv("/proc/self/exe", argv);
  std::perror("execv");
  std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  const char* env = std::getenv("OMP_NUM_THREADS");
  const int threads = std::max(1, argc > 1 ? std::atoi(argv[1]) : env != nullptr ? std::atoi(env) : 1);
  limit_threads(threads, argv);
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  if (const char* child = std::getenv(kCholmodChild)) return cholmod_child(std::atoi(child), threads);
  std::vector<int> sizes = {31, 45};
  if (argc > 2) {
    sizes.clear();
    for (int k = 2; k < argc; ++k) sizes.push_back(std::atoi(argv[k]));
  }
  const std::string dgemm = sparse_bench::dgemm_line(2000, dgemm_rate());
  std::printf("%s   load %s\n", dgemm.c_str(), sparse_bench::machine_load().c_str());
  std::printf("%-7s %-28s %3s %9s %9s %8s %7s   %s\n", "cube", "code", "thr", "wall s", "cpu s", "GFLOP/s",
              "ratio", "load after");
  for (int k : sizes) {
    const Matrix a = hex_cube(k);
    const std::string cube = std::to_string(k) + "^3";
    double flops = 0;
    bool file_in = false, file_out = false;
    std::vector<CholmodTime> tc = cholmod_in_child(k, nullptr, flops);
    for (CholmodTime& c : cholmod_in_child(k, kShortWait, flops)) tc.push_back(std::move(c));
    const LibraryTimes ti = library_time(a, 3.0, file_in);
    const LibraryTimes tf = library_time(a, 1.0, file_out);
    const double ref = std::min_element(tc.begin(), tc.end(), [](const CholmodTime& x, const CholmodTime& y) {
                         return x.t.wall < y.t.wall;
                       })->t.wall;
    for (const CholmodTime& c : tc) {
      const std::string code =
          "cholmod " + std::to_string(c.split.omp) + " x " + std::to_string(c.split.blas) + ", " + c.wait;
      line(cube.c_str(), code.c_str(), threads, c.t, flops, ref);
    }
    line(cube.c_str(), file_in ? "library (on file!)" : "library in core", threads, ti.factor, flops, ref);
    after_line(ti);
    line(cube.c_str(), file_out ? "library on file" : "library (in core)", threads, tf.factor, flops, ref);
    after_line(tf);
  }
  return 0;
}
