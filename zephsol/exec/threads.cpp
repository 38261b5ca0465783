/*
 * Picks a thread count from the processors this process may use, the one-minute load and two
 * environment variables, then runs indexed tasks on threads and backs large areas with memory
 * before they are filled. run_tasks uses a short-lived team that takes indexes from an atomic
 * counter. TaskTeam keeps its helpers asleep on a condition variable between batches, which are
 * told apart by a batch counter. Memory is backed with madvise: prefault cuts an area into
 * PageRuns that run_tasks shares out, while Backing's own threads take large-page pieces up to an
 * end the caller moves. Each team's destructor joins its threads before the shared state they
 * point to is freed.
 */
#include "zephsol/exec/threads.h"

#include <sched.h>
#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zephsol {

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
  // An unreadable file leaves load at 0, so the result is cpus + 1; run_threads clamps it. With 8
  // processors and a load of 3.4 (rounded to 3), 8 - 2 = 6 are free.
  std::ifstream("/proc/loadavg") >> load;
  return cpus - (std::lround(load) - 1);
}

// The count in environment variable `name`, 256 at most; 0 when it is
// unset or holds no count.
long count_in(const char* name) {
  const char* s = std::getenv(name);
  if (s == nullptr || *s == '\0') return 0;
  // Text with no leading digits gives 0 and a negative count is dropped; "300" becomes 256.
  const long n = std::strtol(s, nullptr, 10);
  return n >= 1 ? std::min(n, 256L) : 0;
}

}  // namespace

int run_threads() {
  if (const long fixed = count_in(kFixedThreads); fixed > 0) return static_cast<int>(fixed);
  const long cpus = own_processors(), free = free_processors(cpus);
  // The load is checked before OMP_NUM_THREADS, so a busy machine gets one thread even when that
  // variable is set. With 4 processors and a load of 4.0, free is 1.
  if (free <= 1) return 1;
  if (const long n = count_in("OMP_NUM_THREADS"); n > 0) return static_cast<int>(n);
  return static_cast<int>(std::clamp<long>(free, 1, cpus));
}

Piece piece_of(std::int64_t n, int pieces, int k) {
  const std::int64_t base = n / pieces, extra = n % pieces;
  // For n = 10 and pieces = 3: base is 3 and extra is 1, giving [0,4), [4,7) and [7,10). pieces
  // must be positive because it divides n.
  const std::int64_t first = k * base + std::min<std::int64_t>(k, extra);
  return {first, first + base + (k < extra ? 1 : 0)};
}

void run_tasks(int threads, int tasks, const std::function<void(int)>& task) {
  // There is no point in more threads than tasks. With zero tasks the count is clamped to one and
  // the caller runs nothing.
  const int helpers = std::clamp(threads, 1, std::max(tasks, 1)) - 1;
  std::atomic<int> next{0};
  const auto serve = [&] {
    // The fetch-add hands each index to exactly one thread. Tasks begin in increasing order but
    // may end in any order.
    for (int k = next++; k < tasks; k = next++) task(k);
  };
  std::vector<std::thread> team;
  team.reserve(static_cast<std::size_t>(helpers));
  for (int i = 0; i < helpers; ++i) team.emplace_back(serve);
  serve();
  for (std::thread& t : team) t.join();
}

void* large_page_alloc(std::size_t bytes) {
  constexpr std::size_t kLargePage = std::size_t{2} << 20;
  // aligned_alloc needs a size that is a multiple of the alignment, so 3 MiB becomes 4 MiB.
  // madvise is only a hint, and its result is ignored.
  const std::size_t whole = (bytes + kLargePage - 1) / kLargePage * kLargePage;
  void* p = std::aligned_alloc(kLargePage, whole);
  if (p != nullptr) ::madvise(p, whole, MADV_HUGEPAGE);
  return p;
}

SystemMemory system_memory() {
  SystemMemory m;
  std::ifstream in("/proc/meminfo");
  for (std::string key; in >> key;) {
    std::size_t kb = 0;
    in >> kb;
    if (key == "MemTotal:") m.total = kb * 1024;
    if (key == "MemAvailable:") m.available = kb * 1024;
    // Each line reads "Key: value kB". A key that never appears stays 0.
    in.ignore(256, '\n');
  }
  return m;
}

void populate([[maybe_unused]] void* p, [[maybe_unused]] std::size_t bytes) {
#ifdef MADV_POPULATE_WRITE
  // madvise takes a page-aligned start.
  const auto a = reinterpret_cast<std::uintptr_t>(p);
  // This assumes 4096-byte pages. The length is measured from the rounded start, so the last byte
  // stays the same: a = 0x1010 with 0x100 bytes gives start 0x1000 and length 0x110.
  const std::uintptr_t first = a & ~(std::uintptr_t{4096} - 1);
  if (bytes > 0) ::madvise(reinterpret_cast<void*>(first), a + bytes - first, MADV_POPULATE_WRITE);
#endif
}

PageRuns::PageRuns(void* p, std::size_t bytes) : first_(reinterpret_cast<std::uintptr_t>(p)) {
  constexpr std::size_t kLargePage = std::size_t{2} << 20;
  end_ = first_ + bytes;
  if (bytes == 0) return;
  // A few pieces per thread so that a slow one does not hold up the rest.
  runs_ = static_cast<int>(std::clamp<std::size_t>(bytes / kLargePage, 1, 64));
  // For 10 MiB there are 5 runs with a step of 2 MiB. For 130 MiB there are 64 runs, but the step
  // rounds up to 4 MiB, so runs from 33 on start past the end and back() skips them.
  step_ = (bytes / runs_ + kLargePage - 1) & ~(kLargePage - 1);
}

void PageRuns::back(int k) const {
  const std::uintptr_t a = first_ + step_ * static_cast<std::size_t>(k);
  if (a < end_) populate(reinterpret_cast<void*>(a), std::min<std::uintptr_t>(end_, a + step_) - a);
}

void prefault(void* p, std::size_t bytes, int threads) {
  const PageRuns runs(p, bytes);
  run_tasks(threads, runs.count(), [&](int k) { runs.back(k); });
}

struct TaskTeam::Shared {
  std::mutex m;
  std::condition_variable wake, done;
  std::function<void(int)> task;
  int tasks = 0, next = 0, busy = 0;
  std::uint64_t batch = 0;
  bool stop = false;
  std::vector<std::thread> threads;

  void serve() {
    std::uint64_t seen = 0;
    for (;;) {
      std::unique_lock<std::mutex> hold(m);
      // Comparing against the batch counter, not a flag, stops a helper from running a finished
      // batch again after a spurious wake.
      wake.wait(hold, [&] { return stop || batch != seen; });
      if (stop) return;
      seen = batch;
      while (next < tasks) {
        const int k = next++;
        hold.unlock();
        task(k);
        hold.lock();
      }
      // Each helper wakes once for each batch, even one that gives it no task, so busy, which
      // start() sets to the helper count, reaches zero exactly when the batch is done.
      if (--busy == 0) done.notify_all();
    }
  }
};

TaskTeam::TaskTeam(int threads) : shared_(std::make_unique<Shared>()) {
  for (int k = 1; k < threads; ++k) shared_->threads.emplace_back([s = shared_.get()] { s->serve(); });
}

TaskTeam::~TaskTeam() {
  // Helpers check stop only when they wake, so the running batch must end first.
  wait();
  {
    const std::lock_guard<std::mutex> hold(shared_->m);
    shared_->stop = true;
  }
  shared_->wake.notify_all();
  for (std::thread& t : shared_->threads) t.join();
}

int TaskTeam::helpers() const { return static_cast<int>(shared_->threads.size()); }

void TaskTeam::start(int tasks, std::function<void(int)> task) {
  Shared& s = *shared_;
  if (s.threads.empty()) {
    for (int k = 0; k < tasks; ++k) task(k);
    return;
  }
  // Helpers call s.task outside the lock, so it can be replaced only after the previous batch has
  // ended.
  wait();
  {
    const std::lock_guard<std::mutex> hold(s.m);
    s.task = std::move(task);
    s.tasks = tasks;
    s.next = 0;
    s.busy = static_cast<int>(s.threads.size());
    ++s.batch;
  }
  s.wake.notify_all();
}

void TaskTeam::wait() {
  Shared& s = *shared_;
  std::unique_lock<std::mutex> hold(s.m);
  s.done.wait(hold, [&] { return s.busy == 0; });
}

struct Backing::Team {
  // Pieces of one large page: the system holds its map of the process
  // while it backs a piece, and the caller's own changes to the map (a
  // large allocation) wait for every piece begun.
  static constexpr std::size_t kPiece = std::size_t{2} << 20;
  char* p = nullptr;
  bool down = false;
  std::mutex m;
  std::condition_variable moved;
  std::size_t next = 0, end = 0;
  bool closed = false;
  std::vector<std::thread> threads;

  void serve() {
    for (;;) {
      std::unique_lock<std::mutex> hold(m);
      moved.wait(hold, [&] { return next < end || closed; });
      // A thread exits only once the end is closed and every piece below it has been taken.
      if (next >= end) return;
      const std::size_t a = next, b = std::min(end, a + kPiece);
      next = b;
      hold.unlock();
      // For Way::down, piece [a,b) is the bytes from p - b up to p - a. For example, a = 0 and b =
      // 2 MiB backs the 2 MiB just below p.
      populate(down ? p - b : p + a, b - a);
    }
  }
  void set(std::size_t e, bool last) {
    {
      const std::lock_guard<std::mutex> hold(m);
      end = e;
      closed = closed || last;
    }
    moved.notify_all();
  }
};

Backing::Backing(void* p, std::size_t end, int threads, Way way) : team_(std::make_unique<Team>()) {
  // Every thread is made before the first piece is begun: making one
  // changes the map of the process, which would wait for the pieces of
  // those already running.
  team_->p = static_cast<char*>(p);
  team_->down = way == Way::down;
  for (int k = 0; k < std::max(threads, 1); ++k) team_->threads.emplace_back([t = team_.get()] { t->serve(); });
  team_->set(end, false);
}

Backing::~Backing() { close(0); }

void Backing::move_end(std::size_t end) { team_->set(end, false); }

void Backing::close(std::size_t end) {
  // After the first close the thread list is empty, so the destructor's close(0) does nothing.
  if (team_->threads.empty()) return;
  team_->set(end, true);
  for (std::thread& t : team_->threads) t.join();
  team_->threads.clear();
}

}  // namespace zephsol
