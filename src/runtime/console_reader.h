// The console reader at a terminal: reads the keys itself (the terminal in
// non-canonical mode, its echo off), edits the line with LineEditor, lets a
// LineView draw it, and hands back either a line, when Enter is pressed, or
// a bracketed paste that holds line ends, as a whole. A paste without line
// ends is inserted into the line as if typed. Bytes in a paste are text:
// a Ctrl-C there interrupts nothing, and an end marker ends the paste only
// when the terminal has sent nothing more right after it.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "runtime/key_sequences.h"
#include "runtime/line_editor.h"
#include "runtime/line_history.h"

namespace toxan {

class InputSource;

// What a line is read for: a command line (recalled with Up and Down, and
// kept in the history) or a line of text typed for a command.
enum class LinePurpose { CommandLine, TypedLine };

// One read's result. A line's bytes end with its LF. A paste's bytes are
// its lines, each ended by an LF (a CR, or CR LF, as the terminal sent it,
// becomes one LF; a last line without one gets one); every other byte is
// kept. For a typed line the first pasted line goes in at the cursor of the
// line being typed.
struct ConsoleEntry {
  enum class Kind { Line, Paste };
  Kind kind = Kind::Line;
  std::string bytes;
  std::size_t lines = 0;
};

// Where the line is drawn (the command row, or the row opened for a typed
// line); implemented above the runtime.
class LineView {
 public:
  virtual ~LineView() = default;
  // False when the screen cannot show the line now (line mode, another
  // terminal kind): the terminal's own line editing reads it.
  virtual bool editsLines() const = 0;
  // Draws the prompt and the line with the cursor in it.
  virtual void showLine(const LineEditor& line, std::string_view prompt, LinePurpose purpose) = 0;
  // Enter was pressed: the line as it stays on the row, from its start.
  virtual void endLine(const LineEditor& line, std::string_view prompt, LinePurpose purpose) = 0;
};

class ConsoleLineReader {
 public:
  explicit ConsoleLineReader(CharacterSet characters) : line_(characters) {}

  LineHistory& history() { return history_; }

  // Reads until Enter or a paste with line ends. `respond` answers a
  // signal, and the signal keys, which are noted as their signals first
  // (it may throw to leave the read: the line typed so far is then
  // dropped). False when the source ended or failed (`ended` then says
  // whether it can never deliver more); the line typed so far is kept.
  bool read(InputSource& source, LineView& view, std::string_view prompt, LinePurpose purpose,
            const std::function<void()>& respond, ConsoleEntry& entry, bool& ended);

  // Keys read but not yet taken, handed over when the terminal's own line
  // editing takes over; CR becomes LF as the terminal would make it.
  std::string takeUnread();

 private:
  enum class Fill { Read, Ended, Failed };
  Fill fill(InputSource& source, const std::function<void()>& respond);
  bool answerKey(KeyPress key, LinePurpose purpose, const std::function<void()>& respond);
  // The paste's bytes up to its end marker (the start marker has been read).
  bool collectPaste(InputSource& source, const std::function<void()>& respond, std::string& pasted,
                    bool& ended);
  void finishPaste(std::string pasted, LinePurpose purpose, ConsoleEntry& entry);
  bool more(InputSource& source) const;

  std::string raw_;  // bytes read from the terminal
  std::size_t next_ = 0;
  KeyDecoder keys_;
  LineEditor line_;
  LineHistory history_;
  bool redrawDue_ = true;
};

}  // namespace toxan
