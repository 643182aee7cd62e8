// The emulated device's state and the pieces its parts share: the signal
// thread with its fault commands (DeviceSignal.cpp), the ioctls
// (DeviceIoctls.cpp) and the calls on its path and descriptors
// (FakeDevice.cpp). One mutex guards it all.
#ifndef TESTS_V4L2_DEVICE_DEVICESTATE_H
#define TESTS_V4L2_DEVICE_DEVICESTATE_H

#include <linux/videodev2.h>
#include <sys/time.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "FakeFrame.h"

namespace fake_v4l2 {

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
inline const Standard kStandards[] = {
    {V4L2_STD_NTSC, "NTSC", 480, 1001, 30000, 525, kFrameNtsc},
    {V4L2_STD_PAL, "PAL", 576, 1, 25, 625, kFramePal},
};
constexpr uint32_t kWidth = 720;

struct Format {
  uint32_t fourcc;
  const char* name;
  uint32_t bytesPerPixel;
};
inline const Format kFormats[] = {
    {V4L2_PIX_FMT_YUYV, "YUYV 4:2:2", 2},
    {V4L2_PIX_FMT_RGB24, "24-bit RGB 8-8-8", 3},
};

inline const char* const kInputs[] = {"Composite", "S-Video"};

struct Control {
  uint32_t id;
  const char* name;
  int32_t min, max, defaultValue;
};
inline const Control kControls[] = {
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


// The one device; never destroyed, as the signal thread runs until the
// process ends.
Device& device();
// The device, its signal thread started on first use.
Device& liveDevice();
// Set once a descriptor was handed out: until then no call takes the lock.
extern std::atomic<bool> everOpened;

std::shared_ptr<OpenFile> fileOf(Device& d, int fd);
void powerOn(Device& d);
// Sets errno and returns -1.
int fail(int error);
// Keeps a file's eventfd readable exactly while a poll on it should wake.
void syncReadable(Device& d, OpenFile& file);
// The same for every open file, and wakes blocked DQBUFs.
void syncAll(Device& d);
void stopStream(Device& d);
void freeBuffers(Device& d);
size_t imageBytes(uint32_t lines, int format);
size_t imageBytes(const Device& d);
void fillFormat(uint32_t lines, int format, v4l2_pix_format& f);
int formatIndex(uint32_t fourcc);
int controlIndex(uint32_t id);
// FAKE_V4L2_TRACE=FILE: every ioctl (by its number in videodev2.h), command
// and frame, to FILE.PID, for finding out what a program asked of the device.
void openTrace();
__attribute__((format(printf, 1, 2))) void trace(const char* format, ...);

// The ioctls on an open file (`lock` holds the device's mutex; a blocking
// DQBUF waits on it).
int emulateIoctl(Device& d, const std::shared_ptr<OpenFile>& file, unsigned long request, void* arg,
                 std::unique_lock<std::mutex>& lock);

}  // namespace fake_v4l2

#endif
