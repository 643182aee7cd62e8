#include "vcl/AppendingFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "vcl/FileKind.h"

namespace {

// How long a line waits for another writer's append. One append holds the
// lock for a single write; only a writer stopped while holding it (a
// debugger, SIGSTOP) keeps it longer, and the line is then lost and said so
// rather than the station's main thread hanging.
constexpr std::chrono::milliseconds kMostLockWait(1000);

// Opens the file for appending, making it when missing, without ever
// waiting on it: a FIFO nobody reads would block open(2) for good, a device
// may do anything. What the name holds is looked at first, so such a file is
// not even opened; O_NONBLOCK and a second look at what was opened cover a
// FIFO put there in between. The flag is cleared again before writing, so a
// write to the regular file is the plain one. Read access too, for the look
// at the last byte; a file this process may only write to is written
// without it (`readable` false).
int OpenForAppending(const std::string& path, bool& readable, std::string& why) {
  struct stat st {};
  if (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    why = NotARegularFile(st.st_mode & S_IFMT);
    return -1;
  }
  constexpr int kFlags = O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  readable = true;
  int fd = open(path.c_str(), O_RDWR | kFlags, 0666);
  if (fd < 0 && errno == EACCES) {
    readable = false;
    fd = open(path.c_str(), O_WRONLY | kFlags, 0666);
  }
  if (fd < 0) {
    // ENXIO: a FIFO without a reader, put at the name after the first look.
    why = errno == ENXIO ? NotARegularFile(S_IFIFO) : std::strerror(errno);
    return -1;
  }
  if (fstat(fd, &st) != 0) {
    why = std::strerror(errno);
  } else if (!S_ISREG(st.st_mode)) {
    why = NotARegularFile(st.st_mode & S_IFMT);
  } else {
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0 && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0) return fd;
    why = std::strerror(errno);
  }
  close(fd);
  return -1;
}

// False only when another writer kept the lock past the wait. A file system
// that keeps no locks (some network and user-space ones) is written without:
// the look at the last byte still puts a piece on a line of its own when
// the writers take turns, as they nearly always do.
bool LockForAppending(int fd) {
  const auto deadline = std::chrono::steady_clock::now() + kMostLockWait;
  while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK && errno != EINTR) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace

// Whether a line must start with a line break is known only from the file
// itself: the piece a full disk left may be any writer's. Looking at the
// last byte and then writing are two steps, though, and between them another
// writer could leave a piece of its own, which this line would then
// continue. So every writer takes the file's lock for the look and the write
// together; O_APPEND alone keeps two lines from mixing, the lock keeps a line
// from following a piece it has not seen. (A program that appends without
// the lock stands outside the rule: a piece it leaves is seen by our next
// look, but its own next line may follow a piece of ours.)
AppendResult AppendLine(const std::string& path, const std::string& line) {
  AppendResult result;
  bool readable = false;
  const int fd = OpenForAppending(path, readable, result.why);
  if (fd < 0) return result;
  if (!LockForAppending(fd)) {
    result.why = "another writer held the file for longer than a second";
    close(fd);
    return result;
  }
  struct stat st {};
  char last = '\n';
  if (readable && (fstat(fd, &st) != 0 || (st.st_size > 0 && pread(fd, &last, 1, st.st_size - 1) < 0))) {
    result.why = std::strerror(errno);
    close(fd);
    return result;
  }
  const std::string text = last == '\n' ? line : "\n" + line;
  result.tried = text.size();
  // One write, never a loop: a second write for the rest could land after
  // another writer's line. A signal before any byte is written retries.
  ssize_t written;
  do {
    written = write(fd, text.data(), text.size());
  } while (written < 0 && errno == EINTR);
  if (written < 0) {
    result.why = std::strerror(errno);
  } else {
    result.written = static_cast<std::size_t>(written);
    result.whole = result.written == text.size();
    // The disk or the file-size limit ran out part-way.
    if (!result.whole) {
      result.why = "only " + std::to_string(written) + " of " + std::to_string(text.size()) + " bytes written";
    }
  }
  close(fd);  // and the lock with it
  return result;
}
