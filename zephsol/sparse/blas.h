// The dense kernels the sparse library calls: the Fortran BLAS symbols of
// the platform's BLAS (OpenBLAS, run single-threaded), declared here, and a
// checked wrapper of the matrix product, whose argument errors are
// reported by blas_argument_error (zephsol/sparse/hherr.h) and stop the
// run. The BLAS does the matrix products and moves words (copies, swaps,
// the largest entry's index); the sums of vectors and of matrix-vector
// products are the library's own loops (zephsol/sparse/vec.h), whose bits
// do not depend on where the operands lie.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>

#include "zephsol/exec/threads.h"
#include "zephsol/sparse/work.h"

extern "C" {
void dgemm_(const char* ta, const char* tb, const int* m, const int* n, const int* k, const double* alpha,
            const double* a, const int* lda, const double* b, const int* ldb, const double* beta, double* c,
            const int* ldc, std::size_t, std::size_t);
void dcopy_(const int* n, const double* x, const int* incx, double* y, const int* incy);
void dswap_(const int* n, double* x, const int* incx, double* y, const int* incy);
int idamax_(const int* n, const double* x, const int* incx);
void openblas_set_num_threads(int);
int openblas_get_num_threads();
char* openblas_get_corename();  // the kernel set OpenBLAS runs ("Haswell", "SkylakeX", ...)
}

namespace zephsol::sparse {

// Runs the BLAS on one thread (the fronts are small; threads slow them).
void blas_single_thread();
// Runs the BLAS on n threads from the next call on.
void blas_threads(i32 n);

// Threads a factorisation may use: the run's count (run_threads), so that
// OMP_NUM_THREADS, the busy-machine rule and the fixed count of kFixedThreads
// hold for it as for every threaded phase.
i32 factor_threads();
using zephsol::kFixedThreads;
// The threads that share the large products of a factorisation while one
// lives (one otherwise): a factorisation holds one for its whole run. The
// BLAS stays on one thread; the team runs independent tasks, each on one
// thread, so a result does not depend on the team's size. The team is the
// calling thread's: a team built on a thread that has one leaves that one
// in place, and a task of a team may build a team of its own, which cuts
// its work for its own size but shares the threads of the outermost team,
// so that threads left without work by one team take tasks of another.
class ProductTeam {
 public:
  explicit ProductTeam(i32 n);
  ~ProductTeam();
  ProductTeam(const ProductTeam&) = delete;
  ProductTeam& operator=(const ProductTeam&) = delete;
  // The team's size; one within a task of the team.
  static i32 size();
  // Runs task(0), ..., task(count - 1) on the team and returns when all
  // are done (in order on the calling thread without a team, and within a
  // task of the team); the team's threads take them before any task
  // started ahead.
  static void run(i32 count, const std::function<void(i32)>& task);
  // Starts task(0), ..., task(count - 1) on the team's other threads and
  // returns at once (without a team it runs them now): the caller goes on
  // with work of its own that touches nothing the tasks touch, then joins
  // them with finish(), taking the tasks no thread has taken yet. Tasks
  // started before are joined first.
  static void start(i32 count, std::function<void(i32)> task);
  static void finish();

 private:
  struct Threads;
  std::unique_ptr<Threads> own_;
  bool owner_ = false;  // it set the thread's team
};

// Memory blocks of a factorisation's own (its threads' scratch, its
// subtrees' storage), kept by the process with their pages for the next
// factorisation: a page written for the first time costs a fault and a
// clear that take far longer than the writes that fill it (tens of times
// longer on virtual machines), and a problem is factorised again at every
// step and iteration. take_block gives the smallest kept block of at least
// `bytes` bytes, else a new one in large pages where the system has them
// (their faults, one per 2 MB, cost a fraction of the small pages' on the
// same memory, the more so from threads at once), null when the system has
// no memory; give_block keeps a block from take_block (null is
// nothing); trim_blocks, at the end of each factorisation, gives back to
// the system the kept blocks that no take has taken since the trim before,
// and all of them when the system has less than an eighth of its memory
// available.
// A block taken again holds what it held: in builds with checks a block of
// a test's size is filled with NaN first, so that a word read before it is
// written shows.
void* take_block(std::size_t bytes);
void give_block(void* p);
void trim_blocks();
// Bytes of the blocks kept and not taken, and of all blocks made so far.
std::size_t kept_block_bytes();
std::size_t made_block_bytes();

// Scratch of the calling thread for the products of a factorisation: it
// grows to the most asked of it and goes back to the kept blocks when the
// thread's outermost product team ends, that is when the factorisation
// ends, on its errors too; a thread of a team gives its scratch back when
// it ends.
class TeamScratch {
 public:
  TeamScratch();
  ~TeamScratch();
  TeamScratch(const TeamScratch&) = delete;
  TeamScratch& operator=(const TeamScratch&) = delete;
  // Room for n doubles; what it held is not kept when it grows.
  void reserve(std::size_t n);
  double* get() const { return data_.get(); }
  void release();
  std::size_t bytes() const { return size_ * sizeof(double); }

 private:
  struct Free {
    void operator()(double* p) const;
  };
  std::unique_ptr<double[], Free> data_;
  std::size_t size_ = 0;
};
// Bytes of scratch the calling thread holds.
std::size_t team_scratch_bytes();
// Gives the calling thread's scratch back now (a thread whose part of the
// work is done).
void release_team_scratch();

// C := alpha op(A) op(B) + beta C, op = "N" or "T", column-major.
void dgemm(char ta, char tb, i32 m, i32 n, i32 k, double alpha, const double* a, i32 lda, const double* b,
           i32 ldb, double beta, double* c, i32 ldc);

inline void dcopy(i32 n, const double* x, i32 incx, double* y, i32 incy) { dcopy_(&n, x, &incx, y, &incy); }
inline void dswap(i32 n, double* x, i32 incx, double* y, i32 incy) { dswap_(&n, x, &incx, y, &incy); }
inline i32 idamax(i32 n, const double* x, i32 incx) { return idamax_(&n, x, &incx); }

}  // namespace zephsol::sparse
