#include "ResultsLog.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <string>

bool ResultsLog::Append(JsonRecord line, std::string& why) {
  std::string text;
  try {
    if (lost_ > 0) line["lost"] = lost_;
    // Written as freeze-measure writes its lines, so a result reads the same in both.
    text = (pieceLeft_ ? "\n" : "") + JsonLineText(line) + "\n";
  } catch (const std::exception& e) {  // out of memory, say: the click itself goes on
    why = e.what();
    ++lost_;
    return false;
  }

  // Opened for each line, so a log moved away or removed meanwhile is
  // created anew rather than written into a file no one sees.
  const int fd = open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) {
    why = std::strerror(errno);
  } else {
    // One write, never a loop: a second write for the rest could land after
    // another station's line. A signal before any byte is written retries.
    ssize_t written;
    do {
      written = write(fd, text.data(), text.size());
    } while (written < 0 && errno == EINTR);
    if (written < 0) why = std::strerror(errno);
    close(fd);
    if (written == static_cast<ssize_t>(text.size())) {
      lost_ = 0;
      pieceLeft_ = false;
      return true;
    }
    if (written >= 0) {
      // The disk or the file-size limit ran out part-way.
      pieceLeft_ = pieceLeft_ || written > 0;
      why = "only " + std::to_string(written) + " of " + std::to_string(text.size()) + " bytes written";
    }
  }
  ++lost_;
  return false;
}
