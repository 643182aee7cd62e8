// Preloaded by liveview_peer_bench into both programs it runs side by side:
// notes when each first hands a picture to the X server, which is when its
// first frame is painted. The stamp is CLOCK_MONOTONIC in nanoseconds,
// appended as "painted NS" to the file FREEZE_BENCH_STAMP_FILE names; every
// call goes on to the real function.
//
// The plain viewer puts nothing but its frames, so its first put is its
// first frame. The station puts earlier pictures (a 24 × 24 one before its
// window exists), so with FREEZE_BENCH_STAMP_AFTER_GRAB set only a put after
// the first successful ceGrabImage has returned counts. That put is the
// frame's paint: the grab and the window's paints run on the main thread,
// and Qt paints the window's dirty region and flushes it in one call, so a
// put after the grab carries a paint made after it, with the frame in the
// control's buffer (whether it is the window's first expose, as it is
// today, or the repaint the grab asks for).
#include <dlfcn.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "CEPCI32.h"

namespace {

std::atomic<bool> stamped{false};
std::atomic<bool> grabbed{false};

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

void notePut() {
  if (stamped.load(std::memory_order_relaxed)) return;
  if (std::getenv("FREEZE_BENCH_STAMP_AFTER_GRAB") && !grabbed.load()) return;
  stampOnce();
}

// The real function. Qt's X backend and the viewer's video sink are
// plugins, opened privately with the X libraries they need, where the next
// object in the global search order cannot see those libraries; the
// library itself, loaded by the time its function is called, can. Without
// the real function the picture would silently never reach the server, so
// the process ends instead, and the bench reports it.
template <class F>
F next(const char* name, const char* library) {
  void* real = dlsym(RTLD_NEXT, name);
  if (!real) {
    if (void* handle = dlopen(library, RTLD_LAZY | RTLD_NOLOAD)) real = dlsym(handle, name);
  }
  if (!real) {
    std::fprintf(stderr, "first_put_stamp: %s not found in %s\n", name, library);
    std::abort();
  }
  return reinterpret_cast<F>(real);
}

// The X protocol libraries' answer to a request sent without a reply.
struct XcbVoidCookie {
  unsigned int sequence;
};

}  // namespace

extern "C" int32_t ceGrabImage(uint8_t* firstPixelByte) {
  using Fn = int32_t (*)(uint8_t*);
  static const Fn real = next<Fn>("ceGrabImage", "libCEPCI32.so.1");
  const int32_t result = real(firstPixelByte);
  if (result == 0) grabbed.store(true);
  return result;
}

// The X library's two ways of putting an image, with their arguments as the
// ABI passes them (pointers, a drawable id, ints); the plain viewer's.
extern "C" int XShmPutImage(void* display, unsigned long drawable, void* gc, void* image, int srcX, int srcY,
                            int dstX, int dstY, unsigned width, unsigned height, int sendEvent) {
  using Fn = int (*)(void*, unsigned long, void*, void*, int, int, int, int, unsigned, unsigned, int);
  static const Fn real = next<Fn>("XShmPutImage", "libXext.so.6");
  const int result = real(display, drawable, gc, image, srcX, srcY, dstX, dstY, width, height, sendEvent);
  notePut();
  return result;
}

extern "C" int XPutImage(void* display, unsigned long drawable, void* gc, void* image, int srcX, int srcY, int dstX,
                         int dstY, unsigned width, unsigned height) {
  using Fn = int (*)(void*, unsigned long, void*, void*, int, int, int, int, unsigned, unsigned);
  static const Fn real = next<Fn>("XPutImage", "libX11.so.6");
  const int result = real(display, drawable, gc, image, srcX, srcY, dstX, dstY, width, height);
  notePut();
  return result;
}

// The same two in the X protocol library, which Qt's X backend uses.
extern "C" XcbVoidCookie xcb_shm_put_image(void* connection, uint32_t drawable, uint32_t gc, uint16_t totalWidth,
                                           uint16_t totalHeight, uint16_t srcX, uint16_t srcY, uint16_t srcWidth,
                                           uint16_t srcHeight, int16_t dstX, int16_t dstY, uint8_t depth,
                                           uint8_t format, uint8_t sendEvent, uint32_t segment, uint32_t offset) {
  using Fn = XcbVoidCookie (*)(void*, uint32_t, uint32_t, uint16_t, uint16_t, uint16_t, uint16_t, uint16_t, uint16_t,
                               int16_t, int16_t, uint8_t, uint8_t, uint8_t, uint32_t, uint32_t);
  static const Fn real = next<Fn>("xcb_shm_put_image", "libxcb-shm.so.0");
  const XcbVoidCookie cookie = real(connection, drawable, gc, totalWidth, totalHeight, srcX, srcY, srcWidth,
                                    srcHeight, dstX, dstY, depth, format, sendEvent, segment, offset);
  notePut();
  return cookie;
}

extern "C" XcbVoidCookie xcb_put_image(void* connection, uint8_t format, uint32_t drawable, uint32_t gc,
                                       uint16_t width, uint16_t height, int16_t dstX, int16_t dstY, uint8_t leftPad,
                                       uint8_t depth, uint32_t dataLength, const uint8_t* data) {
  using Fn = XcbVoidCookie (*)(void*, uint8_t, uint32_t, uint32_t, uint16_t, uint16_t, int16_t, int16_t, uint8_t,
                               uint8_t, uint32_t, const uint8_t*);
  static const Fn real = next<Fn>("xcb_put_image", "libxcb.so.1");
  const XcbVoidCookie cookie =
      real(connection, format, drawable, gc, width, height, dstX, dstY, leftPad, depth, dataLength, data);
  notePut();
  return cookie;
}
