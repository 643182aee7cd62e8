#include "StationModule.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <iostream>

namespace measure {
namespace {

// FREEZE_MEASURE_MODULE is the module's path relative to the folder of the
// program, the same in the build tree as installed, so each program opens
// the module built with it. Empty when the program's own path is unknown:
// never a path taken from the working folder.
std::string modulePath() {
  char program[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", program, sizeof program - 1);
  if (n <= 0) return "";
  std::string folder(program, size_t(n));
  folder.erase(folder.rfind('/') + 1);
  return folder + FREEZE_MEASURE_MODULE;
}

// The entry `name` of the module, which stays loaded to the end of the
// process; nullptr, said on standard error, when it cannot be had.
void* moduleEntry(const char* name) {
  const std::string path = modulePath();
  if (path.empty()) {
    std::cerr << "freeze-measure: cannot find its module " FREEZE_MEASURE_MODULE
                 ": /proc/self/exe does not name the program" << std::endl;
    return nullptr;
  }
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  void* entry = module ? dlsym(module, name) : nullptr;
  if (!entry) {
    const char* why = dlerror();
    std::cerr << "freeze-measure: cannot load " << path << ": " << (why ? why : "no such entry") << std::endl;
  }
  return entry;
}

}  // namespace

int runWatchInModule(const WatchOptions& options) {
  auto* watch = reinterpret_cast<WatchEntry*>(moduleEntry(kWatchEntryName));
  return watch ? watch(&options) : 1;
}

Verified verifyLogsInModule(const std::vector<std::string>& logs) {
  auto* verify = reinterpret_cast<VerifyEntry*>(moduleEntry(kVerifyEntryName));
  return verify ? Verified(verify(&logs)) : Verified::DoesNotHold;
}

}  // namespace measure
