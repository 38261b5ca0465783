// Work shared among threads where the pieces are independent: a fixed
// partition of a range into pieces, run on as many threads as given, and
// the backing of a large area with memory before it is filled.
//
// A piece's bounds follow from the range and the number of pieces alone,
// never from the number of threads, so that work summed piece by piece in
// piece order gives the same result on any number of threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace zephsol {

// Threads a phase of the run may use: OMP_NUM_THREADS when it is set, else
// the processors of this process that the one-minute load leaves free; one
// when the load leaves none free besides this process's own. A count in
// kFixedThreads is taken as it is, whatever the load (the tests that
// compare thread counts set it). The sparse factorisation takes this
// count (sparse::factor_threads).
int run_threads();
inline constexpr const char* kFixedThreads = "ZEPH_FACTOR_THREADS";

// Bounds [first, last) of piece k (0-based) of `pieces` nearly equal pieces
// of [0, n): the first n % pieces pieces one longer.
struct Piece {
  std::int64_t first = 0, last = 0;
};
Piece piece_of(std::int64_t n, int pieces, int k);

// Runs task(k) for k = 0 .. tasks - 1 on up to `threads` threads (the
// calling thread one of them), each task once, and returns when all have
// ended. Tasks are taken in increasing order; one thread runs them in
// order on the calling thread.
void run_tasks(int threads, int tasks, const std::function<void(int)>& task);

// Helper threads that wait for the caller's batches of tasks while the team
// lives: start() hands a batch to the helpers alone and returns at once,
// wait() returns when they have done it. Each task is run once, by one
// helper; a team of one thread has no helpers and runs a batch in order
// on the caller's thread within start().
class TaskTeam {
 public:
  explicit TaskTeam(int threads);
  ~TaskTeam();
  TaskTeam(const TaskTeam&) = delete;
  TaskTeam& operator=(const TaskTeam&) = delete;
  int helpers() const;
  void start(int tasks, std::function<void(int)> task);
  void wait();

 private:
  struct Shared;
  std::unique_ptr<Shared> shared_;
};

// Backs `bytes` bytes from p with writable memory now, on the calling
// thread, the contents kept; a system without the call leaves the faults
// to the first writes.
void populate(void* p, std::size_t bytes);

// The same cut into runs of whole large pages for a team to share: back(k)
// backs run k (0 ... count() - 1), and any thread may back any run.
class PageRuns {
 public:
  PageRuns(void* p, std::size_t bytes);
  int count() const { return runs_; }
  void back(int k) const;

 private:
  std::uintptr_t first_ = 0, end_ = 0;
  std::size_t step_ = 0;
  int runs_ = 0;
};

// Backs `bytes` bytes from p now, `threads` threads sharing the runs.
void prefault(void* p, std::size_t bytes, int threads);

// Backs memory from p on, in order, on threads of its own while the caller
// works on: pieces of whole large pages up to an end the caller may move
// on or back while it runs (a piece begun is finished), the contents kept.
// Way::down backs the memory below p instead, from p downwards, the end
// counted down from p. close() fixes the last end and waits for the
// threads; the destructor stops at the piece each thread is on. A system
// without the call leaves the faults to the first writes.
class Backing {
 public:
  enum class Way { up, down };
  Backing(void* p, std::size_t end, int threads, Way way = Way::up);
  ~Backing();
  Backing(const Backing&) = delete;
  Backing& operator=(const Backing&) = delete;
  void move_end(std::size_t end);
  void close(std::size_t end);

 private:
  struct Team;
  std::unique_ptr<Team> team_;
};

// Storage of `bytes` bytes (rounded up to whole 2 MB pages) aligned to and
// asking for large pages where the system has them, so that an area
// touched once does not fault page by small page; free it with std::free.
// Null when the memory cannot be had.
void* large_page_alloc(std::size_t bytes);

// The system's memory and what it has available for new work (MemTotal
// and MemAvailable), in bytes; zeros when it does not tell.
struct SystemMemory {
  std::size_t total = 0, available = 0;
};
SystemMemory system_memory();

}  // namespace zephsol
