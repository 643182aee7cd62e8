#include "SaveHistory.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "vcl/Classes.h"
#include "vcl/FileSystem.h"

namespace {

// A folder marked read-only keeps its pictures unchanged even for a station
// run as root, for whom the system would let the write through.
bool WritableFolder(const std::string& dir, std::string& why) {
  struct stat st {};
  if (stat(dir.c_str(), &st) != 0) {
    why = std::strerror(errno);
    return false;
  }
  if (!S_ISDIR(st.st_mode)) {
    why = std::strerror(ENOTDIR);
    return false;
  }
  if ((st.st_mode & 0222) == 0) {
    why = std::strerror(EACCES);
    return false;
  }
  return true;
}

// Makes `dir` and each folder above it that is missing, as mkdir -p does,
// with the mode any new folder of this process gets. A missing folder is
// made only in one that may be written: one marked read-only is refused
// here as the history folder itself is.
bool MakeFolders(const std::string& dir, std::string& why) {
  struct stat st {};
  if (stat(dir.c_str(), &st) == 0 || errno != ENOENT) return WritableFolder(dir, why);
  std::string parent = dir;
  while (parent.size() > 1 && parent.back() == '/') parent.pop_back();
  const size_t slash = parent.rfind('/');
  parent = slash == std::string::npos ? "." : slash == 0 ? "/" : parent.substr(0, slash);
  if (!MakeFolders(parent, why)) return false;
  // Another station may make it at the same moment.
  if (mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST) {
    why = std::strerror(errno);
    return false;
  }
  return WritableFolder(dir, why);
}

std::string ReasonOf(const EStreamError& e) { return e.ErrorCode ? std::strerror(e.ErrorCode) : e.Message(); }

}  // namespace

std::string HistoryPath(const std::string& dir, const std::string& stamp, int clash, const std::string& extension) {
  const std::string base = dir + (dir.empty() || dir.back() == '/' ? "" : "/") + "bu-" + stamp;
  return clash == 0 ? base + extension : base + "-" + std::to_string(clash) + extension;
}

std::string KeepInHistory(const std::string& dir, const std::string& stamp, const void* data, size_t size,
                          std::string& why, const std::string& extension) {
  const auto name = [&](int clash) { return HistoryPath(dir, stamp, clash, extension); };
  // A few thousand saves in one millisecond cannot happen; the bound only
  // keeps a file system that answers "exists" to everything from looping.
  constexpr int kMostClashes = 10000;
  String hostDir;
  if (!ResolveProgramPath(dir, hostDir)) {
    why = "drive not mapped";
    return {};
  }
  if (!MakeFolders(hostDir, why)) return {};
  // Two saves in one millisecond, or a clock set back, meet an earlier
  // picture's name; that picture stays and this one takes the next free name.
  int clash = 0;
  String host;
  while (clash < kMostClashes && ResolveProgramPath(name(clash), host) && access(host.c_str(), F_OK) == 0) ++clash;
  try {
    TReplacingFileStream file(name(clash), ReplacingFile::Mode::New);
    file.WriteBuffer(data, size);
    for (; clash < kMostClashes; ++clash) {
      if (file.CommitIfAbsent(name(clash))) return name(clash);
    }
    why = "no free name for " + name(0);
  } catch (const EStreamError& e) {
    why = ReasonOf(e);
  } catch (const std::exception& e) {  // out of memory, say: the save itself must go on
    why = e.what();
  }
  return {};
}

std::string KeepInHistory(const std::string& dir, const std::string& stamp, const std::vector<uint8_t>& bytes,
                          std::string& why) {
  return KeepInHistory(dir, stamp, bytes.data(), bytes.size(), why, ".bmp");
}
