/*
 * While an ElementsAhead lives, the calling thread's element and material state point at a
 * helper's own records; destruction restores the ones in use before, in reverse order.
 */
#include "zephsol/elem/elem_ahead.h"

#include "zephsol/elem/kelem.h"

namespace zephsol {

ElementsAhead::ElementsAhead(ElementRecords& own)
    : own_(own),
      ahead_(own.exec),
      elem_was_(use_thread_elem_state(&own.elem)),
      matl_was_(use_thread_matl_state(&own.matl)) {
  bind_material_views();
}

void ElementsAhead::restart(const ElementRecords& start) const {
  own_ = start;
  // Views are bound again after the copy, as in the constructor, since own_ now holds start's
  // records.
  bind_material_views();
}

ElementsAhead::~ElementsAhead() {
  use_thread_matl_state(matl_was_);
  use_thread_elem_state(elem_was_);
}

}  // namespace zephsol
