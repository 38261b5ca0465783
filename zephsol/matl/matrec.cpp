#include "zephsol/matl/matrec.h"

namespace zephsol {

namespace {
MatlState g_matl;
thread_local MatlState* t_matl = nullptr;
}  // namespace

MatlState& matl_state() noexcept { return t_matl != nullptr ? *t_matl : g_matl; }
MatlState* use_thread_matl_state(MatlState* own) noexcept {
  MatlState* const was = t_matl;
  t_matl = own;
  return was;
}
void reset_matl_state() { g_matl = MatlState{}; }

}  // namespace zephsol
