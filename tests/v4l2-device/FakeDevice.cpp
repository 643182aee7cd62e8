#include "FakeDevice.h"

#include <fcntl.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "FakeFrame.h"

namespace fake_v4l2 {

namespace {

using Clock = std::chrono::steady_clock;

struct Standard {
  v4l2_std_id id;
  const char* name;
  uint32_t lines;       // active lines of a frame
  uint32_t numerator;   // frame period in seconds
  uint32_t denominator;
  uint32_t framelines;  // lines of the whole signal
  int frameCode;        // as the frame shows it
};
const Standard kStandards[] = {
    {V4L2_STD_NTSC, "NTSC", 480, 1001, 30000, 525, kFrameNtsc},
    {V4L2_STD_PAL, "PAL", 576, 1, 25, 625, kFramePal},
};
constexpr uint32_t kWidth = 720;

struct Format {
  uint32_t fourcc;
  const char* name;
  uint32_t bytesPerPixel;
};
const Format kFormats[] = {
    {V4L2_PIX_FMT_YUYV, "YUYV 4:2:2", 2},
    {V4L2_PIX_FMT_RGB24, "24-bit RGB 8-8-8", 3},
};

const char* const kInputs[] = {"Composite", "S-Video"};

struct Control {
  uint32_t id;
  const char* name;
  int32_t min, max, defaultValue;
};
const Control kControls[] = {
    {V4L2_CID_BRIGHTNESS, "Brightness", 0, 255, 128},
    {V4L2_CID_CONTRAST, "Contrast", 0, 255, 128},
    {V4L2_CID_SATURATION, "Saturation", 0, 255, 128},
    {V4L2_CID_HUE, "Hue", -128, 127, 0},
};
constexpr int kControlCount = 4;

constexpr uint32_t kMinBuffers = 2, kMaxBuffers = 8;

// One open file description (shared by dup'ed descriptors).
struct OpenFile {
  int event = -1;           // the eventfd every descriptor of it duplicates
  unsigned generation = 0;  // the device's plug generation it was opened in
  bool nonBlocking = false;
  bool readable = false;    // the eventfd's counter is non-zero
};

struct Buffer {
  uint32_t sequence = 0;
  timeval timestamp{};
  bool queued = false;  // by the program, waiting for a frame
  bool done = false;    // holds a frame, waiting to be dequeued
};

struct Device {
  std::mutex mutex;
  std::condition_variable changed;  // a frame is done, or the stream or the device went away
  std::map<int, std::shared_ptr<OpenFile>> fds;

  // The device as plugged in; put back to these values at every replug.
  bool present = true;
  unsigned generation = 1;
  int input = 0;
  int standard = 0;  // into kStandards
  int format = 0;    // into kFormats
  uint32_t lines = 480;  // the signal's active lines (a format change alters them)
  int32_t controls[kControlCount] = {};
  bool refused[kControlCount] = {};

  // Streaming: the file owning the buffers, their memory, the queues.
  std::shared_ptr<OpenFile> owner;
  int memory = -1;  // memfd holding every buffer, page-aligned each
  uint8_t* pixels = nullptr;
  size_t bufferStride = 0, imageSize = 0;
  std::vector<Buffer> buffers;
  std::deque<uint32_t> queued, done;
  bool streaming = false;
  bool queueError = false;  // the format changed under the stream: every DQBUF fails
  uint32_t sequence = 0;    // frames of the signal since STREAMON
  uint32_t filled = 0;      // buffers filled since STREAMON
  uint32_t lastSequence = 0;
  Clock::time_point stallUntil;
};

std::atomic<bool> everOpened{false};

Device& device() {
  // Never destroyed: the signal thread runs until the process ends.
  static Device* const d = new Device;
  return *d;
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

// Keeps the file's eventfd readable exactly while a poll should wake.
void syncReadable(Device& d, OpenFile& file) {
  const bool dead = file.generation != d.generation || !d.present;
  const bool want = dead || (d.owner.get() == &file && (!d.done.empty() || d.queueError));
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
  if (d.pixels) munmap(d.pixels, d.bufferStride * d.buffers.size());
  if (d.memory >= 0) real().close(d.memory);
  d.pixels = nullptr;
  d.memory = -1;
  d.buffers.clear();
  d.owner.reset();
}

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
  for (int i = 0; i < 2; ++i)
    if (kFormats[i].fourcc == fourcc) return i;
  return -1;
}

int controlIndex(uint32_t id) {
  for (int i = 0; i < kControlCount; ++i)
    if (kControls[i].id == id) return i;
  return -1;
}

// The control after `id` for V4L2_CTRL_FLAG_NEXT_CTRL (ids ascend in kControls).
int nextControl(uint32_t id) {
  for (int i = 0; i < kControlCount; ++i)
    if (kControls[i].id > id) return i;
  return -1;
}

// QUERYCTRL and QUERY_EXT_CTRL: the control asked for, or the next one.
int findQueried(uint32_t& id) {
  const bool next = id & V4L2_CTRL_FLAG_NEXT_CTRL;
  const uint32_t base = id & ~(V4L2_CTRL_FLAG_NEXT_CTRL | V4L2_CTRL_FLAG_NEXT_COMPOUND);
  const int i = next ? nextControl(base) : controlIndex(base);
  if (i >= 0) id = kControls[i].id;
  return i;
}

int setControl(Device& d, uint32_t id, int32_t value) {
  const int i = controlIndex(id);
  if (i < 0) return fail(EINVAL);
  if (d.refused[i]) return fail(EIO);
  d.controls[i] = std::max(kControls[i].min, std::min(kControls[i].max, value));
  return 0;
}

void describeBuffer(const Device& d, uint32_t index, v4l2_buffer& b) {
  const Buffer& buffer = d.buffers[index];
  b.index = index;
  b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  b.memory = V4L2_MEMORY_MMAP;
  b.m.offset = uint32_t(index * d.bufferStride);
  b.length = uint32_t(d.imageSize);
  b.bytesused = buffer.done ? uint32_t(d.imageSize) : 0;
  b.field = V4L2_FIELD_INTERLACED;
  b.sequence = buffer.sequence;
  b.timestamp = buffer.timestamp;
  b.flags = V4L2_BUF_FLAG_MAPPED | V4L2_BUF_FLAG_TIMESTAMP_MONOTONIC | V4L2_BUF_FLAG_TSTAMP_SRC_EOF;
  if (buffer.queued) b.flags |= V4L2_BUF_FLAG_QUEUED;
  if (buffer.done) b.flags |= V4L2_BUF_FLAG_DONE;
}

// ---- the signal: one frame a period of the standard ---------------------

void drawFrame(const Device& d, uint32_t sequence, uint8_t* out) {
  FrameContent content;
  content.sequence = sequence;
  content.filled = uint16_t(d.filled);
  content.input = d.input;
  content.standard = kStandards[d.standard].frameCode;
  content.format = d.format;
  content.brightness = d.controls[0];
  content.contrast = d.controls[1];
  content.saturation = d.controls[2];
  content.hue = d.controls[3];
  const uint32_t bpp = kFormats[d.format].bytesPerPixel;
  for (uint32_t y = 0; y < d.lines; ++y) {
    const int row = int(y * kGridCells / d.lines);
    uint8_t* line = out + size_t(y) * kWidth * bpp;
    for (uint32_t x = 0; x < kWidth; ++x) {
      const int column = int(x * kGridCells / kWidth);
      const bool white = cellIsWhite(content, column, row);
      const uint8_t level = row < kDataRows ? (white ? 235 : 16) : (white ? 235 : 126);
      if (bpp == 2) {
        line[x * 2] = level;      // Y
        line[x * 2 + 1] = 128;    // U or V: no colour
      } else {
        const uint8_t full = uint8_t((level - 16) * 255 / 219);
        std::memset(line + x * 3, full, 3);
      }
    }
  }
}

void signalTick(Device& d) {
  const auto now = Clock::now();
  if (!d.present || now < d.stallUntil || !d.streaming || d.queueError) return;
  const uint32_t sequence = d.sequence++;
  if (d.queued.empty()) return;  // no buffer: the frame is lost, as on a real card
  const uint32_t index = d.queued.front();
  d.queued.pop_front();
  Buffer& b = d.buffers[index];
  ++d.filled;
  drawFrame(d, sequence, d.pixels + index * d.bufferStride);
  d.lastSequence = sequence;
  b.sequence = sequence;
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  b.timestamp.tv_sec = ts.tv_sec;
  b.timestamp.tv_usec = ts.tv_nsec / 1000;
  b.queued = false;
  b.done = true;
  d.done.push_back(index);
  syncAll(d);
}

// ---- faults on command: a datagram socket at FAKE_V4L2_CONTROL ----------

void unplug(Device& d) {
  // Every descriptor open so far is dead, as for a device removed.
  if (!d.present) return;
  d.present = false;
  ++d.generation;
  freeBuffers(d);
}

void replug(Device& d) {
  if (d.present) return;
  d.present = true;
  powerOn(d);
}

std::string command(Device& d, const std::string& line) {
  std::lock_guard<std::mutex> lock(d.mutex);
  char verb[32] = {}, argument[32] = {};
  std::sscanf(line.c_str(), "%31s %31s", verb, argument);
  const std::string v = verb;
  int control = 0;
  while (control < kControlCount && strcasecmp(kControls[control].name, argument) != 0) ++control;
  if (v == "unplug") {
    unplug(d);
  } else if (v == "replug") {
    replug(d);
  } else if (v == "reset") {
    unplug(d);
    replug(d);
    std::fill(std::begin(d.refused), std::end(d.refused), false);
    d.stallUntil = Clock::time_point();
  } else if (v == "stall") {
    d.stallUntil = Clock::now() + std::chrono::milliseconds(std::atol(argument));
  } else if (v == "format") {
    // The signal changes its lines under a running stream: the queue
    // fails until the program stops streaming and sets a format again.
    d.lines = d.lines == kStandards[0].lines ? kStandards[1].lines : kStandards[0].lines;
    if (d.streaming) d.queueError = true;
  } else if ((v == "refuse" || v == "accept") && control < kControlCount) {
    d.refused[control] = v == "refuse";
  } else if (v == "state") {
    char text[160];
    std::snprintf(text, sizeof text, "ok %u present %d open %zu streaming %d buffers %zu queued %zu done %zu filled %u",
                  d.lastSequence, d.present, d.fds.size(), d.streaming, d.buffers.size(), d.queued.size(),
                  d.done.size(), d.filled);
    return text;
  } else if (v != "sequence") {
    return "error: unknown command " + line;
  }
  syncAll(d);
  return "ok " + std::to_string(d.lastSequence);
}

int openControlSocket() {
  const char* path = std::getenv("FAKE_V4L2_CONTROL");
  if (!path || !*path) return -1;
  sockaddr_un address{};
  if (std::strlen(path) >= sizeof address.sun_path) return -1;
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, path);
  const int s = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  unlink(path);
  if (s < 0 || bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    std::fprintf(stderr, "fake-v4l2: cannot bind %s: %s\n", path, std::strerror(errno));
    if (s >= 0) real().close(s);
    return -1;
  }
  return s;
}

void runSignal() {
  Device& d = device();
  const int control = openControlSocket();
  auto nextTick = Clock::now();
  for (;;) {
    Clock::duration period;
    {
      std::lock_guard<std::mutex> lock(d.mutex);
      const Standard& s = kStandards[d.standard];
      period = std::chrono::nanoseconds(int64_t(1000000000) * s.numerator / s.denominator);
    }
    const auto wait = std::max(Clock::duration::zero(), nextTick - Clock::now());
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(wait).count();
    timespec timeout{time_t(ns / 1000000000), long(ns % 1000000000)};
    pollfd p{control, POLLIN, 0};
    if (ppoll(&p, control >= 0 ? 1 : 0, &timeout, nullptr) > 0) {
      char text[256];
      sockaddr_un from{};
      socklen_t fromLength = sizeof from;
      const ssize_t n = recvfrom(control, text, sizeof text - 1, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
      if (n > 0) {
        text[n] = 0;
        const std::string reply = command(d, text);
        if (fromLength > sizeof(sa_family_t))
          sendto(control, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from), fromLength);
      }
      continue;
    }
    const auto now = Clock::now();
    if (now < nextTick) continue;
    {
      std::lock_guard<std::mutex> lock(d.mutex);
      signalTick(d);
    }
    nextTick += period;
    if (nextTick < now) nextTick = now + period;  // a late tick skips what it missed
  }
}

// The device comes up when its path is first used, so that a test can set
// FAKE_V4L2_CONTROL after the program has started.
Device& liveDevice() {
  static std::once_flag started;
  std::call_once(started, [] {
    Device& d = device();
    powerOn(d);
    std::thread(runSignal).detach();
  });
  return device();
}

std::shared_ptr<OpenFile> fileOf(Device& d, int fd) {
  const auto it = d.fds.find(fd);
  return it == d.fds.end() ? nullptr : it->second;
}

// ---- the ioctls ----------------------------------------------------------

int streamIoctl(Device& d, const std::shared_ptr<OpenFile>& file, unsigned long request, void* arg,
                std::unique_lock<std::mutex>& lock) {
  switch (request) {
    case VIDIOC_REQBUFS: {
      auto& r = *static_cast<v4l2_requestbuffers*>(arg);
      if (r.type != V4L2_BUF_TYPE_VIDEO_CAPTURE) return fail(EINVAL);
      std::memset(r.reserved, 0, sizeof r.reserved);
      r.capabilities = V4L2_BUF_CAP_SUPPORTS_MMAP;
      if (r.memory != V4L2_MEMORY_MMAP) return fail(EINVAL);
      if (d.owner && d.owner != file) return fail(EBUSY);
      if (d.streaming) return fail(EBUSY);
      freeBuffers(d);
      if (r.count == 0) return 0;
      r.count = std::max(kMinBuffers, std::min(kMaxBuffers, r.count));
      d.imageSize = imageBytes(d);
      const size_t page = size_t(sysconf(_SC_PAGESIZE));
      d.bufferStride = (d.imageSize + page - 1) / page * page;
      d.memory = memfd_create("fake-v4l2-buffers", MFD_CLOEXEC);
      if (d.memory < 0 || ftruncate(d.memory, off_t(d.bufferStride * r.count)) != 0) return fail(ENOMEM);
      void* pixels = real().mmap(nullptr, d.bufferStride * r.count, PROT_READ | PROT_WRITE, MAP_SHARED, d.memory, 0);
      if (pixels == MAP_FAILED) return fail(ENOMEM);
      d.pixels = static_cast<uint8_t*>(pixels);
      d.buffers.assign(r.count, Buffer());
      d.owner = file;
      return 0;
    }
    case VIDIOC_QUERYBUF:
    case VIDIOC_QBUF: {
      auto& b = *static_cast<v4l2_buffer*>(arg);
      if (b.type != V4L2_BUF_TYPE_VIDEO_CAPTURE || d.owner != file || b.index >= d.buffers.size())
        return fail(EINVAL);
      if (request == VIDIOC_QBUF) {
        if (b.memory != V4L2_MEMORY_MMAP || d.buffers[b.index].queued || d.buffers[b.index].done)
          return fail(EINVAL);
        if (d.queueError) return fail(EIO);
        d.buffers[b.index].queued = true;
        d.queued.push_back(b.index);
      }
      describeBuffer(d, b.index, b);
      return 0;
    }
    case VIDIOC_DQBUF: {
      auto& b = *static_cast<v4l2_buffer*>(arg);
      if (b.type != V4L2_BUF_TYPE_VIDEO_CAPTURE || d.owner != file) return fail(EINVAL);
      for (;;) {
        if (file->generation != d.generation) return fail(ENODEV);
        if (d.queueError) return fail(EIO);
        if (!d.streaming) return fail(EINVAL);
        if (!d.done.empty()) break;
        if (file->nonBlocking) return fail(EAGAIN);
        d.changed.wait(lock);
      }
      const uint32_t index = d.done.front();
      d.done.pop_front();
      describeBuffer(d, index, b);
      d.buffers[index].done = false;
      b.flags &= ~uint32_t(V4L2_BUF_FLAG_DONE);
      syncReadable(d, *file);
      return 0;
    }
    case VIDIOC_STREAMON:
    case VIDIOC_STREAMOFF: {
      if (*static_cast<int*>(arg) != V4L2_BUF_TYPE_VIDEO_CAPTURE || d.owner != file) return fail(EINVAL);
      if (request == VIDIOC_STREAMOFF) {
        stopStream(d);
      } else if (!d.streaming) {
        if (d.imageSize != imageBytes(d)) return fail(EINVAL);  // buffers of another format
        d.streaming = true;
        d.sequence = d.filled = 0;
      }
      syncAll(d);
      return 0;
    }
    case VIDIOC_EXPBUF:
    case VIDIOC_CREATE_BUFS:
    case VIDIOC_PREPARE_BUF:
      return fail(ENOTTY);
  }
  return fail(ENOTTY);
}

int controlIoctl(Device& d, unsigned long request, void* arg) {
  switch (request) {
    case VIDIOC_QUERYCTRL: {
      auto& q = *static_cast<v4l2_queryctrl*>(arg);
      const int i = findQueried(q.id);
      if (i < 0) return fail(EINVAL);
      q.type = V4L2_CTRL_TYPE_INTEGER;
      std::snprintf(reinterpret_cast<char*>(q.name), sizeof q.name, "%s", kControls[i].name);
      q.minimum = kControls[i].min;
      q.maximum = kControls[i].max;
      q.step = 1;
      q.default_value = kControls[i].defaultValue;
      q.flags = V4L2_CTRL_FLAG_SLIDER;
      return 0;
    }
    case VIDIOC_QUERY_EXT_CTRL: {
      auto& q = *static_cast<v4l2_query_ext_ctrl*>(arg);
      const int i = findQueried(q.id);
      if (i < 0) return fail(EINVAL);
      q.type = V4L2_CTRL_TYPE_INTEGER;
      std::snprintf(q.name, sizeof q.name, "%s", kControls[i].name);
      q.minimum = kControls[i].min;
      q.maximum = kControls[i].max;
      q.step = 1;
      q.default_value = kControls[i].defaultValue;
      q.flags = V4L2_CTRL_FLAG_SLIDER;
      q.elem_size = 4;
      q.elems = 1;
      q.nr_of_dims = 0;
      return 0;
    }
    case VIDIOC_QUERYMENU:
      return fail(EINVAL);
    case VIDIOC_G_CTRL:
    case VIDIOC_S_CTRL: {
      auto& c = *static_cast<v4l2_control*>(arg);
      const int i = controlIndex(c.id);
      if (i < 0) return fail(EINVAL);
      if (request == VIDIOC_S_CTRL && setControl(d, c.id, c.value) != 0) return -1;
      c.value = d.controls[i];
      return 0;
    }
    case VIDIOC_G_EXT_CTRLS:
    case VIDIOC_S_EXT_CTRLS:
    case VIDIOC_TRY_EXT_CTRLS: {
      auto& e = *static_cast<v4l2_ext_controls*>(arg);
      for (uint32_t n = 0; n < e.count; ++n) {
        v4l2_ext_control& c = e.controls[n];
        const int i = controlIndex(c.id);
        if (i < 0 || (request == VIDIOC_S_EXT_CTRLS && d.refused[i])) {
          e.error_idx = n;
          return fail(i < 0 ? EINVAL : EIO);
        }
      }
      for (uint32_t n = 0; n < e.count; ++n) {
        v4l2_ext_control& c = e.controls[n];
        if (request == VIDIOC_S_EXT_CTRLS) setControl(d, c.id, c.value);
        if (request != VIDIOC_TRY_EXT_CTRLS) c.value = d.controls[controlIndex(c.id)];
      }
      return 0;
    }
  }
  return fail(ENOTTY);
}

int signalIoctl(Device& d, unsigned long request, void* arg) {
  switch (request) {
    case VIDIOC_QUERYCAP: {
      auto& c = *static_cast<v4l2_capability*>(arg);
      std::memset(&c, 0, sizeof c);
      std::snprintf(reinterpret_cast<char*>(c.driver), sizeof c.driver, "fake-v4l2");
      std::snprintf(reinterpret_cast<char*>(c.card), sizeof c.card, "Emulated analogue capture");
      std::snprintf(reinterpret_cast<char*>(c.bus_info), sizeof c.bus_info, "platform:fake-v4l2");
      c.version = (6u << 16) | (1u << 8);
      c.device_caps = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING;
      c.capabilities = c.device_caps | V4L2_CAP_DEVICE_CAPS;
      return 0;
    }
    case VIDIOC_ENUMINPUT: {
      auto& in = *static_cast<v4l2_input*>(arg);
      if (in.index >= 2) return fail(EINVAL);
      const uint32_t index = in.index;
      std::memset(&in, 0, sizeof in);
      in.index = index;
      std::snprintf(reinterpret_cast<char*>(in.name), sizeof in.name, "%s", kInputs[index]);
      in.type = V4L2_INPUT_TYPE_CAMERA;
      in.std = V4L2_STD_NTSC | V4L2_STD_PAL;
      in.capabilities = V4L2_IN_CAP_STD;
      if (Clock::now() < d.stallUntil) in.status = V4L2_IN_ST_NO_SIGNAL;
      return 0;
    }
    case VIDIOC_G_INPUT:
      *static_cast<int*>(arg) = d.input;
      return 0;
    case VIDIOC_S_INPUT: {
      const int input = *static_cast<int*>(arg);
      if (input < 0 || input >= 2) return fail(EINVAL);
      if (d.streaming && input != d.input) return fail(EBUSY);
      d.input = input;
      return 0;
    }
    case VIDIOC_ENUMSTD: {
      auto& s = *static_cast<v4l2_standard*>(arg);
      if (s.index >= 2) return fail(EINVAL);
      const Standard& std = kStandards[s.index];
      s.id = std.id;
      std::snprintf(reinterpret_cast<char*>(s.name), sizeof s.name, "%s", std.name);
      s.frameperiod = {std.numerator, std.denominator};
      s.framelines = std.framelines;
      std::memset(s.reserved, 0, sizeof s.reserved);
      return 0;
    }
    case VIDIOC_G_STD:
    case VIDIOC_QUERYSTD:
      *static_cast<v4l2_std_id*>(arg) = kStandards[d.standard].id;
      return 0;
    case VIDIOC_S_STD: {
      const v4l2_std_id id = *static_cast<v4l2_std_id*>(arg);
      int s = 0;
      while (s < 2 && !(kStandards[s].id & id)) ++s;
      if (s == 2) return fail(EINVAL);
      if (d.streaming || !d.buffers.empty()) return fail(EBUSY);
      d.standard = s;
      d.lines = kStandards[s].lines;
      return 0;
    }
  }
  return fail(ENOTTY);
}

int formatIoctl(Device& d, unsigned long request, void* arg) {
  switch (request) {
    case VIDIOC_ENUM_FMT: {
      auto& f = *static_cast<v4l2_fmtdesc*>(arg);
      if (f.type != V4L2_BUF_TYPE_VIDEO_CAPTURE || f.index >= 2) return fail(EINVAL);
      f.flags = 0;
      f.pixelformat = kFormats[f.index].fourcc;
      std::snprintf(reinterpret_cast<char*>(f.description), sizeof f.description, "%s", kFormats[f.index].name);
      f.mbus_code = 0;
      return 0;
    }
    case VIDIOC_G_FMT:
    case VIDIOC_S_FMT:
    case VIDIOC_TRY_FMT: {
      auto& f = *static_cast<v4l2_format*>(arg);
      if (f.type != V4L2_BUF_TYPE_VIDEO_CAPTURE) return fail(EINVAL);
      if (request == VIDIOC_G_FMT) {
        fillFormat(d.lines, d.format, f.fmt.pix);
        return 0;
      }
      // The size is the standard's; only the pixel format can be chosen.
      const uint32_t lines = kStandards[d.standard].lines;
      const int format = std::max(0, formatIndex(f.fmt.pix.pixelformat));
      if (request == VIDIOC_S_FMT) {
        if (!d.buffers.empty()) return fail(EBUSY);
        d.format = format;
        d.lines = lines;
      }
      fillFormat(lines, format, f.fmt.pix);
      return 0;
    }
    case VIDIOC_ENUM_FRAMESIZES: {
      auto& s = *static_cast<v4l2_frmsizeenum*>(arg);
      if (s.index != 0 || formatIndex(s.pixel_format) < 0) return fail(EINVAL);
      s.type = V4L2_FRMSIZE_TYPE_DISCRETE;
      s.discrete = {kWidth, kStandards[d.standard].lines};
      return 0;
    }
    case VIDIOC_ENUM_FRAMEINTERVALS: {
      auto& i = *static_cast<v4l2_frmivalenum*>(arg);
      const Standard& s = kStandards[d.standard];
      if (i.index != 0 || formatIndex(i.pixel_format) < 0 || i.width != kWidth || i.height != s.lines)
        return fail(EINVAL);
      i.type = V4L2_FRMIVAL_TYPE_DISCRETE;
      i.discrete = {s.numerator, s.denominator};
      return 0;
    }
    case VIDIOC_G_PARM:
    case VIDIOC_S_PARM: {
      auto& p = *static_cast<v4l2_streamparm*>(arg);
      if (p.type != V4L2_BUF_TYPE_VIDEO_CAPTURE) return fail(EINVAL);
      // The rate is the standard's, whatever is asked for.
      const Standard& s = kStandards[d.standard];
      std::memset(&p.parm.capture, 0, sizeof p.parm.capture);
      p.parm.capture.capability = V4L2_CAP_TIMEPERFRAME;
      p.parm.capture.timeperframe = {s.numerator, s.denominator};
      return 0;
    }
    case VIDIOC_CROPCAP: {
      auto& c = *static_cast<v4l2_cropcap*>(arg);
      if (c.type != V4L2_BUF_TYPE_VIDEO_CAPTURE) return fail(EINVAL);
      c.bounds = {0, 0, kWidth, kStandards[d.standard].lines};
      c.defrect = c.bounds;
      c.pixelaspect = {1, 1};
      return 0;
    }
  }
  return fail(ENOTTY);
}

}  // namespace

bool isDevicePath(const char* path) {
  const char* device = std::getenv("FAKE_V4L2_DEVICE");
  return path && device && *device && std::strcmp(path, device) == 0;
}

bool isDeviceFd(int fd) {
  // Most programs never open the device: their calls stay off its lock.
  if (!everOpened.load(std::memory_order_acquire)) return false;
  Device& d = device();
  std::lock_guard<std::mutex> lock(d.mutex);
  return d.fds.count(fd) != 0;
}

int deviceOpen(int flags) {
  Device& d = liveDevice();
  std::lock_guard<std::mutex> lock(d.mutex);
  if (!d.present) return fail(ENOENT);
  auto file = std::make_shared<OpenFile>();
  file->event = eventfd(0, EFD_NONBLOCK | ((flags & O_CLOEXEC) ? EFD_CLOEXEC : 0));
  if (file->event < 0) return -1;
  file->generation = d.generation;
  file->nonBlocking = flags & O_NONBLOCK;
  d.fds[file->event] = file;
  everOpened.store(true, std::memory_order_release);
  return file->event;
}

int deviceClose(int fd) {
  Device& d = device();
  std::unique_lock<std::mutex> lock(d.mutex);
  const auto file = fileOf(d, fd);
  d.fds.erase(fd);
  bool lastDescriptor = true;
  for (const auto& entry : d.fds) lastDescriptor &= entry.second != file;
  if (file && lastDescriptor && d.owner == file) {
    freeBuffers(d);
    syncAll(d);
  }
  lock.unlock();
  return real().close(fd);
}

int deviceDup(int fd) {
  Device& d = device();
  std::lock_guard<std::mutex> lock(d.mutex);
  const int copy = real().dup(fd);
  if (copy >= 0) d.fds[copy] = fileOf(d, fd);
  return copy;
}

int deviceIoctl(int fd, unsigned long request, void* arg) {
  Device& d = device();
  std::unique_lock<std::mutex> lock(d.mutex);
  const auto file = fileOf(d, fd);
  if (!file) return fail(EBADF);
  if (file->generation != d.generation || !d.present) return fail(ENODEV);
  if (!arg) return fail(EFAULT);
  int result = signalIoctl(d, request, arg);
  if (result < 0 && errno == ENOTTY) result = formatIoctl(d, request, arg);
  if (result < 0 && errno == ENOTTY) result = controlIoctl(d, request, arg);
  if (result < 0 && errno == ENOTTY) result = streamIoctl(d, file, request, arg, lock);
  if (result < 0 && std::getenv("FAKE_V4L2_LOG")) {
    const int error = errno;
    std::fprintf(stderr, "fake-v4l2: ioctl 0x%08lx fails: %s\n", request, std::strerror(error));
    errno = error;
  }
  return result;
}

void* deviceMmap(void* addr, size_t length, int prot, int flags, int fd, off_t offset) {
  Device& d = device();
  std::lock_guard<std::mutex> lock(d.mutex);
  const auto file = fileOf(d, fd);
  if (!file || file->generation != d.generation || !d.present) {
    errno = ENODEV;
    return MAP_FAILED;
  }
  if (d.owner != file || offset < 0 || size_t(offset) % d.bufferStride != 0 ||
      size_t(offset) / d.bufferStride >= d.buffers.size() || length > d.bufferStride || !(flags & MAP_SHARED)) {
    errno = EINVAL;
    return MAP_FAILED;
  }
  // The program maps the buffer's own pages: what the signal draws is what it reads.
  return real().mmap(addr, length, prot, flags, d.memory, offset);
}

int deviceStat(int fd, struct stat* out) {
  Device& d = liveDevice();
  std::lock_guard<std::mutex> lock(d.mutex);
  // An open descriptor stays a character device after an unplug.
  if (fd < 0 && !d.present) return fail(ENOENT);
  std::memset(out, 0, sizeof *out);
  out->st_mode = S_IFCHR | 0660;
  out->st_rdev = makedev(81, 7);
  out->st_nlink = 1;
  out->st_blksize = 4096;
  return 0;
}

}  // namespace fake_v4l2
