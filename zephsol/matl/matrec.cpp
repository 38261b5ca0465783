/*
 * Holds the material library's one record set, with access, a per-thread swap and a reset.
 */
#include "zephsol/matl/matrec.h"

#include "zephsol/exec/stand_in.h"

namespace zephsol {

namespace {
StandIn<MatlState> g_matl;
}  // namespace

MatlState& matl_state() noexcept { return g_matl.get(); }
// Returns the records used before, so the caller can put them back afterwards.
MatlState* use_thread_matl_state(MatlState* own) noexcept { return g_matl.use(own); }
void reset_matl_state() { g_matl.reset(); }

}  // namespace zephsol
