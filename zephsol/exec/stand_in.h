// A set of records of the run, one for the process, that a helper thread
// may replace for itself by copies of its own while it works ahead.
#pragma once

#include <utility>

namespace zephsol {

template <class State>
class StandIn {
 public:
  // The calling thread's own records while it has them, else the run's.
  State& get() noexcept { return own() != nullptr ? *own() : run_; }
  // The calling thread's own records in place of the run's (nullptr: the
  // run's again); returns the ones it had.
  State* use(State* own_records) noexcept { return std::exchange(own(), own_records); }
  void reset() { run_ = State{}; }

 private:
  static State*& own() noexcept {
    thread_local State* p = nullptr;
    return p;
  }
  State run_{};
};

}  // namespace zephsol
