// The element library's process-wide records.
#include "zephsol/elem/elem_records.h"

#include "zephsol/exec/stand_in.h"

namespace zephsol {

namespace {
StandIn<ElemState> g_elem;
}  // namespace

// The header's accessors etycom(), estcom(), eivwka() and eivwkb() all reach their records through
// this call.
ElemState& elem_state() noexcept { return g_elem.get(); }
ElemState* use_thread_elem_state(ElemState* own) noexcept { return g_elem.use(own); }
void reset_elem_state() { g_elem.reset(); }

}  // namespace zephsol

namespace zephsol {

SBMCOM& sbmcom() noexcept { return elem_state().sbmcom; }
// Resets only the section-beam record to its defaults; the other element records keep their
// values.
void reset_sbmcom() { elem_state().sbmcom = SBMCOM{}; }

}  // namespace zephsol
