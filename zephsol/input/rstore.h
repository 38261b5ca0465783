// Restore of a restart.
//
// RSTORE reads the checkpoints of the old problem tape OPTP, after its bulk
// data set, and restores each one that lies before the restart interval: the
// model set-up checkpoints always, the step-loop checkpoints of intervals
// below IRSTRT (every one for a "RESTART" card without a number). Each
// checkpoint restores the step counters, the interval control words, ISINTV
// and IAMPC, the loops' release words and its data blocks; a data block met
// in several checkpoints ends with the contents of the last one. The restored
// data blocks are listed on the listing, and a checkpoint of the restored
// state begins the new problem tape when checkpointing is on.
//
// Bulk-data groups that define the model may not be given again on a
// restart: each one given is message 561, which sets IERFLG; the restore goes
// on and the input phase ends the run after it.
//
// Data blocks: reads OPTP; writes every data block of the restored
// checkpoints; appends to NPTP.
// Messages (units 6 and 999): 561 (fatal flag); 562 no "XVPS" set after the
// bulk data, 563 a checkpoint cut short or malformed, 564 nothing restored,
// 565 the checkpoint before the restart interval is not on the tape, 566 a
// damaged tape (a checkpoint header, counter or data-block name that no run
// writes, or a checkpoint whose check differs from what it holds), 567 the tape holds the whole history (these end the run; 563 and
// 566 name the last complete checkpoint read); fatal -3 (no room for the tape buffers and the copy area),
// -201 (OPTP or NPTP not a closed data block, or the tape names a data block
// that cannot be restored: its name).
#pragma once

#include <optional>

#include "zephsol/exec/words.h"

namespace zephsol {

void RSTORE();

// The restored state checked before the analysis uses it: the steps done
// (NSTEPC) among the history's steps, the equation
// index EQIX (a pair for each node of the deck, DOFs on equations within
// its equation count) and the vectors (displacements UG, unbalanced force
// QG, total load PGM, release vector XQGV, kept displacements UGSV: columns
// of the model's equations, strings of rows ascending, every term a finite
// figure within REAL range, the largest column as the header says). A
// table that is not so comes from a damaged tape: message 566 ends the run.
void check_restored_state();

// The first integration-point state of the state block EIV0 (closed) that a
// restart refuses: a record not laid out as the state store writes one
// (point 0), or a point whose REAL words are not all finite figures within
// REAL range (state_reals_finite), named by its element (header word 1 of
// the record) and its place in the record. None when every state is sound
// or the block is empty. Reads EIV0 with the buffer at open-core word
// `buffer`, each record into the words below it.
struct UnsoundState {
  word element = 0;
  word point = 0;
};
std::optional<UnsoundState> unsound_state(word buffer);

}  // namespace zephsol
