// The device's shared state and its small helpers (DeviceState.h).
#include "DeviceState.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "FakeDevice.h"

namespace fake_v4l2 {

// Holds the one Device and the steps that keep its fields consistent. The helpers that change it
// take no lock themselves; in normal running the caller holds the mutex. stopStream and
// freeBuffers wake nobody: that takes a syncAll afterwards, which brings the eventfds and any
// blocked DQBUF up to date.
std::atomic<bool> everOpened{false};

Device& device() {
  static Device* const d = new Device;
  return *d;
}

namespace {
FILE* traceFile = nullptr;
}  // namespace

// The process id keeps programs that inherit the variable from writing into one file.
void openTrace() {
  if (const char* path = std::getenv("FAKE_V4L2_TRACE"))
    traceFile = std::fopen((std::string(path) + "." + std::to_string(getpid())).c_str(), "a");
}

void trace(const char* format, ...) {
  if (!traceFile) return;
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  std::fprintf(traceFile, "%ld.%03ld ", long(now.tv_sec), now.tv_nsec / 1000000);
  va_list args;
  va_start(args, format);
  std::vfprintf(traceFile, format, args);
  va_end(args);
  std::fputc('\n', traceFile);
  std::fflush(traceFile);
}

void powerOn(Device& d) {
  d.input = 0;
  d.standard = 0;
  d.format = 0;
  d.lines = kStandards[0].lines;
  for (int i = 0; i < kControlCount; ++i) d.controls[i] = kControls[i].defaultValue;
}

int fail(int error) {
  errno = error;
  return -1;
}

void syncReadable(Device& d, OpenFile& file) {
  // A dead file stays readable, so a poll wakes and the next ioctl reports ENODEV.
  const bool dead = file.generation != d.generation || !d.present;
  const bool want = dead || (d.owner.get() == &file && (!d.done.empty() || d.queueError));
  // Writing only on a change keeps the counter at 0 or 1, so one read empties it.
  if (want == file.readable) return;
  uint64_t count = 1;
  if (want) {
    if (write(file.event, &count, sizeof count) != sizeof count) return;
  } else if (read(file.event, &count, sizeof count) != sizeof count) {
    return;
  }
  file.readable = want;
}

void syncAll(Device& d) {
  for (auto& entry : d.fds) syncReadable(d, *entry.second);
  d.changed.notify_all();
}

void stopStream(Device& d) {
  d.streaming = false;
  d.queueError = false;
  d.queued.clear();
  d.done.clear();
  for (Buffer& b : d.buffers) b.queued = b.done = false;
}

void freeBuffers(Device& d) {
  stopStream(d);
  // Comes before buffers.clear(), as the mapping's length is worked out from their count. Mappings
  // the program made itself keep their pages.
  if (d.pixels) munmap(d.pixels, d.bufferStride * d.buffers.size());
  if (d.memory >= 0) real().close(d.memory);
  d.pixels = nullptr;
  d.memory = -1;
  d.buffers.clear();
  d.owner.reset();
}

// For example, 480 lines of YUYV take 691200 bytes and 576 lines of RGB 1244160.
size_t imageBytes(uint32_t lines, int format) { return size_t(kWidth) * lines * kFormats[format].bytesPerPixel; }
size_t imageBytes(const Device& d) { return imageBytes(d.lines, d.format); }

void fillFormat(uint32_t lines, int format, v4l2_pix_format& f) {
  f.width = kWidth;
  f.height = lines;
  f.pixelformat = kFormats[format].fourcc;
  f.field = V4L2_FIELD_INTERLACED;
  f.bytesperline = kWidth * kFormats[format].bytesPerPixel;
  f.sizeimage = uint32_t(imageBytes(lines, format));
  f.colorspace = V4L2_COLORSPACE_SMPTE170M;
  f.priv = 0;
  f.flags = 0;
  f.ycbcr_enc = V4L2_YCBCR_ENC_DEFAULT;
  f.quantization = V4L2_QUANTIZATION_DEFAULT;
  f.xfer_func = V4L2_XFER_FUNC_DEFAULT;
}

int formatIndex(uint32_t fourcc) {
  // Covers both entries of kFormats; adding a format means raising this bound.
  for (int i = 0; i < 2; ++i)
    if (kFormats[i].fourcc == fourcc) return i;
  return -1;
}

int controlIndex(uint32_t id) {
  for (int i = 0; i < kControlCount; ++i)
    if (kControls[i].id == id) return i;
  return -1;
}


// Hands out a share, so the OpenFile outlives its removal from the map while a call still uses it.
std::shared_ptr<OpenFile> fileOf(Device& d, int fd) {
  const auto it = d.fds.find(fd);
  return it == d.fds.end() ? nullptr : it->second;
}


}  // namespace fake_v4l2
