// The command lines typed at the terminal, newest last, for Up and Down:
// those of this run and of earlier runs, which a private file keeps
// (one line a line, mode 0600, in a directory of mode 0700). The number
// of lines is bounded: the oldest go first. Without a file (no state
// directory can be named, or it cannot be written) the history is the
// run's own.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace toxan {

class LineHistory {
 public:
  static constexpr std::size_t kLines = 1000;

  explicit LineHistory(std::size_t capacity = kLines) : capacity_(capacity) {}

  // $XDG_STATE_HOME/toxan/history, or ~/.local/state/toxan/history when
  // XDG_STATE_HOME is not set (or not an absolute path); empty when
  // neither can be named.
  static std::string defaultPath();

  // Reads the newest lines of the file and adds later lines to it. A file
  // that has grown to twice the bound is written afresh with the newest.
  void useFile(std::string path);

  // A new line, unless it is empty or the same as the newest.
  void add(std::string_view line);

  std::size_t size() const { return lines_.size(); }
  const std::string& line(std::size_t i) const { return lines_[i]; }

 private:
  void keepNewest();
  void rewriteFile() const;
  void append(std::string_view line) const;

  std::size_t capacity_;
  std::vector<std::string> lines_;
  std::string path_;
};

}  // namespace toxan
