// The station's results log: JSON Lines appended to one file, each line
// with a single write(2) on a file opened for appending (AppendLine), so
// that lines of two stations sharing the file never interleave, a crash
// leaves every earlier line whole, and a piece of a line a full disk left,
// whichever station wrote it, stands on a line of its own. Only a regular
// file is written: a FIFO or a device is refused without waiting on it.
#ifndef RECORD_RESULTSLOG_H
#define RECORD_RESULTSLOG_H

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
};

#endif
