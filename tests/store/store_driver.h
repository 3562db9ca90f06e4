// A text store on a small text with a plain string model beside it: each
// operation acts on the store by the walking and changing rules and on the
// model, and check() compares the two and the invariants.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "store/memory.h"
#include "store/text_store.h"
#include "support/loaded_text.h"
#include "support/stream_capture.h"

namespace toxan::test {

class StoreDriver {
 public:
  StoreDriver(std::string_view text, std::size_t room, StoreLimits limits = {})
      : store(memory, limits), model(text) {
    loadText(memory, text, room, inputFile, outputFile);
    store.setUp(outputFile, secondaryFile, inputFile);
  }

  // Loads a secondary text and takes it up from its beginning.
  void takeUpSecondary(std::string_view text) {
    if (store.secondaryActive()) switchInputs();
    store.secondaryReloading(secondaryFile);  // as %S= does before it loads
    Pos block = kNull;
    memory.allocate(Region::Secondary, text.size(), block);
    std::memcpy(memory.at(block), text.data(), text.size());
    secondaryFile.block = secondaryFile.dataStart = block;
    secondaryFile.dataEnd = block + text.size();
    store.connectSecondary(secondaryFile);
    parked = std::string(text);
    switchInputs();
  }

  // ---- walking ----
  bool right() {
    if (store.cursor() == store.lineEnd()) return false;
    store.stepRight();
    ++cursor;
    return true;
  }
  bool left() {
    if (store.cursor() == store.lineStart() || store.secondaryActive()) return false;
    noteCarry();
    store.stepLeft();
    --cursor;
    return true;
  }
  bool nextLine() {
    if (store.onLastLine()) return false;
    store.toNextLine();
    cursor = model.find('\n', cursor) + 1;
    return true;
  }
  // Down by up to n lines in one move, as n steps of nextLine would go.
  bool linesBelow(std::int64_t n) {
    if (store.onLastLine()) return false;
    std::int64_t passed = store.toLinesBelow(n);
    std::int64_t expected = 0;
    for (std::size_t lf; expected < n && (lf = model.find('\n', cursor)) != std::string::npos; ++expected) {
      cursor = lf + 1;
    }
    EXPECT_EQ(passed, expected) << "lines gone down of " << n;
    return true;
  }
  bool linesAbove(std::int64_t n) {
    noteCarry();
    std::int64_t passed = store.toLinesAbove(n);
    std::size_t lineHead = cursor;
    while (lineHead > 0 && model[lineHead - 1] != '\n') --lineHead;
    std::int64_t expected = 0;
    for (; expected < n && lineHead > 0; ++expected) {
      lineHead -= 1;  // the previous line's LF
      while (lineHead > 0 && model[lineHead - 1] != '\n') --lineHead;
    }
    EXPECT_EQ(passed, expected) << "lines gone up of " << n;
    if (passed != 0) cursor = lineHead;
    return passed != 0;
  }
  // `anyInput`: also while the secondary input is current, as the backward
  // search moves.
  bool previousLine(bool anyInput = false) {
    if (store.secondaryActive() && !anyInput) return false;
    noteCarry();
    if (!store.toPreviousLine()) return false;
    std::size_t lineHead = cursor;
    while (lineHead > 0 && model[lineHead - 1] != '\n') --lineHead;
    cursor = lineHead - 1;  // the previous line's LF
    while (cursor > 0 && model[cursor - 1] != '\n') --cursor;
    return true;
  }
  // ---- changing ----
  bool insert(char c) {
    if (store.cursor() == store.textEnd()) return false;
    noteCarry();
    store.SPLIT();
    store.insertByte(static_cast<std::uint8_t>(c));
    if (readBoundary != kNone && cursor <= readBoundary) ++readBoundary;
    model.insert(cursor++, 1, c);
    return true;
  }
  // Several bytes, line ends among them, after one SPLIT: more than the
  // minimum room may hold.
  bool insertRun(std::string_view bytes) {
    if (store.cursor() == store.textEnd()) return false;
    noteCarry();
    store.SPLIT();
    store.insertBytes(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    if (readBoundary != kNone && cursor <= readBoundary) readBoundary += bytes.size();
    model.insert(cursor, bytes);
    cursor += bytes.size();
    return true;
  }
  bool deleteAt() {
    if (store.cursor() == store.lineEnd()) return false;
    noteCarry();
    store.SPLIT();
    store.eraseAfter(1);
    erase(cursor);
    return true;
  }
  bool deleteBefore() {
    if (store.cursor() == store.lineStart()) return false;
    noteCarry();
    store.SPLIT();
    store.eraseBefore(1);
    erase(--cursor);
    return true;
  }
  void breakLine() {
    noteCarry();
    store.SPLIT();
    store.insertByte(LF);
    if (readBoundary != kNone && cursor <= readBoundary) ++readBoundary;
    model.insert(cursor++, 1, '\n');
  }
  bool join() {
    if (store.lineEnd() == store.textEnd() || store.lineEnd() + 1 == store.textEnd()) return false;
    store.toLineEnd();
    cursor = model.find('\n', cursor);
    noteCarry();
    store.JOIN();
    erase(cursor);
    return true;
  }
  void consolidate() {
    noteCarry();
    store.CONSOLIDATE();
  }
  void switchInputs() {
    noteCarry();
    store.SWITCH();
    // Bytes that were text before the secondary was parked stay text.
    if (readBoundary != kNone && cursor < readBoundary) cursor = readBoundary;
    readBoundary = kNone;
    std::string rest = model.substr(cursor);
    model = model.substr(0, cursor) + parked;
    parked = rest;
  }

  // The model of the bytes that stay text when the secondary input is
  // parked: a change with the cursor in the lower part carries the lower
  // part's tail into the secondary's upper part, and all of it was text.
  static constexpr std::size_t kNone = std::string::npos;
  // The same holds for the head of a line that CONSOLIDATE carries up into
  // the secondary's upper part (a last line without LF): whatever lay in the
  // lower part stays text.
  void noteCarry() {
    if (!store.secondaryActive()) return;
    std::size_t lower = store.gapStart() - store.textStart();
    if (readBoundary == kNone || readBoundary < lower) readBoundary = lower;
  }
  void erase(std::size_t index) {
    if (readBoundary != kNone && index < readBoundary) --readBoundary;
    model.erase(index, 1);
  }
  std::size_t readBoundary = kNone;

  // ---- checks ----
  std::size_t storeCursorIndex() const {
    if (store.cursorInLowerPart()) return store.cursor() - store.textStart();
    std::size_t lower = store.viewOnly() ? 0 : store.gapStart() - store.textStart();
    return lower + (store.cursor() - store.gapEnd());
  }
  int modelLineNumber() const {
    int line = 1;
    for (std::size_t i = 0; i < cursor; ++i) line += model[i] == '\n';
    return line;
  }
  void check(const std::string& step) const {
    ASSERT_EQ(store.checkInvariants(), "") << step;
    ASSERT_EQ(store.visibleText(), model) << step;
    ASSERT_EQ(storeCursorIndex(), cursor) << step;
    ASSERT_EQ(store.lineNumber(), modelLineNumber()) << step;
    checkLineScans(step);
  }
  // The position of the text's byte `index` (at the gap: the upper part's first).
  Pos positionOf(std::size_t index) const {
    std::size_t lower = store.viewOnly() ? 0 : store.gapStart() - store.textStart();
    return index < lower ? store.textStart() + index : store.gapEnd() + (index - lower);
  }
  // The scans for a line's head and end, against the model, at positions
  // around the gap and the cursor and spread over the rest of the text.
  void checkLineScans(const std::string& step) const {
    std::size_t lower = store.viewOnly() ? 0 : store.gapStart() - store.textStart();
    std::vector<std::size_t> indexes;
    for (std::size_t i = 0; i <= model.size(); i += 1 + model.size() / 24) indexes.push_back(i);
    for (std::size_t around : {lower, cursor}) {
      for (std::size_t i = around >= 2 ? around - 2 : 0; i <= std::min(model.size(), around + 2); ++i) {
        indexes.push_back(i);
      }
    }
    for (std::size_t i : indexes) {
      std::size_t lastLf = i == 0 ? std::string::npos : model.rfind('\n', i - 1);
      std::size_t head = lastLf == std::string::npos ? 0 : lastLf + 1;
      ASSERT_EQ(store.lineHeadOf(positionOf(i)), positionOf(head)) << step << ": line head of byte " << i;
      if (i == model.size()) continue;
      // The first LF in the part, or the part's end.
      std::size_t partEnd = i < lower ? lower : model.size();
      std::size_t lf = std::min(model.find('\n', i), partEnd);
      Pos p = positionOf(i);
      Pos expectedEnd = lf < partEnd ? positionOf(lf) : i < lower ? store.gapStart() : store.textEnd();
      ASSERT_EQ(store.lineEndAfter(p), expectedEnd) << step << ": line end after byte " << i;
      if (i > 0 && head == i) {
        std::size_t previous = i == 1 ? 0 : model.rfind('\n', i - 2);
        previous = previous == std::string::npos || i == 1 ? 0 : previous + 1;
        ASSERT_EQ(store.previousLineStart(p), positionOf(previous)) << step << ": line before byte " << i;
      }
    }
  }
  // The first difference from the model, or "" (for drivers without gtest).
  std::string mismatch() const {
    std::string broken = store.checkInvariants();
    if (!broken.empty()) return "invariant " + broken;
    if (store.visibleText() != model) return "text differs from the model";
    if (storeCursorIndex() != cursor) return "cursor differs from the model";
    if (store.lineNumber() != modelLineNumber()) return "line number differs from the model";
    return "";
  }

  StreamCapture capture;
  Memory memory;
  FileRecord inputFile{Region::Main}, outputFile{Region::Main}, secondaryFile{Region::Secondary};
  TextStore store;
  std::string model;
  std::string parked;
  std::size_t cursor = 0;
};

}  // namespace toxan::test
