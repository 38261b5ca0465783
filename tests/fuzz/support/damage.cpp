// Damage done to a problem tape by the fuzzing cases.
#include "support/damage.h"

#include <array>
#include <bit>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <limits>
#include <span>
#include <vector>

#include "common/tape_file.h"
#include "zephsol/exec/words.h"

namespace zephsol::fuzz {

namespace {

using test::TapeItem;
using test::TapeSet;

// The first word of an eight-word set header record; checkpoint_sets looks for it with the name
// XVPS to find where a checkpoint interval starts.
constexpr std::int32_t kSetMark = 2147483647;

// Figures of a non-finite or huge REAL word, with their names.
struct Special32 {
  std::uint32_t bits;
  const char* name;
};
constexpr Special32 kReals[] = {
    {0x7FC00000u, "NaN"},      {0xFFC00000u, "-NaN"},     {0x7F800000u, "Inf"},   {0xFF800000u, "-Inf"},
    {0x7F7FFFFFu, "REAL max"}, {0xFF7FFFFFu, "-REAL max"}, {0x7149F2CAu, "1E30"}, {0x00000001u, "denormal"},
};
struct Special64 {
  double value;
  const char* name;
};
// Values put into a 64-bit term of a stored matrix, split over two words.
const Special64 kDoubles[] = {
    {std::numeric_limits<double>::quiet_NaN(), "NaN"},
    {std::numeric_limits<double>::infinity(), "Inf"},
    {-std::numeric_limits<double>::infinity(), "-Inf"},
    {1.0e300, "1E300"},
    {-3.5e38, "-3.5E38 (past REAL)"},
    {1.0e39, "1E39 (past REAL)"},
    {3.4e38, "3.4E38"},
    {1.0e-320, "denormal"},
};
// Integers put in place of a checkpoint word when kind is 1 to 3.
constexpr std::int32_t kIntegers[] = {0,          -1,        1,       2,     0x40000000, 0x7FFFFFFF, INT32_MIN,
                                      65535,      65536,     1000000, 740632951, -65536};

// Draws one element as g() modulo the size; v must not be empty.
template <class T>
const T& pick(std::mt19937_64& g, std::span<const T> v) {
  return v[g() % v.size()];
}

// Eight upper-case hex digits, e.g. 255 gives 0x000000FF; ten characters and the terminator fit
// the buffer.
std::string hex(std::uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", v);
  return text;
}

// The stored matrices a checkpoint saves: their records are column strings
// [row, previous count x 65536 + count, count terms of the stored type].
bool matrix_set(const std::string& tape, const TapeSet& set) {
  // A checkpoint set whose eight-word header names one of these five matrices in word 1, holds 2
  // in word 5 and has at least one record after it.
  if (set.empty() || set.front().at.size() != 8) return false;
  const std::int32_t name = set.front().word(tape, 1);
  for (const char* m : {"UG  ", "QG  ", "PGM ", "XQGV", "UGSV"})
    if (name == name_word(m)) return set.front().word(tape, 5) == 2 && set.size() > 1;
  return false;
}

// The first words of the terms of the strings of a column record; the
// alignment word -1 and the filler words -2 stand where no string does.
std::vector<std::size_t> double_terms(const std::string& tape, const TapeItem& r) {
  std::vector<std::size_t> terms;
  // at + 1 < size keeps the count word inside the record; only its low 16 bits are the count, the
  // high half being the previous count.
  for (std::size_t at = 0; at + 1 < r.at.size();) {
    if (r.word(tape, at) == -1 || r.word(tape, at) == -2) {
      ++at;
      continue;
    }
    const std::size_t count = static_cast<std::uint32_t>(r.word(tape, at + 1)) & 0xFFFFu;
    // The bound keeps both words of each term inside a short record; e.g. row 4, then 65538, then
    // four words has count 2, terms at 2 and 4, and at goes on to 6.
    for (std::size_t k = 0; k < count && at + 3 + 2 * k < r.at.size(); ++k) terms.push_back(at + 2 + 2 * k);
    at += 2 + 2 * count;
  }
  return terms;
}

// The checkpoint sets of a tape (every set after the bulk data set) with
// the interval of the checkpoint each belongs to.
struct CheckpointSet {
  const TapeSet* set;
  int interval;
};
std::vector<CheckpointSet> checkpoint_sets(const std::string& tape, const std::vector<TapeSet>& sets) {
  std::vector<CheckpointSet> out;
  int interval = 0;
  // Sets 0 and 1 are skipped; each set takes the interval of the last XVPS header met, 0 before
  // the first.
  for (std::size_t s = 2; s < sets.size(); ++s) {
    const TapeSet& set = sets[s];
    if (set.empty()) continue;
    const TapeItem& h = set.front();
    if (h.at.size() == 8 && h.word(tape, 0) == kSetMark && h.word(tape, 1) == name_word("XVPS"))
      interval = h.word(tape, 2);
    out.push_back({&set, interval});
  }
  return out;
}

}  // namespace

void damage_bytes(std::mt19937_64& g, std::string& tape, std::string& what) {
  // Whole words only: a tail of fewer than four bytes is never chosen by a word case.
  const std::size_t words = tape.size() / 4;
  // memcpy reads and writes a word at any byte offset without breaking aliasing rules.
  const auto word_at = [&](std::size_t w) {
    std::int32_t v;
    std::memcpy(&v, tape.data() + 4 * w, 4);
    return v;
  };
  const auto set_word = [&](std::size_t w, std::int32_t v) { std::memcpy(tape.data() + 4 * w, &v, 4); };
  // A word moved by d, wrapping round as the tape's 32 bits do.
  const auto moved = [](std::int32_t v, std::int64_t d) {
    // Adding through uint32 wraps without signed overflow: 2147483647 moved by 1 becomes
    // INT32_MIN.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(v) + static_cast<std::uint32_t>(d));
  };
  // Six kinds, 0 to 5; kind 5 lands in default.
  switch (g() % 6) {
    case 0: {  // one word to an extreme or random value
      const std::size_t w = g() % words;
      static const std::int32_t kExtremes[] = {0, -1, 1, 2, 0x7FFFFFFF, INT32_MIN, 65535, 65536, 0x30000000,
                                               0x10000000, -16777216, 1000000};
      // One third of the time a random word; otherwise half an extreme, half the old word moved by
      // -10 to 10; each g() call draws anew.
      const std::int32_t v = g() % 3 == 0 ? static_cast<std::int32_t>(g())
                             : g() % 2   ? kExtremes[g() % std::size(kExtremes)]
                                         : moved(word_at(w), static_cast<std::int64_t>(g() % 21) - 10);
      what += "word " + std::to_string(w) + "=" + std::to_string(v) + " ";
      set_word(w, v);
      break;
    }
    case 1: {  // one bit
      const std::size_t b = g() % tape.size();
      const int bit = static_cast<int>(g() % 8);
      tape[b] = static_cast<char>(tape[b] ^ (1 << bit));
      what += "byte " + std::to_string(b) + " bit " + std::to_string(bit) + " ";
      break;
    }
    case 2: {  // one byte
      const std::size_t b = g() % tape.size();
      tape[b] = static_cast<char>(g());
      what += "byte " + std::to_string(b) + " set ";
      break;
    }
    case 3: {  // cut
      const std::size_t at = g() % tape.size();
      // at may be 0, which leaves an empty tape.
      tape.resize(at);
      what += "cut at " + std::to_string(at) + " ";
      break;
    }
    case 4: {  // a word range copied over another (a record moved)
      const std::size_t n = 1 + g() % 64;
      // Tapes of n words or fewer are left as they are, and what gains nothing.
      if (words <= n) break;
      const std::size_t from = g() % (words - n), to = g() % (words - n);
      std::memmove(tape.data() + 4 * to, tape.data() + 4 * from, 4 * n);
      what += "words " + std::to_string(from) + "+" + std::to_string(n) + " to " + std::to_string(to) + " ";
      break;
    }
    default: {  // a word of the checkpoints (after the bulk data) counted up or down
      // A word from a third of the way in to the last word; d is 1 to 100 either way.
      const std::size_t w = words / 3 + g() % (words - words / 3);
      const std::int32_t d = (g() % 2 ? 1 : -1) * static_cast<std::int32_t>(1 + g() % 100);
      const std::int32_t v = moved(word_at(w), d);
      what += "word " + std::to_string(w) + "=" + std::to_string(v) + " ";
      set_word(w, v);
      break;
    }
  }
}

int damage_checkpoint_word(std::mt19937_64& g, std::string& tape, std::string& what) {
  const std::vector<TapeSet> sets = test::tape_file_sets(tape);
  const std::vector<CheckpointSet> checkpoints = checkpoint_sets(tape, sets);
  // -1 tells the caller there was no checkpoint set to damage.
  if (checkpoints.empty()) return -1;
  const CheckpointSet& c = checkpoints[g() % checkpoints.size()];
  const TapeSet& set = *c.set;
  const TapeItem& header = set.front();
  const std::string name = header.at.size() == 8 ? word_name(header.word(tape, 1)) : "?";
  // Kinds 6 to 9 try a matrix term first; when the set is no matrix or the record has no term they
  // fall through and, being 4 or more, put a special REAL. Kinds 4 and 5 put a special REAL, 1 to
  // 3 an integer from kIntegers, 0 moves the old word by one of kMoves.
  const std::size_t kind = g() % 10;
  if (kind >= 6 && matrix_set(tape, set)) {
    const TapeItem& r = set[1 + g() % (set.size() - 1)];
    const std::vector<std::size_t> terms = r.at.empty() ? std::vector<std::size_t>{} : double_terms(tape, r);
    if (!terms.empty()) {
      const std::size_t k = terms[g() % terms.size()];
      const Special64& v = pick(g, std::span<const Special64>(kDoubles));
      // The low 32 bits go in word k, the high 32 in word k + 1.
      const auto bits = std::bit_cast<std::uint64_t>(v.value);
      test::set_tape_word(tape, r, k, static_cast<std::int32_t>(static_cast<std::uint32_t>(bits)));
      test::set_tape_word(tape, r, k + 1, static_cast<std::int32_t>(static_cast<std::uint32_t>(bits >> 32)));
      what += name + " term at word " + std::to_string(k) + "=" + v.name + " ";
      return c.interval;
    }
  }
  // Only items holding words can be chosen.
  std::vector<const TapeItem*> records;
  for (const TapeItem& item : set)
    if (!item.at.empty()) records.push_back(&item);
  const TapeItem& r = *records[g() % records.size()];
  const std::size_t k = g() % r.at.size();
  const std::int32_t old = r.word(tape, k);
  std::int32_t value = 0;
  std::string text;
  if (kind >= 4) {
    const Special32& v = pick(g, std::span<const Special32>(kReals));
    value = static_cast<std::int32_t>(v.bits);
    text = v.name;
  } else {
    static constexpr std::int32_t kMoves[] = {1, -1, 2, -2, 1000, -1000};
    value = kind == 0 ? static_cast<std::int32_t>(static_cast<std::uint32_t>(old) +
                                                  static_cast<std::uint32_t>(pick(g, std::span<const std::int32_t>(kMoves))))
                      : pick(g, std::span<const std::int32_t>(kIntegers));
    text = std::to_string(value) + " (was " + std::to_string(old) + ")";
  }
  test::set_tape_word(tape, r, k, value);
  // The record's index in the set comes from the pointer difference.
  what += name + " record " + std::to_string(&r - set.data()) + " word " + std::to_string(k) + "=" + text + " " +
          hex(static_cast<std::uint32_t>(value)) + " ";
  return c.interval;
}

}  // namespace zephsol::fuzz
