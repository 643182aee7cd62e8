#include "vcl/ReplacingFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace {

// The process's file-creation mask, read without changing it (umask() can
// only be read by setting it, which would race with other threads creating
// files).
mode_t CurrentUmask() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.compare(0, 6, "Umask:") == 0) return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
  }
  return 022;
}

}  // namespace

ReplacingFile::~ReplacingFile() {
  if (fd_ >= 0) close(fd_);
  if (!committed_ && !tempPath_.empty()) unlink(tempPath_.c_str());
}

bool ReplacingFile::Fail(Step step) {
  failedStep_ = step;
  error_ = errno;
  return false;
}

bool ReplacingFile::Open(const std::string& target) {
  if (fd_ >= 0 || !tempPath_.empty()) {
    errno = EBUSY;
    return Fail(Step::Create);
  }
  target_ = target;
  const std::size_t slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  std::string pattern = folder + "." + base + ".XXXXXX";
  fd_ = mkstemp(&pattern[0]);
  if (fd_ < 0) return Fail(Step::Create);
  tempPath_ = pattern;
  // mkstemp creates the file 0600; the new file gets the mode any new file
  // of this process would get.
  if (fchmod(fd_, 0666 & ~CurrentUmask()) != 0) {
    Fail(Step::Create);
    close(fd_);
    fd_ = -1;
    unlink(tempPath_.c_str());
    tempPath_.clear();
    return false;
  }
  return true;
}

bool ReplacingFile::Write(const void* bytes, std::size_t count) {
  if (fd_ < 0) {
    errno = EBADF;
    return Fail(Step::Write);
  }
  const char* next = static_cast<const char*>(bytes);
  while (count > 0) {
    const ssize_t n = write(fd_, next, count);
    if (n < 0 && errno == EINTR) continue;
    // A full disk or a file-size limit shows as a short write followed by
    // an error (ENOSPC, EFBIG); a write of 0 bytes would never progress.
    if (n == 0) errno = ENOSPC;
    if (n <= 0) return Fail(Step::Write);
    next += n;
    count -= static_cast<std::size_t>(n);
  }
  return true;
}

bool ReplacingFile::Flush() {
  if (fd_ < 0 || committed_) {
    errno = EBADF;
    return Fail(Step::Commit);
  }
  // The data must be on disk before the name points at it, or a crash right
  // after the rename could leave an empty file in the old one's place.
  const bool synced = fsync(fd_) == 0;
  const int syncError = errno;
  const bool closed = close(fd_) == 0;
  fd_ = -1;
  if (!synced || !closed) {
    if (!synced) errno = syncError;
    return Fail(Step::Commit);
  }
  return true;
}

bool ReplacingFile::Commit() {
  if (!Flush()) return false;
  if (rename(tempPath_.c_str(), target_.c_str()) != 0) return Fail(Step::Rename);
  committed_ = true;
  return true;
}

bool ReplacingFile::CommitAsNew(const std::string& name) {
  // Flushed once; a later call after a clash only tries the new name.
  if (fd_ >= 0 && !Flush()) return false;
  if (committed_ || tempPath_.empty()) {
    errno = EBADF;
    return Fail(Step::Commit);
  }
  // A rename that refuses to replace; a file system without that gets a hard
  // link, which refuses just the same, and the temporary name goes after.
  if (renameat2(AT_FDCWD, tempPath_.c_str(), AT_FDCWD, name.c_str(), RENAME_NOREPLACE) != 0) {
    if (errno != EINVAL && errno != ENOSYS) return Fail(Step::Rename);
    if (link(tempPath_.c_str(), name.c_str()) != 0) return Fail(Step::Rename);
    unlink(tempPath_.c_str());
  }
  committed_ = true;
  return true;
}
