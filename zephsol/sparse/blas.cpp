// Checked wrappers of the matrix products of the BLAS.
#include "zephsol/sparse/blas.h"

#include <sched.h>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <vector>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <fstream>

#include "zephsol/exec/threads.h"
#include "zephsol/sparse/hherr.h"

namespace zephsol::sparse {
namespace {

bool is_trans(char c) {
  c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return c == 'N' || c == 'T' || c == 'C';
}
bool no_trans(char c) { return std::toupper(static_cast<unsigned char>(c)) == 'N'; }

}  // namespace

void blas_single_thread() { blas_threads(1); }

void blas_threads(i32 n) {
  if (openblas_get_num_threads() != n) openblas_set_num_threads(n);
}

namespace {

// Processors this process may run on.
long own_processors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
}

// Processors the one-minute load leaves free, this process (one of the
// running ones the load counts) not counted as busy.
long free_processors(long cpus) {
  double load = 0.0;
  std::ifstream("/proc/loadavg") >> load;
  return cpus - (std::lround(load) - 1);
}

// The count in environment variable `name` (the first of a list), 256 at
// most; 0 when it is unset or holds no count.
long count_in(const char* name) {
  const char* s = std::getenv(name);
  if (s == nullptr || *s == '\0') return 0;
  const long n = std::strtol(s, nullptr, 10);
  return n >= 1 ? std::min(n, 256L) : 0;
}

}  // namespace

i32 factor_threads() {
  if (const long fixed = count_in(kFixedThreads); fixed > 0) return static_cast<i32>(fixed);
  const long cpus = own_processors(), free = free_processors(cpus);
  if (free <= 1) return 1;  // a busy machine: more threads would only wait
  if (const long n = count_in("OMP_NUM_THREADS"); n > 0) return static_cast<i32>(n);
  return static_cast<i32>(std::clamp<long>(free, 1, cpus));
}

namespace {

class Team;
// The team of the calling thread: the one its factorisation built, none
// while it runs a task of a team (a run asked for there takes its tasks in
// order on that thread, unless the task builds a team of its own).
thread_local Team* current = nullptr;

// The team's threads, waiting for tasks between batches. Two batches may
// be open at once: the one the caller runs now (its tasks taken first),
// and one started ahead, whose tasks the threads take when the first has
// none left.
class Team {
 public:
  explicit Team(i32 n) {
    for (i32 k = 1; k < n; ++k) threads_.emplace_back([this] { serve(); });
  }
  ~Team() {
    finish();
    {
      const std::lock_guard<std::mutex> hold(m_);
      stop_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
  }
  i32 size() const { return static_cast<i32>(threads_.size()) + 1; }
  void run(i32 count, const std::function<void(i32)>& task) {
    open(now_, count, &task);
    drain(now_);
  }
  void start(i32 count, std::function<void(i32)> task) {
    finish();
    owned_ = std::move(task);
    open(ahead_, count, &owned_);
  }
  void finish() {
    if (ahead_.task == nullptr) return;
    drain(ahead_);
    owned_ = nullptr;
  }

 private:
  struct Batch {
    const std::function<void(i32)>* task = nullptr;
    i32 count = 0, next = 0, done = 0;
    bool left() const { return task != nullptr && next < count; }
  };
  void open(Batch& b, i32 count, const std::function<void(i32)>* task) {
    {
      const std::lock_guard<std::mutex> hold(m_);
      b = Batch{task, count, 0, 0};
    }
    wake_.notify_all();
  }
  // The caller takes the batch's tasks left, then waits for those taken.
  void drain(Batch& b) {
    std::unique_lock<std::mutex> hold(m_);
    while (b.left()) take(b, hold);
    done_.wait(hold, [&] { return b.done == b.count; });
    b.task = nullptr;
  }
  // Runs the batch's next task with the lock released.
  void take(Batch& b, std::unique_lock<std::mutex>& hold) {
    const i32 k = b.next++;
    const std::function<void(i32)>* task = b.task;
    hold.unlock();
    Team* const was = current;
    current = nullptr;
    (*task)(k);
    current = was;
    hold.lock();
    if (++b.done == b.count) done_.notify_all();
  }
  void serve() {
    std::unique_lock<std::mutex> hold(m_);
    for (;;) {
      wake_.wait(hold, [&] { return stop_ || now_.left() || ahead_.left(); });
      if (stop_) return;
      take(now_.left() ? now_ : ahead_, hold);
    }
  }
  std::vector<std::thread> threads_;
  std::mutex m_;
  std::condition_variable wake_, done_;
  Batch now_, ahead_;
  std::function<void(i32)> owned_;  // the tasks started ahead
  bool stop_ = false;
};

// The product teams alive on the calling thread, and its scratch (given
// back when the last of those teams ends).
thread_local i32 teams = 0;
std::vector<TeamScratch*>& thread_scratch() {
  thread_local std::vector<TeamScratch*> all;
  return all;
}

}  // namespace

TeamScratch::TeamScratch() { thread_scratch().push_back(this); }
TeamScratch::~TeamScratch() { std::erase(thread_scratch(), this); }
void TeamScratch::reserve(std::size_t n) {
  if (n <= size_) return;
  data_.reset();
  // Large pages from 4 MB on: a large front's scratch would otherwise take
  // a fault for each small page as its columns are first written.
  constexpr std::size_t kLarge = std::size_t{1} << 19;
  void* p = n >= kLarge ? large_page_alloc(n * sizeof(double)) : std::malloc(n * sizeof(double));
  if (p == nullptr) throw std::bad_alloc();
  data_.reset(static_cast<double*>(p));
  size_ = n;
}
void TeamScratch::Free::operator()(double* p) const { std::free(p); }
void TeamScratch::release() {
  data_.reset();
  size_ = 0;
}
void release_team_scratch() {
  for (TeamScratch* s : thread_scratch()) s->release();
}
std::size_t team_scratch_bytes() {
  std::size_t bytes = 0;
  for (const TeamScratch* s : thread_scratch()) bytes += s->bytes();
  return bytes;
}

struct ProductTeam::Threads {
  explicit Threads(i32 n) : team(n) {}
  Team team;
};

ProductTeam::ProductTeam(i32 n) {
  blas_threads(1);
  ++teams;
  if (n > 1 && current == nullptr) {
    own_ = std::make_unique<Threads>(n);
    current = &own_->team;
  }
}
ProductTeam::~ProductTeam() {
  if (own_) current = nullptr;
  if (--teams == 0)
    for (TeamScratch* s : thread_scratch()) s->release();
}
i32 ProductTeam::size() { return current != nullptr ? current->size() : 1; }
void ProductTeam::run(i32 count, const std::function<void(i32)>& task) {
  if (current != nullptr && count > 1) {
    current->run(count, task);
    return;
  }
  for (i32 k = 0; k < count; ++k) task(k);
}
void ProductTeam::start(i32 count, std::function<void(i32)> task) {
  if (current != nullptr && count > 0) {
    current->start(count, std::move(task));
    return;
  }
  for (i32 k = 0; k < count; ++k) task(k);
}
void ProductTeam::finish() {
  if (current != nullptr) current->finish();
}

void dgemm(char ta, char tb, i32 m, i32 n, i32 k, double alpha, const double* a, i32 lda, const double* b,
           i32 ldb, double beta, double* c, i32 ldc) {
  const i32 nrowa = no_trans(ta) ? m : k;
  const i32 nrowb = no_trans(tb) ? k : n;
  i32 info = 0;
  if (!is_trans(ta)) info = 1;
  else if (!is_trans(tb)) info = 2;
  else if (m < 0) info = 3;
  else if (n < 0) info = 4;
  else if (k < 0) info = 5;
  else if (lda < std::max(1, nrowa)) info = 8;
  else if (ldb < std::max(1, nrowb)) info = 10;
  else if (ldc < std::max(1, m)) info = 13;
  if (info != 0) blas_argument_error("DGEMM ", info);
  dgemm_(&ta, &tb, &m, &n, &k, &alpha, a, &lda, b, &ldb, &beta, c, &ldc, 1, 1);
}

void dgemv(char t, i32 m, i32 n, double alpha, const double* a, i32 lda, const double* x, i32 incx,
           double beta, double* y, i32 incy) {
  i32 info = 0;
  if (!is_trans(t)) info = 1;
  else if (m < 0) info = 2;
  else if (n < 0) info = 3;
  else if (lda < std::max(1, m)) info = 6;
  else if (incx == 0) info = 8;
  else if (incy == 0) info = 11;
  if (info != 0) blas_argument_error("DGEMV ", info);
  dgemv_(&t, &m, &n, &alpha, a, &lda, x, &incx, &beta, y, &incy, 1);
}

}  // namespace zephsol::sparse
