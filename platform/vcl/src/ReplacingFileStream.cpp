// A file written beside its target and renamed over it once complete.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "vcl/Classes.h"
#include "vcl/FileSystem.h"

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

TReplacingFileStream::TReplacingFileStream(const String& path) : path_(path) {
  const String cannotCreate = "Cannot create file " + path;
  if (!ResolveProgramPath(path, hostPath_) || hostPath_.empty() || hostPath_.back() == '/') {
    throw EFCreateError(cannotCreate);
  }
  struct stat target {};
  if (stat(hostPath_.c_str(), &target) == 0) {
    if (S_ISDIR(target.st_mode)) throw EFCreateError(cannotCreate, EISDIR);
    // The permission bits, not access(): the station may run as root, for
    // whom access() grants everything, and a file marked read-only must
    // still not be replaced.
    if (S_ISREG(target.st_mode) && (target.st_mode & 0222) == 0) throw EFCreateError(cannotCreate, EACCES);
  }

  const std::size_t slash = hostPath_.rfind('/');
  const String folder = slash == String::npos ? String() : hostPath_.substr(0, slash + 1);
  const String base = slash == String::npos ? hostPath_ : hostPath_.substr(slash + 1);
  String pattern = folder + "." + base + ".XXXXXX";
  fd_ = mkstemp(&pattern[0]);
  if (fd_ < 0) throw EFCreateError(cannotCreate, errno);
  tempPath_ = pattern;
  // mkstemp creates the file 0600; the saved picture gets the mode any new
  // file of this process would get.
  if (fchmod(fd_, 0666 & ~CurrentUmask()) != 0) {
    const int why = errno;
    close(fd_);
    fd_ = -1;
    unlink(tempPath_.c_str());
    tempPath_.clear();
    throw EFCreateError(cannotCreate, why);
  }
}

TReplacingFileStream::~TReplacingFileStream() {
  if (fd_ >= 0) close(fd_);
  if (!committed_ && !tempPath_.empty()) unlink(tempPath_.c_str());
}

void TReplacingFileStream::WriteBuffer(const void* buffer, std::size_t count) {
  if (fd_ < 0) throw EWriteError(EBADF);
  const char* bytes = static_cast<const char*>(buffer);
  while (count > 0) {
    const ssize_t n = write(fd_, bytes, count);
    if (n < 0 && errno == EINTR) continue;
    // A full disk or a file-size limit shows as a short write followed by
    // an error (ENOSPC, EFBIG); a write of 0 bytes would never progress.
    if (n < 0) throw EWriteError(errno);
    if (n == 0) throw EWriteError(ENOSPC);
    bytes += n;
    count -= static_cast<std::size_t>(n);
  }
}

void TReplacingFileStream::Flush() {
  if (fd_ < 0 || committed_) throw EWriteError(EBADF);
  // The data must be on disk before a name points at it, or a crash right
  // after the rename could leave an empty file in the old one's place.
  const bool synced = fsync(fd_) == 0;
  const int syncError = errno;
  const bool closed = close(fd_) == 0;
  const int closeError = errno;
  fd_ = -1;
  if (!synced) throw EWriteError(syncError);
  if (!closed) throw EWriteError(closeError);
}

void TReplacingFileStream::Commit() {
  Flush();
  if (rename(tempPath_.c_str(), hostPath_.c_str()) != 0) throw EWriteError(errno);
  committed_ = true;
}

bool TReplacingFileStream::CommitIfAbsent(const String& path) {
  if (fd_ >= 0) Flush();
  if (committed_ || tempPath_.empty()) throw EWriteError(EBADF);
  String host;
  if (!ResolveProgramPath(path, host) || host.empty()) throw EWriteError(ENOENT);
  // A rename that refuses to replace; a file system without it gets a hard
  // link, which refuses just the same, and the temporary name goes after.
  if (renameat2(AT_FDCWD, tempPath_.c_str(), AT_FDCWD, host.c_str(), RENAME_NOREPLACE) != 0) {
    if (errno == EEXIST) return false;
    if (errno != EINVAL && errno != ENOSYS) throw EWriteError(errno);
    if (link(tempPath_.c_str(), host.c_str()) != 0) {
      if (errno == EEXIST) return false;
      throw EWriteError(errno);
    }
    unlink(tempPath_.c_str());
  }
  committed_ = true;
  return true;
}

void WriteFileReplacing(const String& path, const void* bytes, std::size_t size) {
  TReplacingFileStream file(path);
  file.WriteBuffer(bytes, size);
  file.Commit();
}
