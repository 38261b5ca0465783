// The element library's process-wide records.
#include "zephsol/elem/elem_records.h"

namespace zephsol {

namespace {
ElemState g_elem;
thread_local ElemState* t_elem = nullptr;
}  // namespace

ElemState& elem_state() noexcept { return t_elem != nullptr ? *t_elem : g_elem; }
ElemState* use_thread_elem_state(ElemState* own) noexcept {
  ElemState* const was = t_elem;
  t_elem = own;
  return was;
}

void reset_elem_state() { g_elem = ElemState{}; }

}  // namespace zephsol

namespace zephsol {

SBMCOM& sbmcom() noexcept { return elem_state().sbmcom; }
void reset_sbmcom() { elem_state().sbmcom = SBMCOM{}; }

}  // namespace zephsol
