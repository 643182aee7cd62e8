// The 31 C functions of the simulated card.
#include <atomic>
#include <chrono>
#include <cstdio>

#include "CEPCI32.h"
#include "CardReport.h"
#include "CardSources.h"
#include "CardState.h"

namespace cepci32 {

CardState& card() {
  static CardState state;
  return state;
}


void reportLine(std::string what) {
  for (char& ch : what)
    if (ch == '\n' || ch == '\r') ch = ' ';
  std::fprintf(stderr, "CEPCI32: %s\n", what.c_str());
  std::fflush(stderr);
}

namespace {

using Lock = std::lock_guard<std::mutex>;

// What ceGetCaptureSize answers without the lock, in one word so that the
// question costs a single load: pixel access asks for the size twice a
// pixel. The low 32 bits are width << 16 | height, the top bit is set while
// the card traces (a sign test on the word). Written under the lock, with the state it mirrors,
// and constant-initialised, so reading it needs no guard either; a reader
// wants only this word's own value, so a relaxed load is enough.
constexpr uint64_t kTracingBit = uint64_t(1) << 63;
std::atomic<uint64_t> sizeAnswer{uint64_t(kPowerOnWidth) << 16 | kPowerOnHeight};

void setCaptureSize(CardState& c, uint16_t width, uint16_t height) {
  c.width = width;
  c.height = height;
  const uint64_t tracing = sizeAnswer.load(std::memory_order_relaxed) & kTracingBit;
  sizeAnswer.store(tracing | uint64_t(width) << 16 | height, std::memory_order_relaxed);
}

void setTracing(bool on) {
  const uint64_t size = sizeAnswer.load(std::memory_order_relaxed) & ~kTracingBit;
  sizeAnswer.store(size | (on ? kTracingBit : 0), std::memory_order_relaxed);
}

// The rare answers, out of line so the common one stays a few instructions
// without a stack frame: a null pointer, or a traced call (which takes the
// lock to keep its line whole among the others).
__attribute__((noinline)) int32_t answerCaptureSizeSlowly(uint16_t* width, uint16_t* height, uint64_t answer) {
  const uint16_t inForceWidth = uint16_t(answer >> 16), inForceHeight = uint16_t(answer);
  if (width) *width = inForceWidth;
  if (height) *height = inForceHeight;
  const int32_t result = width && height ? 0 : kRefused;
  if (answer & kTracingBit) {
    CardState& c = card();
    Lock lock(c.mutex);
    c.trace.call("ceGetCaptureSize", {}, result, {inForceWidth, inForceHeight});
  }
  return result;
}

void startPacer(CardState& c) {
  if (c.settings.videoStandard == kVideoStandardPal)
    c.pacer.start(25, 1);
  else
    c.pacer.start(30000, 1001);
}

void changePacerRate(CardState& c) {
  if (c.settings.videoStandard == kVideoStandardPal)
    c.pacer.changeRate(25, 1);
  else
    c.pacer.changeRate(30000, 1001);
}

// A live source stops its pipeline and joins its threads in its destructor.
void closeSources(CardState& c) {
  c.live.reset();
  c.source.reset();
}


int32_t initCard(CardState& c) {
  c.open = false;
  closeSources(c);
  c.trace.close();
  std::string why;
  bool usable = readCardConfig(c.config, why);
  if (!c.config.tracePath.empty()) {
    std::string traceWhy;
    if (!c.trace.open(c.config.tracePath, traceWhy) && usable) {
      usable = false;
      why = traceWhy;
    }
  }
  setTracing(c.trace.isOpen());
  if (usable) usable = openCardSource(c, why);
  if (!usable) {
    reportLine(why);
    closeSources(c);
    return kInitFailed;
  }
  if (c.config.failInit) {
    closeSources(c);
    return kInitFailed;
  }
  c.settings = VideoSettings();
  setCaptureSize(c, kPowerOnWidth, kPowerOnHeight);
  c.format = kPowerOnFormat;
  c.grabCalls = 0;
  c.formatRequests.clear();
  c.lastFrame = 0;
  c.lastArrival = {};
  c.tracedStatistics = {};
  startPacer(c);
  c.open = true;
  return 0;
}

bool refusedSize(const CardState& c, uint16_t width, uint16_t height) {
  if (width < kMinCaptureSide || width > kMaxCaptureSide || height < kMinCaptureSide ||
      height > kMaxCaptureSide)
    return true;
  for (const auto& size : c.config.refusedSizes)
    if (size.first == width && size.second == height) return true;
  return false;
}

bool refusedFormat(CardState& c, int32_t code) {
  const uint32_t request = ++c.formatRequests[code];
  if (!isImageFormat(code)) return true;
  for (const auto& refused : c.config.refusedFormats)
    if (refused.code == code && request >= refused.fromRequest) return true;
  return false;
}

bool grabFaults(const CardState& c) {
  return c.config.failEveryGrab ||
         (c.config.failEveryNthGrab != 0 && c.grabCalls % c.config.failEveryNthGrab == 0);
}

// A live source paces itself. A grab fault still takes the frame it would
// have delivered, as a failing paced grab still waits for its tick.
int32_t grabLive(CardState& c, uint8_t* firstPixelByte) {
  const bool fault = grabFaults(c);
  DeliveredFrame delivered;
  const bool got = c.live->grab(fault ? nullptr : firstPixelByte, c.settings.imageFlip != 0, delivered);
  if (fault) return kGrabFailed;
  if (!got) return kNoFrame;
  c.lastFrame = delivered.number;
  c.lastArrival = delivered.arrival;
  return 0;
}

int32_t grab(CardState& c, uint8_t* firstPixelByte) {
  if (!c.open) return kNotOpen;
  if (!firstPixelByte) return kRefused;
  ++c.grabCalls;
  if (c.live) return grabLive(c, firstPixelByte);
  // A failing grab still takes its frame, waiting for it as any grab, as a
  // card that lost the signal would, so a caller that retries does not spin.
  const uint64_t frame = c.config.pacing ? c.pacer.takeFrame() : c.grabCalls;
  if (grabFaults(c)) return kGrabFailed;
  const auto arrival = c.config.pacing ? c.pacer.tickTime(frame) : std::chrono::steady_clock::now();
  const bool upright = c.settings.imageFlip != 0;
  if (!c.source->writeFrame(frame, c.settings, c.width, c.height, c.format, upright, firstPixelByte))
    c.output.write(c.source->picture(frame, c.settings), c.width, c.height, c.format, upright, firstPixelByte);
  c.lastFrame = frame;
  c.lastArrival = arrival;
  return 0;
}

// A camera's frame and packet counts, after a grab that saw them change:
// "cameraStatistics -> 0 whole incomplete missing-packets resent-packets
// resend-requests", each counted since ceInit.
void traceCameraStatistics(CardState& c) {
  CameraStatistics now;
  if (!c.live->cameraStatistics(now) || now == c.tracedStatistics) return;
  c.tracedStatistics = now;
  c.trace.call("cameraStatistics", {}, 0,
               {int64_t(now.wholeFrames), int64_t(now.incompleteFrames), int64_t(now.missingPackets),
                int64_t(now.resentPackets), int64_t(now.resendRequests)});
}

// Sets one value unless it is -1, clamped to its range.
void setUnlessKept(int32_t& field, int32_t value, SettingRange range) {
  if (value != -1) field = range.clamp(value);
}

int32_t getOrdinal(const char* name, int32_t VideoSettings::*field) {
  CardState& c = card();
  Lock lock(c.mutex);
  const int32_t value = c.settings.*field;
  c.trace.call(name, {}, value);
  return value;
}

int32_t setOrdinal(const char* name, int32_t VideoSettings::*field, SettingRange range,
                   int32_t value) {
  CardState& c = card();
  Lock lock(c.mutex);
  int32_t result = kNotOpen;
  if (c.open) {
    const int32_t before = c.settings.*field;
    c.settings.*field = range.clamp(value);
    if (field == &VideoSettings::videoStandard && c.settings.videoStandard != before)
      changePacerRate(c);
    if (c.live && c.settings.*field != before) c.live->applySettings(c.settings);
    result = 0;
  }
  c.trace.call(name, {value}, result);
  return result;
}

}  // namespace
}  // namespace cepci32

using namespace cepci32;

extern "C" {

int32_t ceInit(void) {
  CardState& c = card();
  Lock lock(c.mutex);
  const int32_t result = initCard(c);
  c.trace.call("ceInit", {}, result);
  return result;
}

int32_t ceExit(void) {
  CardState& c = card();
  Lock lock(c.mutex);
  const int32_t result = c.open ? 0 : kNotOpen;
  c.open = false;
  closeSources(c);
  // The trace stays open: calls after ceExit are worth seeing too.
  c.trace.call("ceExit", {}, result);
  return result;
}

int32_t ceGrabImage(uint8_t* firstPixelByte) {
  CardState& c = card();
  Lock lock(c.mutex);
  const int32_t result = grab(c, firstPixelByte);
  c.trace.call("ceGrabImage", {}, result);
  if (c.trace.isOpen() && c.live) traceCameraStatistics(c);
  return result;
}

// Without the lock: the size is one atomic word, and only a traced call
// takes the lock.
int32_t ceGetCaptureSize(uint16_t* width, uint16_t* height) {
  const uint64_t answer = sizeAnswer.load(std::memory_order_relaxed);
  if (__builtin_expect(!width, 0) || __builtin_expect(!height, 0) || __builtin_expect(answer >= kTracingBit, 0))
    return answerCaptureSizeSlowly(width, height, answer);
  *width = uint16_t(answer >> 16);
  *height = uint16_t(answer);
  return 0;
}

int32_t ceSetCaptureSize(uint16_t width, uint16_t height) {
  CardState& c = card();
  Lock lock(c.mutex);
  int32_t result = kNotOpen;
  if (c.open) {
    result = refusedSize(c, width, height) ? kRefused : 0;
    if (result == 0) {
      setCaptureSize(c, width, height);
      if (c.live) c.live->setOutput({c.width, c.height, c.format});
    }
  }
  c.trace.call("ceSetCaptureSize", {width, height}, result);
  return result;
}

int32_t ceGetImageFormat(void) {
  CardState& c = card();
  Lock lock(c.mutex);
  c.trace.call("ceGetImageFormat", {}, c.format);
  return c.format;
}

int32_t ceSetImageFormat(int32_t formatCode) {
  CardState& c = card();
  Lock lock(c.mutex);
  int32_t result = kNotOpen;
  if (c.open) {
    result = refusedFormat(c, formatCode) ? kRefused : 0;
    if (result == 0) {
      c.format = formatCode;
      if (c.live) c.live->setOutput({c.width, c.height, c.format});
    }
  }
  c.trace.call("ceSetImageFormat", {formatCode}, result);
  return result;
}

int32_t ceGetBCHS(int32_t* brightness, int32_t* contrast, int32_t* hue, int32_t* saturation) {
  CardState& c = card();
  Lock lock(c.mutex);
  const VideoSettings& s = c.settings;
  if (brightness) *brightness = s.brightness;
  if (contrast) *contrast = s.contrast;
  if (hue) *hue = s.hue;
  if (saturation) *saturation = s.saturation;
  const int32_t result = brightness && contrast && hue && saturation ? 0 : kRefused;
  c.trace.call("ceGetBCHS", {}, result, {s.brightness, s.contrast, s.hue, s.saturation});
  return result;
}

int32_t ceSetBCHS(int32_t brightness, int32_t contrast, int32_t hue, int32_t saturation) {
  CardState& c = card();
  Lock lock(c.mutex);
  int32_t result = kNotOpen;
  if (c.open) {
    setUnlessKept(c.settings.brightness, brightness, kColourRange);
    setUnlessKept(c.settings.contrast, contrast, kColourRange);
    setUnlessKept(c.settings.hue, hue, kColourRange);
    setUnlessKept(c.settings.saturation, saturation, kColourRange);
    if (c.live) c.live->applySettings(c.settings);
    result = 0;
  }
  c.trace.call("ceSetBCHS", {brightness, contrast, hue, saturation}, result);
  return result;
}

int32_t ceGetVideoFraming(int32_t* horizontalCentre, int32_t* verticalCentre) {
  CardState& c = card();
  Lock lock(c.mutex);
  const VideoSettings& s = c.settings;
  if (horizontalCentre) *horizontalCentre = s.horzCentre;
  if (verticalCentre) *verticalCentre = s.vertCentre;
  const int32_t result = horizontalCentre && verticalCentre ? 0 : kRefused;
  c.trace.call("ceGetVideoFraming", {}, result, {s.horzCentre, s.vertCentre});
  return result;
}

int32_t ceSetVideoFraming(int32_t horizontalCentre, int32_t verticalCentre) {
  CardState& c = card();
  Lock lock(c.mutex);
  int32_t result = kNotOpen;
  if (c.open) {
    setUnlessKept(c.settings.horzCentre, horizontalCentre, kHorzCentreRange);
    setUnlessKept(c.settings.vertCentre, verticalCentre, kVertCentreRange);
    result = 0;
  }
  c.trace.call("ceSetVideoFraming", {horizontalCentre, verticalCentre}, result);
  return result;
}

int32_t ceGetVideoRect(CeRect* rect) {
  CardState& c = card();
  Lock lock(c.mutex);
  const CeRect& r = c.settings.videoRect;
  if (rect) *rect = r;
  const int32_t result = rect ? 0 : kRefused;
  c.trace.call("ceGetVideoRect", {}, result, {r.left, r.top, r.right, r.bottom});
  return result;
}

int32_t ceSetVideoRect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  CardState& c = card();
  Lock lock(c.mutex);
  int32_t result = kNotOpen;
  if (c.open) {
    c.settings.videoRect = CeRect{left, top, right, bottom};
    result = 0;
  }
  c.trace.call("ceSetVideoRect", {left, top, right, bottom}, result);
  return result;
}

#define CEPCI32_ORDINAL_SETTING(Name, field, range)                                      \
  int32_t ceGet##Name(void) { return getOrdinal("ceGet" #Name, &VideoSettings::field); } \
  int32_t ceSet##Name(int32_t value) {                                                   \
    return setOrdinal("ceSet" #Name, &VideoSettings::field, range, value);               \
  }

CEPCI32_ORDINAL_SETTING(AcqInterlace, acqInterlace, kTwoChoiceRange)
CEPCI32_ORDINAL_SETTING(AdaptSourceSize, adaptSourceSize, kBooleanRange)
CEPCI32_ORDINAL_SETTING(CaptureMode, captureMode, kCaptureModeRange)
CEPCI32_ORDINAL_SETTING(ErrorDiffusion, errorDiffusion, kBooleanRange)
CEPCI32_ORDINAL_SETTING(Field, field, kTwoChoiceRange)
CEPCI32_ORDINAL_SETTING(HorizontalFilter, horizontalFilter, kHorizontalFilterRange)
CEPCI32_ORDINAL_SETTING(ImageFlip, imageFlip, kBooleanRange)
CEPCI32_ORDINAL_SETTING(VideoSource, videoSource, kTwoChoiceRange)
CEPCI32_ORDINAL_SETTING(VideoStandard, videoStandard, kTwoChoiceRange)

#undef CEPCI32_ORDINAL_SETTING

}  // extern "C"
