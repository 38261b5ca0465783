// TA1BMG: the material groups of the element summary table taken anew from
// IELS, for a restart whose deck gives the MGROUP data group again.
#include <array>
#include <cstdint>
#include <span>

#include "zephsol/dbio/core.h"
#include "zephsol/dbio/dbops.h"
#include "zephsol/dbio/directory.h"
#include "zephsol/dbio/recio.h"
#include "zephsol/elem/etype.h"
#include "zephsol/exec/records.h"
#include "zephsol/exec/runend.h"
#include "zephsol/model/model_util.h"
#include "zephsol/model/ta1.h"
#include "zephsol/model/ta1_lists.h"

namespace zephsol {

namespace {

constexpr word kHead = 10;              // EST words before the property values
constexpr word kMaterialGroupWord = 3;  // word 4, from 0
constexpr word kRecordEnded = 1;

// The next EST record into rec; its length. A record that does not hold
// exactly its counts' words (only a damaged old problem tape gives one)
// ends the run.
word read_record(word EST, std::span<word> rec) {
  word nread = 0, status = 0;
  const word room = static_cast<word>(rec.size());
  DBRDST(EST, rec.data(), room, 1, nread, status);
  if (status != kRecordEnded || nread < kHead ||
      nread != std::int64_t{kHead} + rec[7] + std::int64_t{rec[8]} + rec[9])
    bad_block_value(-3825, name_word("EST "), room - 1);
  return nread;
}

}  // namespace

void TA1BMG(word IELS, word EST) {
  MODBGN("TA1BMG  ");
  const Header h = header_of(EST);
  const word ne = h[0];
  if (ne <= 0) return;
  const word nbuf = sysw().NBUFSZ, ncore = CORLFT(1);
  const std::int64_t need = std::int64_t{MaterialGroupWords::present(IELS) ? 3 : 2} * nbuf;
  if (need > ncore) short_of_core(need, ncore);
  const word bufest = sysw().COREND - nbuf, bufnew = bufest - nbuf, bufiels = bufnew - nbuf;

  // One word more than the longest record an element has, so that a longer
  // one is found.
  std::array<word, kEstWords + 1> rec{};
  DBOPEN(EST, bufest, kRead);
  DBOPEN(S301, bufnew, kWrite);
  MaterialGroupWords groups(IELS, bufiels, ne);
  for (word e = 1; e <= ne; ++e) {
    const word n = read_record(EST, rec);
    rec[kMaterialGroupWord] = groups.next();
    DBWRIT(S301, rec.data(), n, 1);
  }
  groups.close();
  DBCLOS(EST, kCloseRewind);
  DBCLOS(S301, kCloseRewind);
  HDRPUT(S301, h);
  // The new table becomes EST; the file of the old one is given back.
  DBSWAP(EST, S301);
  DBOPEN(S301, bufnew, kWrite);
  DBCLOS(S301, kCloseUnload);
}

}  // namespace zephsol
