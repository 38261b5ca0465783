// Checked wrappers of the matrix products of the BLAS.
#include "zephsol/sparse/blas.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <vector>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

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

i32 factor_threads() { return run_threads(); }

namespace {

// The threads of the outermost product team of a factorisation, shared by
// every team built inside its tasks: a team there is a count the work is
// cut by, and its batches go to the same threads. A thread takes the
// tasks of the batches run now, oldest first, before those started ahead;
// a thread that runs a batch takes its tasks too and waits for the rest.
class Pool {
 public:
  explicit Pool(i32 n) {
    for (i32 k = 1; k < n; ++k) threads_.emplace_back([this] { serve(); });
  }
  // The calling thread's pool: its factorisation's, or the one it serves.
  static Pool*& of_thread() {
    thread_local Pool* p = nullptr;
    return p;
  }
  ~Pool() {
    {
      const std::lock_guard<std::mutex> hold(m_);
      stop_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
  }
  struct Batch {
    const std::function<void(i32)>* task = nullptr;
    i32 count = 0, next = 0, done = 0;
    std::function<void(i32)> owned;  // a batch started ahead holds its tasks
  };
  void run(i32 count, const std::function<void(i32)>& task) {
    Batch b;
    b.task = &task;
    b.count = count;
    open(b, now_);
    drain(b);
  }
  void start(Batch& b, i32 count, std::function<void(i32)> task) {
    b.owned = std::move(task);
    b.task = &b.owned;
    b.count = count;
    b.next = b.done = 0;
    open(b, ahead_);
  }
  void drain(Batch& b) {
    std::unique_lock<std::mutex> hold(m_);
    while (b.next < b.count) take(b, hold);
    done_.wait(hold, [&] { return b.done == b.count; });
  }

 private:
  void open(Batch& b, std::deque<Batch*>& list) {
    {
      const std::lock_guard<std::mutex> hold(m_);
      list.push_back(&b);
    }
    wake_.notify_all();
  }
  // Runs the batch's next task with the lock released; the batch leaves
  // its list when its last task is taken.
  void take(Batch& b, std::unique_lock<std::mutex>& hold);
  Batch* next_batch() {
    for (auto* list : {&now_, &ahead_})
      if (!list->empty()) return list->front();
    return nullptr;
  }
  void serve() {
    of_thread() = this;
    std::unique_lock<std::mutex> hold(m_);
    for (;;) {
      wake_.wait(hold, [&] { return stop_ || next_batch() != nullptr; });
      if (stop_) return;
      take(*next_batch(), hold);
    }
  }
  std::vector<std::thread> threads_;
  std::mutex m_;
  std::condition_variable wake_, done_;
  std::deque<Batch*> now_, ahead_;  // open batches with tasks left
  bool stop_ = false;
};

// The size of the calling thread's team (one within a task, unless the
// task builds a team of its own), whether it has a team, and its batch
// started ahead.
thread_local i32 team_size = 1;
thread_local bool in_team = false;
thread_local Pool::Batch* ahead = nullptr;

void Pool::take(Batch& b, std::unique_lock<std::mutex>& hold) {
  const i32 k = b.next++;
  if (b.next == b.count) {
    for (auto* list : {&now_, &ahead_}) std::erase(*list, &b);
  }
  const std::function<void(i32)>* task = b.task;
  hold.unlock();
  const i32 size = team_size;
  const bool was = in_team;
  Pool::Batch* const mine = ahead;
  team_size = 1;
  in_team = false;
  ahead = nullptr;
  (*task)(k);
  team_size = size;
  in_team = was;
  ahead = mine;
  hold.lock();
  if (++b.done == b.count) done_.notify_all();
}

// The product teams alive on the calling thread, and its scratch (given
// back when the last of those teams ends).
thread_local i32 teams = 0;
std::vector<TeamScratch*>& thread_scratch() {
  thread_local std::vector<TeamScratch*> all;
  return all;
}

}  // namespace

namespace {

// A block taken again of up to this size is filled with NaN in builds with
// checks (the tests' problems: a large one's storage has untouched pages).
constexpr std::size_t kPoisonBytes = std::size_t{64} << 20;

struct Block {
  void* p = nullptr;
  std::size_t bytes = 0;
  std::uint64_t taken = 0;  // the trim count when it was last taken
};
struct Blocks {
  std::mutex m;
  std::vector<Block> idle, busy;
  std::uint64_t trims = 0;
  std::size_t made = 0;  // bytes of the blocks made so far
  ~Blocks() {
    for (const Block& b : idle) std::free(b.p);
  }
};
Blocks& blocks() {
  static Blocks all;
  return all;
}

}  // namespace

void* take_block(std::size_t bytes) {
  Blocks& k = blocks();
  {
    const std::lock_guard<std::mutex> hold(k.m);
    auto best = k.idle.end();
    for (auto b = k.idle.begin(); b != k.idle.end(); ++b)
      if (b->bytes >= bytes && (best == k.idle.end() || b->bytes < best->bytes)) best = b;
    if (best != k.idle.end()) {
      Block b = *best;
      k.idle.erase(best);
      b.taken = k.trims;
      k.busy.push_back(b);
      if constexpr (kChecked)
        if (b.bytes <= kPoisonBytes) std::memset(b.p, 0xff, b.bytes);
      return b.p;
    }
  }
  void* p = large_page_alloc(bytes);
  if (p == nullptr) return nullptr;
  const std::lock_guard<std::mutex> hold(k.m);
  k.busy.push_back({p, bytes, k.trims});
  k.made += bytes;
  return p;
}

void give_block(void* p) {
  if (p == nullptr) return;
  Blocks& k = blocks();
  const std::lock_guard<std::mutex> hold(k.m);
  const auto b = std::find_if(k.busy.begin(), k.busy.end(), [p](const Block& x) { return x.p == p; });
  k.idle.push_back(*b);
  k.busy.erase(b);
}

void trim_blocks() {
  Blocks& k = blocks();
  std::vector<void*> unused;
  {
    const std::lock_guard<std::mutex> hold(k.m);
    // The blocks taken by this factorisation are kept while the system
    // has an eighth of its memory available besides.
    const SystemMemory mem = system_memory();
    const bool keep = mem.available >= mem.total / 8;
    std::erase_if(k.idle, [&](const Block& b) {
      if (keep && b.taken == k.trims) return false;
      unused.push_back(b.p);
      return true;
    });
    ++k.trims;
  }
  for (void* p : unused) std::free(p);
}

std::size_t made_block_bytes() {
  Blocks& k = blocks();
  const std::lock_guard<std::mutex> hold(k.m);
  return k.made;
}

std::size_t kept_block_bytes() {
  Blocks& k = blocks();
  const std::lock_guard<std::mutex> hold(k.m);
  std::size_t bytes = 0;
  for (const Block& b : k.idle) bytes += b.bytes;
  return bytes;
}

TeamScratch::TeamScratch() { thread_scratch().push_back(this); }
TeamScratch::~TeamScratch() { std::erase(thread_scratch(), this); }
void TeamScratch::reserve(std::size_t n) {
  if (n <= size_) return;
  data_.reset();
  void* p = take_block(n * sizeof(double));
  if (p == nullptr) throw std::bad_alloc();
  data_.reset(static_cast<double*>(p));
  size_ = n;
}
void TeamScratch::Free::operator()(double* p) const { give_block(p); }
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
  explicit Threads(i32 n) : pool(n) {}
  Pool pool;
};

ProductTeam::ProductTeam(i32 n) {
  blas_threads(1);
  ++teams;
  if (in_team) return;  // the thread's team stays in place
  in_team = true;
  owner_ = true;
  Pool*& pool = Pool::of_thread();
  if (pool == nullptr && n > 1) {
    own_ = std::make_unique<Threads>(n);
    pool = &own_->pool;
  }
  team_size = pool != nullptr ? std::max(n, 1) : 1;
}
ProductTeam::~ProductTeam() {
  if (owner_) {
    finish();
    in_team = false;
    team_size = 1;
  }
  if (own_) Pool::of_thread() = nullptr;
  own_.reset();
  if (--teams == 0)
    for (TeamScratch* s : thread_scratch()) s->release();
}
i32 ProductTeam::size() { return team_size; }
// Whether the calling thread hands its batches to its pool: a team of its
// own within the pool's threads, even a team of one (a subtree whose share
// is one thread), whose batches the threads that have ended their own work
// take as they would a larger team's; the tasks are cut the same whatever
// the team's size, so the results are too.
namespace {
bool shares_batches(const Pool* pool) { return pool != nullptr && in_team; }
}  // namespace

void ProductTeam::run(i32 count, const std::function<void(i32)>& task) {
  if (Pool* pool = Pool::of_thread(); shares_batches(pool) && count > 1) {
    pool->run(count, task);
    return;
  }
  for (i32 k = 0; k < count; ++k) task(k);
}
void ProductTeam::start(i32 count, std::function<void(i32)> task) {
  Pool* pool = Pool::of_thread();
  if (!shares_batches(pool) || count <= 0) {
    for (i32 k = 0; k < count; ++k) task(k);
    return;
  }
  finish();
  ahead = new Pool::Batch;
  pool->start(*ahead, count, std::move(task));
}
void ProductTeam::finish() {
  if (ahead == nullptr) return;
  Pool::of_thread()->drain(*ahead);
  delete ahead;
  ahead = nullptr;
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

}  // namespace zephsol::sparse
