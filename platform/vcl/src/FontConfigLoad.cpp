#include "FontConfigLoad.h"

#include <dlfcn.h>

#include <thread>

namespace vcl {
namespace {

// Main thread only: started and waited for there. Never destroyed, so a
// process that ends without waiting (exit from a start-up failure) does
// not end in std::terminate.
std::thread* loader = nullptr;

}  // namespace

void StartFontConfigLoad() {
  if (loader) return;
  // Fontconfig is Qt's font library, loaded with Qt's GUI library; it is
  // looked up rather than linked, so that the program depends on nothing
  // Qt does not already bring. Without it there is nothing to start early.
  using Init = int (*)();
  const auto init = reinterpret_cast<Init>(dlsym(RTLD_DEFAULT, "FcInit"));
  if (!init) return;
  loader = new std::thread([init] { init(); });
}

void AwaitFontConfigLoad() {
  if (loader && loader->joinable()) loader->join();
}

}  // namespace vcl
