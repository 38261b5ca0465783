// Element work done ahead on helper threads (zephsol/exec/ahead.h): a
// helper works on copies of its own of the run's element, material and
// system records, taken when the loop starts and kept from batch to batch,
// with the material routines' views bound to them; what it leaves in them
// never reaches the run's.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <memory>
#include <span>
#include <vector>

#include "zephsol/elem/elem_records.h"
#include "zephsol/exec/ahead.h"
#include "zephsol/exec/records.h"
#include "zephsol/exec/threads.h"
#include "zephsol/matl/matrec.h"

namespace zephsol {

// A helper's records: copies of the run's as they stand when made.
struct ElementRecords {
  ExecState exec = exec_state();
  ElemState elem = elem_state();
  MatlState matl = matl_state();
};

// The calling thread works ahead on `own` while one lives; restart()
// makes them the run's records of `start` again.
class ElementsAhead {
 public:
  explicit ElementsAhead(ElementRecords& own);
  ~ElementsAhead();
  void restart(const ElementRecords& start) const;
  ElementsAhead(const ElementsAhead&) = delete;
  ElementsAhead& operator=(const ElementsAhead&) = delete;

 private:
  ElementRecords& own_;
  WorkAhead ahead_;
  ElemState* elem_was_;
  MatlState* matl_was_;
};

// A loop over `count` elements in batches of slots (with a member `bool
// formed`): read(i, slot) reads element i's records into its slot, in
// order, on the calling thread; form(slot) works on it ahead on a helper,
// a copy of `form` (made on the calling thread) for each helper; take(i,
// slot) takes it, in order, on the calling thread, formed unless its
// forming threw AheadSpoiled (the helper's records and its copy of `form`
// are then made afresh). On one thread each batch is read and taken; on
// more, the next batch is read and formed while the one before is taken.
inline constexpr std::size_t kElementBatch = 512;

template <class Slot, class Form, class Read, class Take>
void element_batches(std::size_t count, int threads, const Form& form, Read read, Take take) {
  const std::size_t size = std::min(kElementBatch, count);
  if (size == 0) return;
  const std::size_t batches = (count + size - 1) / size;
  std::array<std::vector<Slot>, 2> slots{std::vector<Slot>(size), std::vector<Slot>(size)};
  const auto batch = [&](std::size_t b) {
    return std::span<Slot>(slots[b % 2].data(), std::min(size, count - b * size));
  };
  const auto read_batch = [&](std::size_t b) {
    std::size_t i = b * size;
    for (Slot& s : batch(b)) {
      s.formed = false;
      read(i++, s);
    }
  };
  const auto take_batch = [&](std::size_t b) {
    std::size_t i = b * size;
    for (Slot& s : batch(b)) take(i++, s);
  };
  if (threads <= 1) {
    for (std::size_t b = 0; b < batches; ++b) {
      read_batch(b);
      take_batch(b);
    }
    return;
  }
  TaskTeam team(threads);
  const auto helpers = static_cast<std::size_t>(team.helpers());
  std::vector<Form> forms(helpers, form);
  const auto start = std::make_unique<const ElementRecords>();
  const auto records = std::make_unique<ElementRecords[]>(helpers);
  const auto form_batch = [&](std::size_t b) {
    auto next = std::make_shared<std::atomic<std::size_t>>(0);
    team.start(team.helpers(), [slots = batch(b), &forms, &form, &start, own = records.get(), next](int k) {
      const ElementsAhead ahead(own[k]);
      Form& f = forms[static_cast<std::size_t>(k)];
      for (std::size_t i = (*next)++; i < slots.size(); i = (*next)++) {
        try {
          f(slots[i]);
          slots[i].formed = true;
        } catch (const AheadSpoiled&) {
          ahead.restart(*start);
          f = form;
        }
      }
    });
  };
  read_batch(0);
  form_batch(0);
  for (std::size_t b = 0; b < batches; ++b) {
    if (b + 1 < batches) read_batch(b + 1);
    team.wait();
    if (b + 1 < batches) form_batch(b + 1);
    take_batch(b);
  }
  team.wait();
}

}  // namespace zephsol
