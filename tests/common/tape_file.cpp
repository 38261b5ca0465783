// A problem tape file as the file system lays it out.
#include "common/tape_file.h"

#include <cstring>

#include "zephsol/exec/words.h"

namespace zephsol::test {

namespace {

constexpr int kWhole = 0, kFirstPart = 1, kLastPart = 3, kEndOfData = 0xFF;
constexpr std::int32_t kSetMark = 2147483647;

std::int32_t word_at(const std::string& tape, std::size_t at) {
  std::int32_t w = 0;
  std::memcpy(&w, tape.data() + at, 4);
  return w;
}

// The walk over the segments of every block; false at the end of the data
// or at a block the layout does not describe.
struct Walk {
  const std::string& tape;
  std::vector<TapeItem> items;
  TapeItem part;  // a record begun in an earlier segment

  // The block whose words begin at byte `first`, `words` long: word 0 its
  // number, then segments up to the last word (the distance back).
  bool block(std::size_t first, std::size_t words) {
    std::size_t h = 1;
    while (h + 1 < words - 1) {
      const auto w1 = static_cast<std::uint32_t>(word_at(tape, first + 4 * h));
      const auto w2 = static_cast<std::uint32_t>(word_at(tape, first + 4 * h + 4));
      const int code = static_cast<int>(w1 >> 24);
      const std::size_t count = w2 & 0xFFFFu;
      if (code == kEndOfData) return false;
      if (h + 2 + count > words - 1) return false;
      if (code == kTapeEndOfFile || code == kTapeEndOfSet) {
        items.push_back({code, {}});
      } else if (code >= kWhole && code <= kLastPart) {
        if (code == kWhole || code == kFirstPart) part = {};
        for (std::size_t k = 0; k < count; ++k) part.at.push_back(first + 4 * (h + 2 + k));
        if (code == kWhole || code == kLastPart) items.push_back(std::move(part));
      } else {
        return false;
      }
      h += 2 + count;
    }
    return true;
  }
};

}  // namespace

std::int32_t TapeItem::word(const std::string& tape, std::size_t k) const { return word_at(tape, at.at(k)); }

std::vector<TapeItem> tape_items(const std::string& tape) {
  Walk walk{tape, {}, {}};
  for (std::size_t at = 0; at + 4 <= tape.size();) {
    const std::int32_t bytes = word_at(tape, at);
    if (bytes <= 8 || bytes % 4 != 0 || at + 8 + static_cast<std::size_t>(bytes) > tape.size()) break;
    if (!walk.block(at + 4, static_cast<std::size_t>(bytes) / 4)) break;
    at += 8 + static_cast<std::size_t>(bytes);
  }
  return std::move(walk.items);
}

std::vector<TapeSet> tape_file_sets(const std::string& tape) {
  std::vector<TapeSet> sets(1);
  for (TapeItem& item : tape_items(tape)) {
    if (item.mark == kTapeEndOfSet)
      sets.emplace_back();
    else
      sets.back().push_back(std::move(item));
  }
  if (sets.back().empty()) sets.pop_back();
  return sets;
}

void set_tape_word(std::string& tape, const TapeItem& record, std::size_t k, std::int32_t value) {
  std::memcpy(tape.data() + record.at.at(k), &value, 4);
}

std::string without_checks(std::string tape) {
  for (const TapeSet& set : tape_file_sets(tape)) {
    if (set.empty() || set.front().at.size() != 8) continue;
    const TapeItem& header = set.front();
    const std::int32_t name = header.word(tape, 1);
    if (header.word(tape, 0) != kSetMark || (name != name_word("XVPS") && name != name_word("BULK"))) continue;
    for (std::size_t k = 5; k < 8; ++k) set_tape_word(tape, header, k, 0);
  }
  return tape;
}

}  // namespace zephsol::test
