// Layout of the problem tapes NPTP (written by this run) and OPTP (the tape
// of an earlier run, read on a restart), shared by the checkpoint writer, the
// restore of a restart and the bulk-data merge.
//
// A tape is a run of sets, each ended by an end-of-set mark; every set but
// the first begins with an 8-word header whose first word is kSetMark:
//
//   identification   IDREC (8 words), written by the control deck reader
//   "BULK"           [kSetMark, "BULK", 0 x 3, check x 3], one 20-word
//                    record per card, the card "ENDDATA"
//   "XVPS"           [kSetMark, "XVPS", interval, loop flag, data-block
//                    sets that follow, check x 3]; STPCTR words 1-4; INTCTL
//                    words 1-4; [ISINTV, IAMPC]; the release words RELSWD
//   data block       [kSetMark, name, six header words]; then, unless the
//                    header is all zero, every record of the block with
//                    its end-of-file marks
//
// A checkpoint is its "XVPS" set and the data-block sets after it. Word 5 of
// the "XVPS" header lets a restart tell a checkpoint cut short (a run ended
// while writing it) from a complete one; tapes that leave it 0 are read
// without that test. The release-words record lets a restart inside an open
// excavation go on exactly as the uninterrupted run; a reader that stops
// after the third record skips it with the rest of the set.
//
// Words 6 to 8 of the "BULK" and "XVPS" headers check what the set gives a
// restart, so that a damaged word that no range or consistency test can
// tell (a counter moved by one, a figure changed in its last bit) is found
// before it is used: kCheckKind and a 64-bit check value, low word first.
// The "BULK" check covers header words 3 to 5 and every card to "ENDDATA";
// a checkpoint's covers header words 3 to 5, the counter records, and for
// each data-block set its name, its six header words and every record and
// end-of-file mark of the data block it restores. Tapes written before the
// check leave the three words 0 and are read without it.
//
// Messages: fatal -3 (the two tape buffers and the 300-word copy area do not
// fit in the open core: words needed, open-core words); fatal -201 ("NPTP"
// open or not defined when a checkpoint is appended).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "zephsol/dbio/recio.h"
#include "zephsol/exec/words.h"

namespace zephsol {

inline constexpr word kSetMark = 2147483647;
inline constexpr word kSetHeaderWords = 8;
inline constexpr word kCheckpointSet = name_word("XVPS");
inline constexpr word kBulkSet = name_word("BULK");

using SetHeader = std::array<word, kSetHeaderWords>;

inline constexpr word kCheckKind = 1;
inline constexpr std::size_t kCheckAt = 5;  // header index of the check's first word

// The check of a set: a 64-bit FNV-1a hash of its words (bytes low first).
// A record adds its words and then its length, an end-of-file mark -1, so
// that records and marks cut differently never give the same sequence.
class TapeCheck {
 public:
  void add(word w) noexcept;
  void add(std::span<const word> words) noexcept;
  void add_record(std::span<const word> words) noexcept;
  // Writes kCheckKind and the value into header words 6 to 8.
  void put(SetHeader& h) const noexcept;
  // Whether header words 6 to 8 hold this check.
  bool matches(const SetHeader& h) const noexcept;

 private:
  std::uint64_t value_ = 14695981039346656037ull;
};
// Whether the set header carries a check (words 6 to 8 not all 0).
bool checked_set(const SetHeader& h) noexcept;

// Open-core areas of the tape copies: buffer 1 (the top NBUFSZ words of the
// free open core), buffer 2 right below it, and the copy work area of
// `words` words from `work` below both.
struct TapeCore {
  word buffer1 = 0;
  word buffer2 = 0;
  word work = 0;
  word words = 0;
};
// The areas of the free open core from word 1; ends the run (fatal -3) when
// fewer than 300 words remain for the copy work area.
TapeCore tape_core();

// The counters a checkpoint carries, as the step loop left them.
struct CheckpointCounters {
  std::array<word, 4> stpctr{};   // NINTVL, NSTEP, NITER, NSTEPC
  std::array<word, 4> intctl{};   // INTCTL words 1-4
  std::array<word, 2> settings{}; // ISINTV, IAMPC
  std::array<word, 9> release{};  // RELSWD
};
inline constexpr word kCounterRecords = 3;  // required records after the header
// The counters of this run, and their return into the shared records.
CheckpointCounters current_counters();
void restore_counters(const CheckpointCounters& c);
// Adds the four counter records to a checkpoint's check.
void add_counters(TapeCheck& check, const CheckpointCounters& c);

// Appends one checkpoint to NPTP: the "XVPS" set and the set of every data
// block of `blocks`, in order; returns the position where it begins. Ends the
// run (fatal -201 with "NPTP") when the new tape is open or not defined.
dbpos append_checkpoint(word interval, word loop, std::span<const word> blocks, const TapeCore& core);

// Whether the six header words of a data-block set are all zero.
bool header_is_zero(std::span<const word> six);

// Adds to c every record and end-of-file mark of data block `block`
// (closed), read with buffer 2 through the copy work area of core.
void add_block_contents(TapeCheck& c, word block, const TapeCore& core);

}  // namespace zephsol
