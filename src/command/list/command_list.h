// The analysed command line: up to 46 command records and a closing record
// at positions 1..47, the empty-line command at 49 and its closing record at
// 50, and the texts of the line in a 120-byte pool. Every access is checked
// against the declared bounds (an index outside ends the run with the array
// bound fault).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "runtime/text_pattern.h"

namespace toxan {

struct CommandRecord {
  std::uint8_t code = 0;  // command letter, minus form (e f m), or [ ] ^ ? '\'
  std::uint8_t link = 0;  // text position, partner bracket, or closing record
  std::int64_t scope = 0;
  std::int64_t count = 0;
};

// The system's sizes by default; tests may shrink them (never grow them).
struct ListCapacity {
  int records = 50;    // positions 1..records; the last two hold the empty line
  int textPool = 120;  // positions 1..textPool; the last one is never used
  int lineItems = 46;  // command records one line may hold
};

class CommandList {
 public:
  static constexpr int kMaxRecords = 50;
  static constexpr int kMaxPool = 120;
  // The pass counter of the empty line's closing record: one pass only.
  static constexpr std::int64_t kEmptyLineCount = -9999;

  explicit CommandList(ListCapacity capacity = {});

  CommandRecord& record(int position);
  std::uint8_t& text(int position);
  // Every text is followed by a zero byte, but a text may hold zero bytes
  // of its own (a NUL typed in it): its length is kept beside the pool.
  void setTextLength(int position, int length);
  // The length of the text starting at `position`.
  int textLength(int position);
  // The text starting at `position`.
  std::string textAt(int position);
  // How the search text at `position` is matched: by its compiled pattern,
  // or byte by byte as stored when there is none.
  void setPattern(int position, std::shared_ptr<const TextPattern> pattern);
  const TextPattern* pattern(int position) const;

  const ListCapacity& capacity() const { return capacity_; }
  int emptyLineIndex() const { return capacity_.records - 1; }  // 49
  // Highest position a text character may take (118).
  int lastTextCharPosition() const { return capacity_.textPool - 2; }
  // Highest position a text's zero byte may take (119).
  int lastTextEndPosition() const { return capacity_.textPool - 1; }
  // The position a line's closing record takes when the line is full (47).
  int fullLineEnd() const { return capacity_.lineItems + 1; }

  // The records handed to execution (49..50 when cmdIndex is 48, else
  // 1..listEnd) and the texts they link to, one record a line.
  std::string dump();
  std::string dump(int first, int last);

  int cmdIndex = 0;
  int listEnd = 0;
  // The line was analysed in pattern mode: its search texts are patterns and
  // S replaces with its text's \0..\9 filled in.
  bool patterns = false;

 private:
  ListCapacity capacity_;
  CommandRecord records_[kMaxRecords + 1];
  std::uint8_t pool_[kMaxPool + 1] = {};
  std::uint8_t lengths_[kMaxPool + 1] = {};                    // by the position a text starts at
  std::shared_ptr<const TextPattern> patterns_[kMaxPool + 1];  // by the position a text starts at
};

}  // namespace toxan
