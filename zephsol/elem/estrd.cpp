// ESTRD: the next record of the element summary table, read through the
// logical records and decoded into the current element.
#include <array>

#include "zephsol/dbio/recio.h"
#include "zephsol/elem/elem_records.h"
#include "zephsol/elem/etype.h"

namespace zephsol {

std::span<const word> read_est_record(word EST, std::span<word, kEstWords> rec) {
  constexpr word kHead = 10;
  DBREAD(EST, rec.data(), kHead, 0);
  const word np = rec[7], nc = rec[8], nn = rec[9];
  const bool fits = np >= 0 && np <= ESTCOM::kMaxProp && nc >= 0 && nc <= ESTCOM::kMaxCoord && nn >= 0 &&
                    nn <= ESTCOM::kMaxNode;
  // Counts beyond the current element's room: the head alone, which the
  // decoder rejects.
  if (!fits) return std::span<const word>(rec.data(), kHead);
  const word rest = np + nc + nn;
  DBREAD(EST, rec.data() + kHead, rest, 1);
  return std::span<const word>(rec.data(), static_cast<std::size_t>(kHead + rest));
}

void ESTRD(word EST) {
  std::array<word, kEstWords> rec{};
  estrd_words(read_est_record(EST, rec));
}

}  // namespace zephsol
