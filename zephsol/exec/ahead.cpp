/*
 * A thread-local flag marks work done ahead; WorkAhead sets it and installs the thread's own
 * records while it lives.
 */
#include "zephsol/exec/ahead.h"

namespace zephsol {
namespace {

thread_local bool t_ahead = false;

}  // namespace

bool working_ahead() noexcept { return t_ahead; }

void spoil_if_ahead() {
  if (t_ahead) throw AheadSpoiled{};
}

WorkAhead::WorkAhead(ExecState& own) : was_(use_thread_exec_state(&own)), ahead_(t_ahead) { t_ahead = true; }

WorkAhead::~WorkAhead() {
  // Restores the flag and records held before, so nested guards unwind in order.
  t_ahead = ahead_;
  use_thread_exec_state(was_);
}

}  // namespace zephsol
