// The station's results log: JSON Lines appended to one file, each line
// with a single write(2) on a file opened for appending, so that lines of
// two stations sharing the file never interleave and a crash leaves every
// earlier line whole.
#ifndef INSPECT_RESULTSLOG_H
#define INSPECT_RESULTSLOG_H

#include <cstdint>
#include <string>

#include "JsonLine.h"

class ResultsLog {
 public:
  explicit ResultsLog(std::string path) : path_(std::move(path)) {}

  // Appends `line` as one line. Lines that could not be written before are
  // counted into the first one that is, as "lost": N. On failure returns
  // false with the reason in `why`; the line counts as lost.
  bool Append(JsonRecord line, std::string& why);

  const std::string& Path() const { return path_; }

 private:
  std::string path_;
  uint64_t lost_ = 0;
  // A write that stopped part-way (a full disk) left a piece of a line with
  // no line break; the next line starts on a line of its own.
  bool pieceLeft_ = false;
};

#endif
