#include "LogLines.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace measure {
namespace {

constexpr size_t kReadBytes = size_t(64) << 10;

}  // namespace

LogLines::~LogLines() {
  if (fd_ >= 0) close(fd_);
}

bool LogLines::open(const std::string& path, std::string& why) {
  // Without O_NONBLOCK, opening a FIFO waits for a writer that may never
  // come. Once open, reads may wait again: a FIFO with a writer is a log
  // being written, and one without reads as empty.
  fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd_ < 0) {
    why = std::strerror(errno);
    return false;
  }
  const int flags = fcntl(fd_, F_GETFL);
  if (flags < 0 || fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK) < 0) {
    why = std::strerror(errno);
    return false;
  }
  return true;
}

LogLines::Next LogLines::next(std::string& line, std::string& why) {
  size_t searched = begin_;
  while (true) {
    const char* const data = buffer_.data();
    const size_t at = size_t(std::find(data + searched, data + end_, '\n') - data);
    if (at - begin_ > kLongestLogLine) return Next::TooLong;
    if (at < end_ || (atEnd_ && begin_ < end_)) {
      line.assign(buffer_.data() + begin_, at - begin_);
      begin_ = std::min(at + 1, end_);
      return Next::Line;
    }
    if (atEnd_) return Next::End;
    // No line break among the bytes so far: only the new ones need a look.
    const size_t scanned = end_ - begin_;
    if (!fill(why)) return Next::Failed;
    searched = scanned;  // the unreturned bytes now start at 0
  }
}

// Moves the unreturned bytes to the front and reads more behind them.
bool LogLines::fill(std::string& why) {
  if (begin_ > 0) {
    std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
  }
  if (buffer_.size() < end_ + kReadBytes) buffer_.resize(end_ + kReadBytes);
  while (true) {
    const ssize_t n = read(fd_, buffer_.data() + end_, kReadBytes);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      why = std::strerror(errno);
      return false;
    }
    if (n == 0) atEnd_ = true;
    end_ += size_t(n);
    return true;
  }
}

}  // namespace measure
