// openLiveSource for the shared library: the live sources' code, and with it
// GStreamer, is loaded from a module when a live source is first asked for
// (LiveModule.h), so a card on the scene or on pictures never maps it; only
// a camera loads the module with Aravis in it.
#include <dlfcn.h>

#include <climits>
#include <cstdlib>
#include <mutex>

#include "LiveModule.h"
#include "LiveOpen.h"

namespace cepci32 {
namespace {

// CEPCI32_LIVE_MODULE and CEPCI32_CAMERA_MODULE are the modules' paths
// relative to the folder that holds this library, the same in the build
// tree as installed. The folder is the one the dynamic loader took this
// library from, never the working folder or one the environment names.
bool modulePath(const char* module, std::string& path, std::string& why) {
  Dl_info self{};
  if (dladdr(reinterpret_cast<void*>(&openLiveSource), &self) == 0 || self.dli_fname == nullptr) {
    why = "the card library cannot tell where it was loaded from, so not where its live sources are";
    return false;
  }
  char library[PATH_MAX];
  if (realpath(self.dli_fname, library) == nullptr) {
    why = std::string("the card library cannot find its own file ") + self.dli_fname;
    return false;
  }
  path = library;
  path.erase(path.rfind('/') + 1);
  path += module;
  return true;
}

// A module's entry, loaded once and kept to the end of the process
// (GStreamer cannot be unloaded); a failed load is tried again next time.
struct Module {
  const char* file;
  LiveModuleEntry* entry;
};

LiveModuleEntry* moduleEntry(Module& module, std::string& why) {
  static std::mutex mutex;
  std::lock_guard<std::mutex> lock(mutex);
  LiveModuleEntry*& entry = module.entry;
  if (entry) return entry;
  std::string path;
  if (!modulePath(module.file, path, why)) return nullptr;
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* error = dlerror();
    why = "the live sources cannot be loaded: " + std::string(error ? error : path);
    return nullptr;
  }
  entry = reinterpret_cast<LiveModuleEntry*>(dlsym(handle, kLiveModuleEntryName));
  if (!entry) why = "the live sources cannot be loaded: " + path + " has no entry " + kLiveModuleEntryName;
  return entry;
}

}  // namespace

std::unique_ptr<LiveSource> openLiveSource(const LivePlan& plan, const OutputShape& shape, std::string& why) {
  // The two run the same live sources; only the cameras' module is built
  // with the camera library, a few milliseconds of loading and a megabyte
  // or two that a pipeline, a device or a video file has no use for.
  static Module plain{CEPCI32_LIVE_MODULE, nullptr};
  static Module cameras{CEPCI32_CAMERA_MODULE, nullptr};
  LiveModuleEntry* entry = moduleEntry(plan.kind == LiveKind::Camera ? cameras : plain, why);
  if (!entry) return nullptr;
  return std::unique_ptr<LiveSource>(entry(kLiveModuleInterface, plan, shape, why));
}

}  // namespace cepci32
