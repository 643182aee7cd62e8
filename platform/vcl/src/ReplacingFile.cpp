#include "vcl/ReplacingFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "vcl/FileKind.h"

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

// The file a chain of symbolic links at `path` ends in (`path` itself when
// it is no link), as a safe-saving editor follows it: the file is replaced
// there and the links stay. Only the last part of the path is followed
// here; links among its folders are the system's to follow. `type` is what
// stands at the end (0: nothing, a new file goes there).
bool FollowLinks(const std::string& path, std::string& end, mode_t& type) {
  // As many links as the system itself follows before it gives up (ELOOP).
  constexpr int kMostLinks = 40;
  end = path;
  for (int links = 0; links <= kMostLinks; ++links) {
    struct stat st {};
    if (lstat(end.c_str(), &st) != 0) {
      if (errno != ENOENT) return false;
      type = 0;
      return true;
    }
    if (!S_ISLNK(st.st_mode)) {
      type = st.st_mode & S_IFMT;
      return true;
    }
    std::string link(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
    const ssize_t n = readlink(end.c_str(), &link[0], link.size());
    if (n < 0) return false;
    if (n == 0) {
      errno = ENOENT;
      return false;
    }
    // A link made longer meanwhile is read again on the next round.
    if (static_cast<std::size_t>(n) >= link.size()) continue;
    link.resize(static_cast<std::size_t>(n));
    const std::size_t slash = end.rfind('/');
    end = link[0] == '/' || slash == std::string::npos ? link : end.substr(0, slash + 1) + link;
  }
  errno = ELOOP;
  return false;
}

}  // namespace

bool ReplacingFile::Replaceable(const std::string& target, std::string& why) {
  std::string end;
  mode_t type = 0;
  if (!FollowLinks(target, end, type)) {
    why = std::strerror(errno);
    return false;
  }
  if (type == 0 || type == S_IFREG) return true;
  why = NotARegularFile(type);
  return false;
}

std::string ReplacingFile::Reason() const {
  if (failedStep_ == Step::Target && refusedType_ != 0) {
    return NotARegularFile(refusedType_);
  }
  return std::strerror(error_);
}

ReplacingFile::~ReplacingFile() {
  if (fd_ >= 0) close(fd_);
  if (!committed_ && !tempPath_.empty()) unlink(tempPath_.c_str());
}

bool ReplacingFile::Fail(Step step) {
  failedStep_ = step;
  error_ = errno;
  return false;
}

bool ReplacingFile::Open(const std::string& target, Mode mode) {
  if (fd_ >= 0 || !tempPath_.empty()) {
    errno = EBUSY;
    return Fail(Step::Create);
  }
  mode_ = mode;
  target_ = target;
  if (mode == Mode::Replace) {
    mode_t type = 0;
    // A link loop, or a file where a folder should be: nothing can be made there.
    if (!FollowLinks(target, target_, type)) return Fail(Step::Create);
    if (type != 0 && type != S_IFREG) {
      refusedType_ = type;
      errno = type == S_IFDIR ? EISDIR : EINVAL;
      return Fail(Step::Target);
    }
  }
  const std::size_t slash = target_.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : target_.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? target_ : target_.substr(slash + 1);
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

// Checked again just before the rename, so that a special file put at the
// name while the bytes were written is not replaced either. (What appears in
// the moment between this and the rename is replaced: a rename cannot be
// told to replace regular files only.)
bool ReplacingFile::TargetStillReplaceable() {
  struct stat st {};
  if (lstat(target_.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return true;
  refusedType_ = st.st_mode & S_IFMT;
  errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
  return Fail(Step::Target);
}

bool ReplacingFile::Commit() {
  if (mode_ == Mode::New) return CommitAsNew(target_);
  if (!Flush()) return false;
  if (!TargetStillReplaceable()) return false;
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
