#include "FontConfigLoad.h"

#include <dlfcn.h>

#include "StartupTask.h"

namespace vcl {
namespace {

StartupTask loader;

}  // namespace

void StartFontConfigLoad() {
  // Fontconfig is Qt's font library, loaded with Qt's GUI library; it is
  // looked up rather than linked, so that the program depends on nothing
  // Qt does not already bring. Without it there is nothing to start early.
  using Init = int (*)();
  const auto init = reinterpret_cast<Init>(dlsym(RTLD_DEFAULT, "FcInit"));
  if (!init) return;
  loader.StartBehindMainThread([init] { init(); });
}

void AwaitFontConfigLoad() { loader.Await(); }

}  // namespace vcl
