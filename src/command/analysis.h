// Analysis of an ordinary command line into the command list: one record per
// command, bracket, alternative and qualifier, the texts in the text pool,
// and a closing record at the end of the line.
#pragma once

#include "command/parts.h"
#include "command/reports.h"

namespace toxan {

class LineAnalyser {
 public:
  explicit LineAnalyser(const AnalysisParts& parts);

  // Before the first item of a line: cmdIndex, textTop and bracketChain := 0.
  void startLine();
  // Analyses the items of an ordinary line, the first of which has been read,
  // and closes the line. A syntax error is reported and thrown as SyntaxError.
  void analyse();
  // True when this line has already overwritten record 1 or the text pool.
  bool touchedLastLine() const { return touched_; }

  // The code being built (after a line: the closing "]"); a repeat number
  // followed by something else is reported with it.
  int code = ']';

 private:
  struct Building {
    int link = 0;
    std::int64_t scope = 1;
    std::int64_t count = 1;
  };

  void analyseItem();
  void analyseByShape(const CommandShape& shape);
  void takeScope();
  void analyseCloseBracket();
  void chainRecord(int markCode);
  void readText(bool strict);
  void storeTextByte(int position, int byte);
  void attachPattern();
  void takeCount();
  void storeRecord();
  // Links the records waiting on the chain to cmdIndex; the innermost open
  // bracket's position, or 0.
  int UNCHAIN();
  void closeLine();

  AnalysisParts parts_;
  Reader& reader_;
  CommandList& list_;
  Reports reports_;
  Building building_;
  int textTop_ = 0;
  int bracketChain_ = 0;
  bool touched_ = false;
};

}  // namespace toxan
