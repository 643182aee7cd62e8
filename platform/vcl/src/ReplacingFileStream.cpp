// The saved picture's file stream: program paths and the class library's
// exceptions over the shared replacing writer.
#include <sys/stat.h>

#include <string>

#include "vcl/Classes.h"
#include "vcl/FileSystem.h"

TReplacingFileStream::TReplacingFileStream(const String& path) : path_(path) {
  const String cannotCreate = "Cannot create file " + path;
  String hostPath;
  if (!ResolveProgramPath(path, hostPath) || hostPath.empty() || hostPath.back() == '/') {
    throw EFCreateError(cannotCreate);
  }
  struct stat target {};
  if (stat(hostPath.c_str(), &target) == 0) {
    if (S_ISDIR(target.st_mode)) throw EFCreateError(cannotCreate);
    // The permission bits, not access(): the station may run as root, for
    // whom access() grants everything, and a file marked read-only must
    // still not be replaced.
    if (S_ISREG(target.st_mode) && (target.st_mode & 0222) == 0) throw EFCreateError(cannotCreate);
  }
  if (!file_.Open(hostPath)) throw EFCreateError(cannotCreate);
}

TReplacingFileStream::~TReplacingFileStream() = default;

void TReplacingFileStream::WriteBuffer(const void* buffer, std::size_t count) {
  if (!file_.Write(buffer, count)) throw EWriteError();
}

void TReplacingFileStream::Commit() {
  if (!file_.Commit()) throw EWriteError();
}
