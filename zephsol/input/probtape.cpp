// Sets of the problem tapes shared by the checkpoint writer and the restore.
#include "zephsol/input/probtape.h"

#include <algorithm>
#include <cstdint>

#include "zephsol/dbio/core.h"
#include "zephsol/dbio/dbops.h"
#include "zephsol/dbio/directory.h"
#include "zephsol/dbio/filesys.h"
#include "zephsol/dbio/recio.h"
#include "zephsol/drive/loops.h"
#include "zephsol/exec/msg.h"
#include "zephsol/exec/records.h"
#include "zephsol/input/inblocks.h"

namespace zephsol {

namespace {

constexpr word kFirstCoreWord = 1;
constexpr word kCopyWords = 300;
constexpr word kEndRecord = 1;
constexpr word kEndOfFileCode = 0x10;
constexpr std::uint64_t kFnvPrime = 1099511628211ull;

template <std::size_t N>
void write_record(word tape, const std::array<word, N>& w) {
  // Writes the whole array as one record with the end flag set, so a reader gets it back as
  // exactly N words.
  DBWRIT(tape, w.data(), static_cast<word>(N), kEndRecord);
}

}  // namespace

void TapeCheck::add(word w) noexcept {
  const auto u = static_cast<std::uint32_t>(w);
  // FNV-1a over the word's four bytes, low byte first; a negative word is hashed through its
  // 32-bit two's-complement bytes.
  for (int shift = 0; shift < 32; shift += 8) value_ = (value_ ^ ((u >> shift) & 0xFFu)) * kFnvPrime;
}

void TapeCheck::add(std::span<const word> words) noexcept {
  for (word w : words) add(w);
}

void TapeCheck::add_record(std::span<const word> words) noexcept {
  add(words);
  // The length follows the words, so records [1,2][3] and [1][2,3] give different values.
  add(static_cast<word>(words.size()));
}

void TapeCheck::put(SetHeader& h) const noexcept {
  h[kCheckAt] = kCheckKind;
  // The 64-bit value is stored as two 32-bit words, low word first.
  h[kCheckAt + 1] = static_cast<word>(static_cast<std::uint32_t>(value_));
  h[kCheckAt + 2] = static_cast<word>(static_cast<std::uint32_t>(value_ >> 32));
}

bool TapeCheck::matches(const SetHeader& h) const noexcept {
  // Only words 6 to 8 are overwritten in the copy, so the comparison tests just the kind and the
  // two value words.
  SetHeader mine = h;
  put(mine);
  return mine == h;
}

bool checked_set(const SetHeader& h) noexcept {
  // A tape that carries no check leaves all three words 0.
  return h[kCheckAt] != 0 || h[kCheckAt + 1] != 0 || h[kCheckAt + 2] != 0;
}

void add_block_contents(TapeCheck& c, word block, const TapeCore& core) {
  const std::span<word> area = zephsol::core().words(core.work, core.words);
  DBOPEN(block, core.buffer2, kRead);
  word length = 0;
  for (;;) {
    word got = 0, status = 0;
    // Status 0 means the area filled and the record goes on; status 1 means the record ended after
    // `got` words. With a 300-word area, a 750-word record reads 300, 300, then 150, and adds its
    // length 750, just as add_record would add the whole record.
    DBRDST(block, area.data(), core.words, 0, got, status);
    if (status == 0) {
      c.add(area);
      length += core.words;
    } else if (status == 1) {
      c.add(area.first(static_cast<std::size_t>(got)));
      c.add(length + got);
      length = 0;
    } else if (filctl().lstmrk == kEndOfFileCode) {
      // An end-of-file mark adds -1; any other mark ends the block.
      c.add(-1);
    } else {
      break;
    }
  }
  DBCLOS(block, kCloseRewind);
}

TapeCore tape_core() {
  const word nbufsz = sysw().NBUFSZ;
  const word length = CORLFT(kFirstCoreWord);
  // Computed in 64 bits so that a small open core gives a negative work size rather than an
  // overflow.
  const std::int64_t work = std::int64_t{length} - 2 * std::int64_t{nbufsz};
  if (work < kCopyWords) {
    // Words needed: the two buffers and the copy area.
    const std::int64_t needed = 2 * std::int64_t{nbufsz} + kCopyWords;
    // Clamped so the words needed fit in one word.
    MSGPUT(-3, static_cast<word>(std::min<std::int64_t>(needed, INT32_MAX)), length);
  }
  TapeCore c;
  // With length 10000 and NBUFSZ 2000: buffer 1 starts at 8001, buffer 2 at 6001, and the work
  // area spans words 1 to 6000.
  c.buffer1 = kFirstCoreWord + length - nbufsz;
  c.buffer2 = c.buffer1 - nbufsz;
  c.work = kFirstCoreWord;
  c.words = static_cast<word>(work);
  return c;
}

CheckpointCounters current_counters() {
  ExecState& e = exec_state();
  CheckpointCounters c;
  std::copy_n(e.stp.words().begin(), c.stpctr.size(), c.stpctr.begin());
  std::copy_n(e.intctl.words().begin(), c.intctl.size(), c.intctl.begin());
  c.settings = {e.sys.ISINTV, e.sys.IAMPC};
  const auto r = relswd().words();
  std::copy(r.begin(), r.end(), c.release.begin());
  return c;
}

void add_counters(TapeCheck& check, const CheckpointCounters& c) {
  // Same order as the records are written, so the writer's check and the restore's check cover the
  // same word sequence.
  check.add_record(c.stpctr);
  check.add_record(c.intctl);
  check.add_record(c.settings);
  check.add_record(c.release);
}

void restore_counters(const CheckpointCounters& c) {
  ExecState& e = exec_state();
  std::copy(c.stpctr.begin(), c.stpctr.end(), e.stp.words().begin());
  std::copy(c.intctl.begin(), c.intctl.end(), e.intctl.words().begin());
  e.sys.ISINTV = c.settings[0];
  e.sys.IAMPC = c.settings[1];
  std::copy(c.release.begin(), c.release.end(), relswd().words().begin());
}

namespace {

// The six header words of a data block.
std::array<word, 6> block_header(word block) {
  std::array<word, 6> six{};
  HDRGET(block, six);
  return six;
}

// The check of a checkpoint of the counters c and the data blocks `blocks`.
TapeCheck checkpoint_check(const SetHeader& header, const CheckpointCounters& c, std::span<const word> blocks,
                           const TapeCore& core) {
  TapeCheck check;
  // Header words 3 to 5 (interval, loop flag, block count); words 6 to 8 hold the check itself and
  // stay out of it.
  check.add(std::span<const word>(header).subspan(2, 3));
  add_counters(check, c);
  for (word b : blocks) {
    word name = 0;
    DBNAME(b, name);
    const std::array<word, 6> six = block_header(b);
    check.add(name);
    check.add(six);
    // A block with an all-zero header adds no contents, matching its set, which holds only the
    // header.
    if (!header_is_zero(six)) add_block_contents(check, b, core);
  }
  return check;
}

void write_checkpoint_set(word tape, const SetHeader& header, const CheckpointCounters& c) {
  // The record order must match what the restore reads back: header, STPCTR, INTCTL, settings,
  // release words.
  write_record(tape, header);
  write_record(tape, c.stpctr);
  write_record(tape, c.intctl);
  write_record(tape, c.settings);
  write_record(tape, c.release);
  DBEOS(tape);
}

void write_block_set(word tape, word block, const TapeCore& core) {
  SetHeader header{kSetMark};
  DBNAME(block, header[1]);
  const std::array<word, 6> six = block_header(block);
  std::copy(six.begin(), six.end(), header.begin() + 2);
  write_record(tape, header);
  if (header_is_zero(six)) {
    DBEOS(tape);
    return;
  }
  DBOPEN(block, core.buffer2, kRead);
  FILCPY(block, tape, zephsol::core().words(core.work, core.words).data(), core.words);
  DBCLOS(block, kCloseRewind);
}

}  // namespace

dbpos append_checkpoint(word interval, word loop, std::span<const word> blocks, const TapeCore& core) {
  if (!block_closed(NPTP)) MSGPUT(-201, name_word("NPTP"), 0);
  // Words 6 to 8 stay 0 until put fills in the check below.
  SetHeader header{kSetMark, kCheckpointSet, interval, loop, static_cast<word>(blocks.size()), 0, 0, 0};
  const CheckpointCounters c = current_counters();
  // The check reads every block through buffer 2 before NPTP is opened on buffer 1.
  checkpoint_check(header, c, blocks, core).put(header);
  DBOPEN(NPTP, core.buffer1, kWriteNoRewind);
  dbpos start = 0;
  // The position is taken before any word is written, so it marks where this checkpoint begins.
  DBCPOS(NPTP, start);
  write_checkpoint_set(NPTP, header, c);
  for (word b : blocks) write_block_set(NPTP, b, core);
  // Closed without rewind so the next append continues after this checkpoint.
  DBCLOS(NPTP, kCloseNoRewind);
  return start;
}

bool header_is_zero(std::span<const word> six) {
  // An empty span counts as all zero.
  return std::all_of(six.begin(), six.end(), [](word w) { return w == 0; });
}

}  // namespace zephsol
