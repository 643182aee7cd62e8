// Preloaded into a peer viewer by liveview_peer_bench: notes when the
// viewer first hands a picture to the X server, which is when its first
// frame is painted. The stamp is CLOCK_MONOTONIC in nanoseconds, appended as
// "painted NS" to the file FREEZE_BENCH_STAMP_FILE names; every call goes
// on to the real function.
#include <dlfcn.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace {

std::atomic<bool> stamped{false};

void stampOnce() {
  if (stamped.exchange(true)) return;
  const char* path = std::getenv("FREEZE_BENCH_STAMP_FILE");
  if (!path) return;
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  char line[64];
  const int n = std::snprintf(line, sizeof line, "painted %lld\n",
                              static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
  const int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return;
  if (write(fd, line, size_t(n)) != n) {
    // nothing to be done: the bench reports the stamp as missing
  }
  close(fd);
}

template <class F>
F next(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

}  // namespace

// The X library's two ways of putting an image, with their arguments as the
// ABI passes them (pointers, a drawable id, ints).
extern "C" int XShmPutImage(void* display, unsigned long drawable, void* gc, void* image, int srcX, int srcY,
                            int dstX, int dstY, unsigned width, unsigned height, int sendEvent) {
  using Fn = int (*)(void*, unsigned long, void*, void*, int, int, int, int, unsigned, unsigned, int);
  static const Fn real = next<Fn>("XShmPutImage");
  const int result = real ? real(display, drawable, gc, image, srcX, srcY, dstX, dstY, width, height, sendEvent) : 0;
  stampOnce();
  return result;
}

extern "C" int XPutImage(void* display, unsigned long drawable, void* gc, void* image, int srcX, int srcY, int dstX,
                         int dstY, unsigned width, unsigned height) {
  using Fn = int (*)(void*, unsigned long, void*, void*, int, int, int, int, unsigned, unsigned);
  static const Fn real = next<Fn>("XPutImage");
  const int result = real ? real(display, drawable, gc, image, srcX, srcY, dstX, dstY, width, height) : 0;
  stampOnce();
  return result;
}
