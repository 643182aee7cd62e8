// The saved picture's file stream: program paths and the class library's
// exceptions over the shared replacing writer.
#include <sys/stat.h>

#include <cerrno>

#include <string>

#include "vcl/Classes.h"
#include "vcl/FileSystem.h"

TReplacingFileStream::TReplacingFileStream(const String& path, ReplacingFile::Mode mode) : path_(path) {
  const String cannotCreate = "Cannot create file " + path;
  String hostPath;
  if (!ResolveProgramPath(path, hostPath) || hostPath.empty() || hostPath.back() == '/') {
    throw EFCreateError(cannotCreate);
  }
  struct stat target {};
  if (mode == ReplacingFile::Mode::Replace && stat(hostPath.c_str(), &target) == 0) {
    // The permission bits, not access(): the station may run as root, for
    // whom access() grants everything, and a file marked read-only must
    // still not be replaced.
    if (S_ISREG(target.st_mode) && (target.st_mode & 0222) == 0) throw EFCreateError(cannotCreate, EACCES);
  }
  if (!file_.Open(hostPath, mode)) throw EFCreateError(cannotCreate, file_.Error());
}

TReplacingFileStream::~TReplacingFileStream() = default;

void TReplacingFileStream::WriteBuffer(const void* buffer, std::size_t count) {
  if (!file_.Write(buffer, count)) throw EWriteError(file_.Error());
}

void TReplacingFileStream::Commit() {
  if (!file_.Commit()) throw EWriteError(file_.Error());
}

bool TReplacingFileStream::CommitIfAbsent(const String& path) {
  String hostPath;
  if (!ResolveProgramPath(path, hostPath) || hostPath.empty()) throw EWriteError(ENOENT);
  if (file_.CommitAsNew(hostPath)) return true;
  if (file_.Error() == EEXIST) return false;
  throw EWriteError(file_.Error());
}

void WriteFileReplacing(const String& path, const void* bytes, std::size_t size) {
  TReplacingFileStream file(path);
  file.WriteBuffer(bytes, size);
  file.Commit();
}
