/*
 * Places each marked picture under the output directory, refusing a target that is an input or was
 * already written in this run. The constructor records the inputs' device and inode numbers, write
 * checks the target against them and against its own earlier paths, and replaceFile does the disk
 * work.
 */
#include "MarkedOutput.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "BmpWriter.h"

namespace measure {

std::string markedPath(const std::string& dir, const std::string& input) {
  // Only the last extension goes: "shots/a.01.png" with "out" gives "out/a.01.bmp". Inputs of one
  // stem from different folders therefore share a target, which write refuses for the second.
  const std::filesystem::path name = std::filesystem::path(input).filename();
  return (std::filesystem::path(dir) / name.stem()).string() + ".bmp";
}

MarkedOutput::MarkedOutput(std::string dir, const std::vector<std::string>& inputs)
    : dir_(std::move(dir)) {
  for (const std::string& input : inputs) {
    struct stat st;
    if (stat(input.c_str(), &st) == 0) inputFiles_.insert({st.st_dev, st.st_ino});
  }
}

bool MarkedOutput::write(const std::string& input, const Frame& frame, std::string& why) {
  const std::string path = markedPath(dir_, input);
  struct stat st;
  // Compared as files, not as names: "./a.bmp", "a.bmp" and a link to it are one file.
  if (stat(path.c_str(), &st) == 0 && inputFiles_.count({st.st_dev, st.st_ino})) {
    why = "marked picture " + path + " would replace an input file; not written";
    return false;
  }
  const auto earlier = writtenFor_.find(path);
  if (earlier != writtenFor_.end()) {
    why = "marked picture " + path + " would replace the one of " + earlier->second + "; not written";
    return false;
  }
  if (!replaceFile(path, bmpFileBytes(frame), why)) return false;
  // Recorded only after success, so a failed write does not claim the path.
  writtenFor_[path] = input;
  return true;
}

bool replaceFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string& why) {
  const std::filesystem::path target(path);
  // The temporary stays in the target's directory because rename cannot cross file systems.
  // mkstemp fills in the X's in place, so `temp` then holds the real name.
  std::string temp =
      (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
  const int fd = mkstemp(temp.data());
  if (fd < 0) {
    why = "cannot create a file beside " + path + ": " + std::strerror(errno);
    return false;
  }
  // mkstemp makes the file private; a marked picture is as readable as any
  // file the user creates.
  const mode_t mask = umask(0);
  // The mask can only be read by setting it, so it is put back at once; 022 gives mode 0644.
  umask(mask);
  fchmod(fd, 0666 & ~mask);

  // The reason is built first, since close and unlink may change errno.
  const auto fail = [&](const char* what) {
    why = std::string(what) + " " + temp + ": " + std::strerror(errno);
    close(fd);
    unlink(temp.c_str());
    return false;
  };
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail("cannot write");
    }
    done += size_t(n);
  }
  // `fail` is not used from here on: the descriptor must not be closed twice.
  if (close(fd) != 0) {
    why = "cannot write " + temp + ": " + std::strerror(errno);
    unlink(temp.c_str());
    return false;
  }
  if (rename(temp.c_str(), path.c_str()) != 0) {
    why = "cannot rename " + temp + " to " + path + ": " + std::strerror(errno);
    unlink(temp.c_str());
    return false;
  }
  return true;
}

}  // namespace measure
