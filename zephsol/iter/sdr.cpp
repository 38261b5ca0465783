// Stress data recovery module: the open-core plan, the inputs, the pass over
// the elements and the outputs EIV1 and QG.
#include "zephsol/iter/sdr.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "zephsol/dbio/columns.h"
#include "zephsol/dbio/core.h"
#include "zephsol/dbio/dbops.h"
#include "zephsol/dbio/directory.h"
#include "zephsol/dbio/recio.h"
#include "zephsol/elem/eiv.h"
#include "zephsol/elem/elem_ahead.h"
#include "zephsol/elem/elem_msg.h"
#include "zephsol/elem/elem_records.h"
#include "zephsol/elem/etype.h"
#include "zephsol/elem/kelem.h"
#include "zephsol/exec/diag.h"
#include "zephsol/exec/fortfmt.h"
#include "zephsol/exec/msg.h"
#include "zephsol/exec/records.h"
#include "zephsol/exec/runend.h"
#include "zephsol/exec/threads.h"
#include "zephsol/iter/iter_records.h"
#include "zephsol/iter/ofphdg.h"
#include "zephsol/iter/ofprqp.h"
#include "zephsol/matl/matrec.h"
#include "zephsol/matl/mkinds.h"
#include "zephsol/matl/mattab.h"
#include "zephsol/solve/eqnode.h"

namespace zephsol {
namespace {

constexpr word kNoPrevious = -99;
constexpr word kRecordEnded = 1, kEndOfData = 2;
constexpr word kQfla4 = 7;

using Header = std::array<word, 6>;

Header header_of(word file) {
  Header h{};
  if (file != 0) HDRGET(file, h);
  return h;
}

struct Run {
  word est = 0, eiv0 = 0, eiv1 = 0, entd = 0;  // eiv0, entd 0: not read
  word elements = 0, rows = 0, excluded = 0;
  word temp_words = 1;  // L: the temperature record's buffer
  // File buffers from the end of the open core.
  word b_est = 0, b_eiv0 = 0, b_eiv1 = 0, b_entd = 0, b_strc = 0;
  std::span<double> u, f;
  std::span<word> temps, work, list;
  Header eiv1_header{};
};

// Vectors, temperature record and state work area from word 1; the buffers
// at the top, the material table below them and the XCLD list below it.
void lay_out(Run& r, word MATD, word XCLD) {
  const word nbuf = sysw().NBUFSZ;
  word top = sysw().COREND;
  const auto next_buffer = [&] { return top -= nbuf; };
  r.b_est = next_buffer();
  r.b_eiv0 = next_buffer();
  r.b_eiv1 = next_buffer();
  if (r.entd != 0) r.b_entd = next_buffer();
  r.b_strc = next_buffer();
  check_core_plan(1, top);
  word free = top - 1;  // the words below the buffers
  if (MATD != 0) MATLOD(MATD, 1, free, r.b_est);
  r.excluded = XCLD != 0 ? std::max(header_of(XCLD)[0], 0) : 0;
  const std::int64_t rows = r.rows;
  const std::int64_t fixed = 4 * rows + r.temp_words;
  const word limit = free - r.excluded;  // the words below the XCLD list
  check_core_plan(fixed + 1, limit + 1);

  const WordSpace& c = core();
  r.u = c.doubles(1, rows);
  r.f = c.doubles(1 + 2 * rows, rows);
  r.temps = c.words(1 + 4 * rows, r.temp_words);
  r.work = c.words(1 + fixed, limit - fixed);
  r.list = c.words(limit + 1, r.excluded);
}

void read_excluded(const Run& r, word XCLD) {
  if (r.excluded == 0) return;
  DBOPEN(XCLD, r.b_est, kRead);
  DBREAD(XCLD, r.list.data(), r.excluded, 1);
  DBCLOS(XCLD, kCloseRewind);
}

// The next column of an open vector block (zeros where it has no terms).
void read_column(word file, const Header& h, std::span<double> v) {
  std::fill(v.begin(), v.end(), 0.0);
  MCB m{file, h[0], h[1], h[2], h[3], h[4], h[5]};
  word first = 1, last = static_cast<word>(v.size()), empty = 0;
  COLGET(m, 2, v.data(), first, last, empty);
}

// The displacement increment: the second column of DUG when it has more than one.
void read_increment(const Run& r, word DUG) {
  const Header h = header_of(DUG);
  DBOPEN(DUG, r.b_est, kRead);
  if (h[0] > 1) DBREAD(DUG, nullptr, 0, 1);
  read_column(DUG, h, r.u);
  DBCLOS(DUG, kCloseRewind);
}

void read_forces(const Run& r, word PGM) {
  const Header h = header_of(PGM);
  if (h[1] != r.rows) elem_fatal(-701, PGM, h[1]);
  DBOPEN(PGM, r.b_est, kRead);
  read_column(PGM, h, r.f);
  DBCLOS(PGM, kCloseRewind);
}

// The element's temperature record as read: its words and the read's status.
struct TempCopy {
  std::vector<word> words;
  word status = kRecordEnded;
};

void copy_temperatures(const Run& r, TempCopy& c) {
  if (r.entd == 0) return;
  word nread = 0;
  c.words.resize(static_cast<std::size_t>(r.temp_words));
  DBRDST(r.entd, c.words.data(), r.temp_words, 0, nread, c.status);
  c.words.resize(static_cast<std::size_t>(std::max<word>(nread, 0)));
}

// The element's temperature record: it ends within L words.
std::span<const word> temperatures(const Run& r, const TempCopy& c) {
  if (r.entd == 0) return r.temps.first(1);
  if (c.status == kEndOfData) elem_fatal(-2, name_word("ENTD"), static_cast<word>(c.words.size()));
  if (c.status != kRecordEnded) elem_fatal(-3825, name_word("ENTD"), r.temp_words);
  return c.words;
}

// The element's type and material, loaded when they change.
struct Previous {
  word iseq = kNoPrevious, matid = kNoPrevious, group = kNoPrevious;
};

void select_type_and_material(Previous& p) {
  const ESTCOM& e = estcom();
  if (e.ISEQ != p.iseq) {
    ETYPDS(e.ISEQ, 0);
    p.iseq = e.ISEQ;
  }
  if (e.MATID > 0 && (e.MATID != p.matid || e.MGROUP != p.group)) {
    MATSEL(e.MATID, e.MGROUP, 2);
    p.matid = e.MATID;
    p.group = e.MGROUP;
  }
  const word kind = matcom().MATKND;
  if (material_kind(kind).plastic && e.IECOD == kQfla4) sigcom().KPLSHL = -1;
}

// The element's records as read from the blocks, and what a helper formed
// from them ahead: its state record after the recovery, its nodal forces,
// the stress-update flags it raised and whether a point of it was stored
// with a value a REAL word cannot hold.
struct Slot {
  bool formed = false, active = true;
  std::array<word, kEstWords> est_room{};
  std::span<const word> est;
  EivCopy in, out;
  TempCopy temps;
  std::array<double, ESTCOM::kMaxDof> fe{};
  std::array<word, 5> flags{};
  word nonfinite = 0;
};

// The flags of the stress update that a pass raises.
std::array<word*, 5> pass_flags(SIGCOM& s) { return {&s.KRERUN, &s.KITER, &s.KNOTEN, &s.KKIND2, &s.KPLSHL}; }

// The words of a helper's state area: an element whose record needs more
// is recovered on the run's own thread.
constexpr std::size_t kAheadArea = std::size_t{1} << 16;

// The element's type, material and current states from its slot (EIV0
// read into area, EIV1 attached): the current element.
void take_slot(const Run& r, const Slot& s, Previous& prev, std::span<word> area) {
  estrd_words(s.est);
  select_type_and_material(prev);
  {
    const EivReplay replay(s.in);
    EIVRDA(r.eiv0, area);
  }
  EIVOPA(r.eiv1);
}

// A helper's recovery of elements ahead, on a state area of its own; the
// state record it writes goes to the slot.
struct RecoverAhead {
  explicit RecoverAhead(const Run& r) : run(r), area(kAheadArea) {}
  void operator()(Slot& s) {
    SIGCOM& sc = sigcom();
    const std::array<word*, 5> flags = pass_flags(sc);
    for (word* f : flags) *f = 0;
    elem_state().nonfinite_element = 0;
    take_slot(run, s, prev, area);
    const std::span<const word> trec = temperatures(run, s.temps);
    const EivReplay write(s.in, &s.out);
    if (s.active)
      element_forces(run.u, trec, s.fe);
    else
      SINACT();
    std::array<word, 6> trailer{};
    EIVWRA(trailer);
    std::transform(flags.begin(), flags.end(), s.flags.begin(), [](const word* f) { return *f; });
    s.nonfinite = elem_state().nonfinite_element;
  }
  Run run;
  std::vector<word> area;
  Previous prev;
};

// The elements in batches (element_batches): their records read; their
// recovery made ahead on the helpers; each then taken in order as one
// thread takes it: the state record and nodal forces made ahead written
// and subtracted (and printed) with the flags it raised, or the recovery
// made then when it was not made ahead.
void element_pass(Run& r, const ElementNodes* nodes) {
  Previous prev;
  std::size_t next = 0;  // the next entry of the ascending excluded list
  const auto read = [&](std::size_t k, Slot& s) {
    const word i = static_cast<word>(k) + 1;
    s.active = !(next < r.list.size() && r.list[next] == i);
    if (!s.active) ++next;
    s.est = read_est_record(r.est, s.est_room);
    if (r.eiv0 != 0) copy_state_record(r.eiv0, r.work, s.in);
    copy_temperatures(r, s.temps);
  };
  const auto take = [&](std::size_t, Slot& s) {
    if (!s.formed) {
      take_slot(r, s, prev, r.work);
      const std::span<const word> trec = temperatures(r, s.temps);
      if (s.active)
        SELEM(r.u, trec, r.f, nodes);
      else
        SINACT();
      EIVWRA(r.eiv1_header);
      return;
    }
    estrd_words(s.est);
    select_type_and_material(prev);
    {
      // The record written ahead, written again as the pass writes it.
      const EivReplay replay(s.out);
      EIVRDA(r.eiv1, r.work);
    }
    EIVOPA(r.eiv1);
    if (s.active) apply_forces(s.fe, r.f, nodes);
    EIVWRA(r.eiv1_header);
    for (std::size_t k = 0; k < s.flags.size(); ++k)
      if (s.flags[k] != 0) *pass_flags(sigcom())[k] = s.flags[k];
    word& nonfinite = elem_state().nonfinite_element;
    if (nonfinite == 0) nonfinite = s.nonfinite;
  };
  element_batches<Slot>(static_cast<std::size_t>(r.elements), run_threads(), RecoverAhead(r), read, take);
}

// The nodal-force heading on a new page.
void force_heading() {
  PAGHDR();
  OFPHDG(12, 3);
  sysw().NLINE += 3;
}

void write_unbalanced(const Run& r, word QG) {
  MCB m{QG, 0, r.rows, kRectangular, sysw().IPREC, 0, 0};
  DBOPEN(QG, r.b_est, kWrite);
  COLPUT(m, 2, r.f.data(), 1, r.rows);
  DBCLOS(QG, kCloseRewind);
  HDRPUT(QG, m.header());
}

}  // namespace

void SDR(word EST, word MATD, word EIV0, word DUG, word ENTD, word PGM, word XCLD, word EIV1, word QG, word& SDRFLG) {
  word next = 1;
  OFPRQP(CTRL, next);
  MODBGN("SDR     ");
  Run r;
  r.est = EST;
  r.eiv1 = EIV1;
  const Header est = header_of(EST);
  r.elements = std::max(est[0], 0);
  if (ENTD != 0 && header_of(ENTD)[0] != 0) {
    r.entd = ENTD;
    r.temp_words = header_of(ENTD)[1] + 1;
  }
  if (EIV0 != 0 && header_of(EIV0)[0] != 0) r.eiv0 = EIV0;
  r.eiv1_header = {est[0], 0, est[1], est[4], 0, 1};
  r.rows = std::max(header_of(DUG)[1], 0);
  lay_out(r, MATD, XCLD);
  read_excluded(r, XCLD);
  read_increment(r, DUG);
  read_forces(r, PGM);

  DBOPEN(EST, r.b_est, kRead);
  if (r.eiv0 != 0) DBOPEN(r.eiv0, r.b_eiv0, kRead);
  DBOPEN(EIV1, r.b_eiv1, kWrite);
  if (r.entd != 0) DBOPEN(r.entd, r.b_entd, kRead);
  if (r.entd == 0) r.temps[0] = 0;

  SIGCOM& s = sigcom();
  s.KRERUN = s.KITER = s.KNOTEN = s.KKIND2 = s.KPLSHL = 0;
  word& last = iter_state().SDRLST;
  const bool print = last == 0 && ofpreq()(kPrintReac) >= 0;
  ElementNodes nodes;
  if (print) {
    force_heading();
    nodes.read(STRC, r.b_strc);
  }
  bind_material_views();
  elem_state().nonfinite_element = 0;
  element_pass(r, print ? &nodes : nullptr);

  if (r.entd != 0) DBCLOS(r.entd, kCloseRewind);
  HDRPUT(EIV1, r.eiv1_header);
  DBCLOS(EIV1, kCloseRewind);
  DBCLOS(EST, kCloseRewind);
  if (r.eiv0 != 0) DBCLOS(r.eiv0, kCloseRewind);

  SDRFLG = (s.KRERUN & 1) != 0 ? -1 : (s.KITER & 1) != 0 ? 1 : 0;
  last = SDRFLG;
  write_unbalanced(r, QG);
  if (const word e = elem_state().nonfinite_element; e != 0)
    nonfinite_result(5026, "STRESS", fline("('IN ELEMENT',I8)", {e}));
  else if (const word g = first_unstorable(r.f); g != 0)
    report_unstorable(5027, "FORCE", g, EQIX);
}

}  // namespace zephsol
