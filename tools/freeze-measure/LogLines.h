// Reading a results log line by line in bounded memory: the log may be any
// file at all (a folder, a device without end, a FIFO nobody writes to), and
// none of them may hang the reader, exhaust its memory or pass for a log.
#ifndef FREEZE_MEASURE_LOGLINES_H
#define FREEZE_MEASURE_LOGLINES_H

#include <cstddef>
#include <string>
#include <vector>

namespace measure {

// Longer than any line the station writes: its longest fields are a picture
// source and a history path, each at most a path's length even with every
// byte escaped.
constexpr size_t kLongestLogLine = size_t(1) << 20;

class LogLines {
 public:
  LogLines() = default;
  LogLines(const LogLines&) = delete;
  LogLines& operator=(const LogLines&) = delete;
  ~LogLines();

  // Opens `path` for reading without waiting for a writer. On failure
  // returns false and says why in `why`.
  bool open(const std::string& path, std::string& why);

  enum class Next {
    Line,     // `line` holds the next line, without its line break
    TooLong,  // the next line runs past kLongestLogLine; nothing more is read
    End,      // no more lines
    Failed,   // reading failed; `why` says why (a folder: "Is a directory")
  };
  // The next line; the last may lack its line break.
  Next next(std::string& line, std::string& why);

 private:
  bool fill(std::string& why);

  int fd_ = -1;
  std::vector<char> buffer_;
  size_t begin_ = 0, end_ = 0;  // the bytes read and not yet returned
  bool atEnd_ = false;
};

}  // namespace measure

#endif
