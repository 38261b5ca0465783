// CONE records, element node lists and neighbour gathering of TA1.
#include "zephsol/model/ta1_lists.h"

#include <algorithm>
#include <cstdint>

#include "zephsol/dbio/core.h"
#include "zephsol/dbio/dbops.h"
#include "zephsol/dbio/recio.h"
#include "zephsol/elem/elem_records.h"
#include "zephsol/elem/etype.h"
#include "zephsol/exec/util.h"
#include "zephsol/model/model_records.h"
#include "zephsol/model/model_util.h"

namespace zephsol {

// CONE is opened for reading with the given buffer; `next` then takes its records in order, one
// element per call.
ConeElements::ConeElements(word CONE, word buffer, TypeCheck check) : cone_(CONE), check_(check) {
  DBOPEN(CONE, buffer, kRead);
}

// Word 2 of the record packs ISEQ above bit 24 and IECOD in the low 24 bits: for example, 3 x 2^24
// + 5 gives ISEQ 3 and IECOD 5.
word ConeElements::iseq() const { return BITSHR(rec_[1], 24); }
word ConeElements::iecod() const { return BITAND(rec_[1], 16777215); }

bool MaterialGroupWords::present(word IELS) { return header_of(IELS)[1] > 0; }

// When header word 2 is not positive, IELS stays closed and every `next` returns 0.
MaterialGroupWords::MaterialGroupWords(word IELS, word buffer, word elements) : iels_(IELS), elements_(elements) {
  const Header h = header_of(IELS);
  if (h[1] <= 0) return;
  DBOPEN(IELS, buffer, kRead);
  open_ = true;
  // The EGROUP records come first, one a group.
  for (word k = 0; k < h[0]; ++k) DBREAD(IELS, nullptr, 0, 1);
}

word MaterialGroupWords::next() {
  word group = 0;
  if (!open_) return group;
  ++read_;
  // One word is read per element; the last argument is 1 only on the read of the `elements`-th
  // word.
  DBREAD(iels_, &group, 1, read_ == elements_ ? 1 : 0);
  return group;
}

void MaterialGroupWords::close() {
  // Rewinds only when it was opened, so a second call does nothing.
  if (open_) DBCLOS(iels_, kCloseRewind);
  open_ = false;
}

bool ConeElements::next(word e) {
  const word length = read_cone_record(cone_, rec_);
  const word nn = rec_[4];
  // A record is five leading words followed by NN node numbers, so NN 8 needs length 13; `e` only
  // labels the fatal message.
  if (length < 5 || length != nn + 5) model_fatal(-3828, e, nn);
  // `iseq_` starts at -1, so the first record always loads its descriptor.
  const bool changed = iseq() != iseq_;
  if (changed) {
    iseq_ = iseq();
    ETYPDS(iseq_, 1);
  }
  // Every record is checked, so that no node count passes the descriptor's masks.
  const ETYCOM& t = etycom();
  if (check_ == TypeCheck::NodeCount && t.NN != nn) model_fatal(-901, t.NN, nn);
  if (check_ == TypeCheck::TypeCode && t.IECOD != iecod()) model_fatal(-901, t.IECOD, iecod());
  // Node positions past the DOF masks would index beyond them in `element_node_lists`.
  if (nn > static_cast<word>(t.DOFMSK.size())) model_fatal(-901, t.NN, nn);
  return changed;
}

void ConeElements::close() { DBCLOS(cone_, kCloseRewind); }

void element_node_lists(word newnum, word elemptr, word elemnodes, word& avail) {
  const TA1COM& t = ta1com();
  const WordSpace& c = core();
  const std::span<word> ptr = c.words(elemptr, t.NE + 1);
  const std::int64_t room = avail;
  std::int64_t next = 1;
  ConeElements cone(t.CONE, t.IBUF, TypeCheck::NodeCount);
  for (word e = 1; e <= t.NE; ++e) {
    cone.next(e);
    std::array<word, 100> list{};
    std::size_t count = 0;
    const auto nodes = cone.nodes();
    for (std::size_t j = 0; j < nodes.size(); ++j)
      if (etycom().DOFMSK[j] != 0 && nodes[j] != 0) list[count++] = nodes[j];
    if (count > 1) count = sort_unique(std::span<word>(list.data(), count));
    // The room is checked before any word is written.
    if (next - 1 + static_cast<std::int64_t>(count) > room) model_fatal(-4, name_word("CONN"), avail);
    ptr[static_cast<std::size_t>(e - 1)] = static_cast<word>(next);
    for (std::size_t k = 0; k < count; ++k)
      c.w(elemnodes + next - 1 + static_cast<std::int64_t>(k)) = newnum != 0 ? c.w(newnum + list[k] - 1) : list[k];
    next += static_cast<std::int64_t>(count);
  }
  // With elements of 3 and 2 listed nodes, `ptr` becomes 1, 4, 6 and `avail` becomes 5.
  ptr[static_cast<std::size_t>(t.NE)] = static_cast<word>(next);
  cone.close();
  avail = static_cast<word>(next - 1);
}

word gather_neighbours(word i, std::span<const word> elemptr, std::span<const word> elemnodes,
                       std::span<const word> nodeptr, std::span<const word> nodeelems, std::span<word> into,
                       const char* label, word reported) {
  std::size_t g = 0;
  for (word at = nodeptr[static_cast<std::size_t>(i - 1)]; at < nodeptr[static_cast<std::size_t>(i)]; ++at) {
    const word e = nodeelems[static_cast<std::size_t>(at - 1)];
    const auto first = static_cast<std::size_t>(elemptr[static_cast<std::size_t>(e - 1)] - 1);
    const auto last = static_cast<std::size_t>(elemptr[static_cast<std::size_t>(e)] - 1);
    // The room is checked before each element's nodes are copied.
    if (g + (last - first) > into.size()) model_fatal(-4, name_word(label), reported);
    std::copy(elemnodes.begin() + static_cast<std::ptrdiff_t>(first), elemnodes.begin() + static_cast<std::ptrdiff_t>(last),
              into.begin() + static_cast<std::ptrdiff_t>(g));
    g += last - first;
  }
  // Nodes shared by several elements of node i appear once in the result.
  return static_cast<word>(sort_unique(into.first(g)));
}

}  // namespace zephsol
