// A problem tape file as the program's file system lays it out, for tests
// that damage chosen words of it: the file's records (each a block of the
// file system between two length words), the segments in each block, and
// the items they make up, records with the byte offset of each of their
// words in the file and end-of-file and end-of-set marks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zephsol::test {

inline constexpr int kTapeRecord = 0;
inline constexpr int kTapeEndOfFile = 0x10;
inline constexpr int kTapeEndOfSet = 0x30;

// One item of the tape.
struct TapeItem {
  int mark = kTapeRecord;
  std::vector<std::size_t> at;  // byte offset in the file of each word of a record

  // Word k (from 0) of the record as the file holds it.
  std::int32_t word(const std::string& tape, std::size_t k) const;
};
using TapeSet = std::vector<TapeItem>;

// The items up to the end of the written data, or up to the first block
// that the layout does not describe (a damaged tape).
std::vector<TapeItem> tape_items(const std::string& tape);

// The sets of the tape: its items cut at every end-of-set mark (the marks
// themselves left out).
std::vector<TapeSet> tape_file_sets(const std::string& tape);

// Word k of a record of the tape set to value.
void set_tape_word(std::string& tape, const TapeItem& record, std::size_t k, std::int32_t value);

// The tape as a writer without set checks leaves it: words 6 to 8 of the
// headers of its "BULK" and "XVPS" sets cleared.
std::string without_checks(std::string tape);

}  // namespace zephsol::test
