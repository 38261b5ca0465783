// Work done ahead on helper threads: computations of a loop over elements
// that run at once and are kept only when nothing they did shows in the
// run. A thread working ahead has a copy of the run's system records of
// its own (exec_state()); a message, the run's end, a unit or the file
// system met on it throws AheadSpoiled instead of showing: the loop drops
// that element's work and does it again on its own thread, in the run's
// order, where its messages and lines come out as one thread gives them.
#pragma once

#include "zephsol/exec/records.h"

namespace zephsol {

struct AheadSpoiled {};

// Whether the calling thread works ahead.
bool working_ahead() noexcept;
// Throws AheadSpoiled on a thread that works ahead.
void spoil_if_ahead();

// The calling thread works ahead while one lives, on `own` (a copy of
// records the run had at some point).
class WorkAhead {
 public:
  explicit WorkAhead(ExecState& own);
  ~WorkAhead();
  WorkAhead(const WorkAhead&) = delete;
  WorkAhead& operator=(const WorkAhead&) = delete;

 private:
  ExecState* was_ = nullptr;
  bool ahead_ = false;
};

}  // namespace zephsol
