// Program paths with drive letters, mapped onto host directories.
#include "vcl/FileSystem.h"

#include <cstdlib>

namespace {

bool IsDriveLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Whether one of the '/'-separated components of `path` is "..".
bool HasParentStep(const String& path) {
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == String::npos) end = path.size();
    if (path.compare(start, end - start, "..") == 0) return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

bool ResolveProgramPath(const String& programPath, String& hostPath) {
  if (programPath.size() < 2 || !IsDriveLetter(programPath[0]) || programPath[1] != ':') {
    hostPath = programPath;
    return true;
  }
  const String setting = String("FREEZE_DRIVE_") + Upper(programPath[0]);
  const char* drive = std::getenv(setting.c_str());
  if (!drive || !*drive) return false;

  String rest = programPath.substr(2);
  for (char& c : rest) {
    if (c == '\\') c = '/';
  }
  if (HasParentStep(rest)) return false;

  String root = drive;
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  // "d:temp" names the same place as "d:/temp": there is no current folder
  // per drive here.
  if (!rest.empty() && rest.front() != '/') rest.insert(rest.begin(), '/');
  if (root == "/" && !rest.empty()) root.clear();
  hostPath = root + rest;
  return true;
}
