// The video signal: a thread that fills one queued buffer a period of the
// standard and takes fault commands on the control socket between frames.
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "DeviceState.h"
#include "FakeDevice.h"
#include "FakeFrame.h"

namespace fake_v4l2 {
namespace {

// Plays the video signal on one detached thread: each turn sleeps in ppoll until the next frame is
// due, or wakes early for a command datagram. A due tick takes the oldest queued buffer, draws the
// numbered grid into it and passes it to the done queue. Commands change the same Device, and both
// paths hold its mutex, so a command never lands inside a half-drawn frame. liveDevice sets the
// power-on values before it starts the thread.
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
        // Stretches video range to full range for RGB: 16 gives 0, 235 gives 255 and the grey 126
        // gives 128.
        const uint8_t full = uint8_t((level - 16) * 255 / 219);
        std::memset(line + x * 3, full, 3);
      }
    }
  }
}

void signalTick(Device& d) {
  const auto now = Clock::now();
  if (!d.present || now < d.stallUntil || !d.streaming || d.queueError) return;
  // Taken before the queue is looked at, so a dropped frame leaves a gap: with 0 and 1 filled and
  // 2 dropped, the next buffer carries sequence 3 and filled count 3.
  const uint32_t sequence = d.sequence++;
  if (d.queued.empty()) {  // no buffer: the frame is lost, as on a real card
    trace("frame %u dropped", sequence);
    return;
  }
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
  trace("frame %u into buffer %u", sequence, index);
  syncAll(d);
}

// ---- faults on command: a datagram socket at FAKE_V4L2_CONTROL ----------

void unplug(Device& d) {
  // Every descriptor open so far is dead, as for a device removed.
  if (!d.present) return;
  d.present = false;
  // A replug sets present again but leaves the generation, so files opened before still mismatch
  // and keep failing with ENODEV.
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
  trace("command %s", line.c_str());
  char verb[32] = {}, argument[32] = {};
  std::sscanf(line.c_str(), "%31s %31s", verb, argument);
  const std::string v = verb;
  // Ends at kControlCount when no name matches, which sends refuse and accept on to the unknown
  // command answer.
  int control = 0;
  while (control < kControlCount && strcasecmp(kControls[control].name, argument) != 0) ++control;
  if (v == "unplug") {
    unplug(d);
  } else if (v == "replug") {
    replug(d);
  } else if (v == "reset") {
    unplug(d);
    replug(d);
    // powerOn leaves refusals and the stall alone, so a plain replug keeps them and reset has to
    // clear them here.
    std::fill(std::begin(d.refused), std::end(d.refused), false);
    d.stallUntil = Clock::time_point();
  } else if (v == "stall") {
    d.stallUntil = Clock::now() + std::chrono::milliseconds(std::atol(argument));
  } else if (v == "format") {
    // The signal changes its lines under a running stream: the queue
    // fails until the program stops streaming and sets a format again.
    d.lines = d.lines == kStandards[0].lines ? kStandards[1].lines : kStandards[0].lines;
    // signalTick stops on queueError too, so no frame of the new height is drawn into the buffers
    // of the running stream.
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
  // A socket file left by an earlier run would make bind fail.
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
      // In 64 bits, as the product overflows 32: NTSC gives 33366666 ns, PAL 40000000 ns. Read
      // again each turn, so a new standard changes the pace.
      period = std::chrono::nanoseconds(int64_t(1000000000) * s.numerator / s.denominator);
    }
    // ppoll rejects a negative timeout, so an overdue tick waits zero.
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
      // nextTick stays as it was, so commands do not shift the frame times.
      continue;
    }
    const auto now = Clock::now();
    if (now < nextTick) continue;
    {
      std::lock_guard<std::mutex> lock(d.mutex);
      signalTick(d);
    }
    // Steps from the due time, not from now, so small delays do not add up. At 40 ms, a tick due
    // at 0 but run at 100 steps to 40, which is past, so the next is at 140.
    nextTick += period;
    if (nextTick < now) nextTick = now + period;  // a late tick skips what it missed
  }
}

// The device comes up when its path is first used, so that a test can set
// FAKE_V4L2_CONTROL after the program has started.

}  // namespace

Device& liveDevice() {
  static std::once_flag started;
  // Other callers wait here until the setup is done. The trace opens before the thread starts, as
  // trace reads its file pointer without a lock.
  std::call_once(started, [] {
    Device& d = device();
    powerOn(d);
    openTrace();
    std::thread(runSignal).detach();
  });
  return device();
}


}  // namespace fake_v4l2
