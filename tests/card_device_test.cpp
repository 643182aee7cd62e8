// The device source end to end: the card library and the real v4l2src
// against the emulated capture device (v4l2-device/, preloaded by ctest).
// Each frame the device fills tells its input, standard, controls and
// sequence number, so what reached the device is read back from the grabs.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "FakeDeviceControl.h"
#include "FakeFrame.h"
#include "card_support.h"
#include "cepci32/Testing.h"

using namespace cardtest;
using fake_v4l2::DeviceControl;
using fake_v4l2::FrameContent;

namespace {

// A grab waits two frame periods at most, so a number of tries bounds every
// wait; a reopen after a failure can take a few seconds.
constexpr int kGrabTries = 150;

std::string devicePath() {
  const char* path = std::getenv("FAKE_V4L2_DEVICE");
  return path ? path : "";
}

const std::string& controlPath() {
  static const std::string path = "/tmp/fake-v4l2-" + std::to_string(getpid()) + ".control";
  return path;
}

DeviceControl& device() {
  static DeviceControl control(controlPath());
  return control;
}

// The device's own control values for card settings 0..100 (the README's
// linear map onto 0..255, and -128..127 for hue).
int onControl(int card) { return (255 * card + 50) / 100; }
int onHue(int card) { return -128 + onControl(card); }

struct Grab {
  int32_t result = -1;
  bool readable = false;
  FrameContent content;
  uint64_t cardFrame = 0;
};

// Reads a grabbed 640 x 480, 24-bit, upright frame back.
bool readGrab(const std::vector<uint8_t>& frame, FrameContent& content) {
  return fake_v4l2::readFrame(640, 480, [&](int x, int y) {
    return frame[(size_t(479 - y) * 640 + size_t(x)) * 3 + 1] > 128;  // green; bottom row first
  }, content);
}

Grab grabDevice() {
  Grab g;
  const std::vector<uint8_t> frame = grabFrame(&g.result);
  if (g.result != 0) return g;
  g.cardFrame = cepci32::currentFrameNumber();
  g.readable = readGrab(frame, g.content);
  return g;
}

// Grabs until a frame shows what `wanted` says (its sequence aside).
bool grabUntil(const std::function<bool(const FrameContent&)>& wanted, Grab* last = nullptr) {
  for (int i = 0; i < kGrabTries; ++i) {
    const Grab g = grabDevice();
    if (g.readable && wanted(g.content)) {
      if (last) *last = g;
      return true;
    }
  }
  return false;
}

struct Expected {
  int standard, input, brightness, contrast, saturation, hue;
};

bool shows(const FrameContent& c, const Expected& e) {
  return c.standard == e.standard && c.input == e.input && c.brightness == e.brightness &&
         c.contrast == e.contrast && c.saturation == e.saturation && c.hue == e.hue;
}

std::string describe(const FrameContent& c) {
  return "standard " + std::to_string(c.standard) + " input " + std::to_string(c.input) +
         " brightness " + std::to_string(c.brightness) + " contrast " + std::to_string(c.contrast) +
         " saturation " + std::to_string(c.saturation) + " hue " + std::to_string(c.hue);
}

class CardDevice : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("FAKE_V4L2_CONTROL", controlPath().c_str(), 1);
  }
  static void TearDownTestSuite() { unlink(controlPath().c_str()); }
  void SetUp() override {
    struct stat info;
    up_ = false;
    ASSERT_FALSE(devicePath().empty()) << "run through ctest: FAKE_V4L2_DEVICE and LD_PRELOAD";
    ASSERT_EQ(stat(devicePath().c_str(), &info), 0) << "the emulated device is not preloaded";
    ASSERT_TRUE(S_ISCHR(info.st_mode));
    ASSERT_EQ(device().send("reset").rfind("ok", 0), 0u) << "the emulated device does not answer";
    up_ = true;
  }
  void TearDown() override {
    ceExit();
    if (up_) device().send("reset");
  }
  // Opens the card on the device with the station's settings.
  void openCard() {
    setCardEnvironment({{"CEPCI32_SOURCE", "device:" + devicePath()}});
    ASSERT_EQ(ceInit(), 0) << "device " << device().send("state");
    applyStationSettings();
  }
  bool up_ = false;
};

constexpr Expected kStation{fake_v4l2::kFrameNtsc, 0, 128, 128, 3, 0};

// VideoStandard, VideoSource and the four colour settings, changed while
// live, each reach the device (a standard or input change reopens it).
TEST_F(CardDevice, SettingsReachTheDevice) {
  ASSERT_NO_FATAL_FAILURE(openCard());
  struct Case {
    int32_t standard, source, brightness, contrast, hue, saturation;
  };
  const Case cases[] = {
      {1, 0, 50, 50, 50, 1},    // the station's own
      {0, 1, 0, 100, 25, 75},   // PAL, S-Video, the ends of the range
      {0, 1, 70, 30, 90, 10},   // colour alone: no reopen
      {1, 0, 100, 0, 0, 100},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(ceSetVideoStandard(c.standard), 0);
    ASSERT_EQ(ceSetVideoSource(c.source), 0);
    ASSERT_EQ(ceSetBCHS(c.brightness, c.contrast, c.hue, c.saturation), 0);
    const Expected e{c.standard == 1 ? fake_v4l2::kFrameNtsc : fake_v4l2::kFramePal, c.source,
                     onControl(c.brightness), onControl(c.contrast), onControl(c.saturation),
                     onHue(c.hue)};
    Grab g;
    EXPECT_TRUE(grabUntil([&](const FrameContent& f) { return shows(f, e); }, &g))
        << "standard " << c.standard << " source " << c.source << "; last frame: " << describe(g.content);
  }
}

// A control the device refuses keeps its old value on the device; the card
// still answers 0 and reports the value it was given, the other controls
// are set, and the value reaches the device when the pipeline is next built.
TEST_F(CardDevice, RefusedControlLeavesTheOthersAndIsAppliedOnRebuild) {
  ASSERT_NO_FATAL_FAILURE(openCard());
  ASSERT_TRUE(grabUntil([](const FrameContent& f) { return shows(f, kStation); }));
  ASSERT_EQ(device().send("refuse Brightness").rfind("ok", 0), 0u);
  EXPECT_EQ(ceSetBCHS(80, 20, 50, 1), 0);
  int32_t b = 0, c = 0, h = 0, s = 0;
  ASSERT_EQ(ceGetBCHS(&b, &c, &h, &s), 0);
  EXPECT_EQ(std::vector<int32_t>({b, c, h, s}), std::vector<int32_t>({80, 20, 50, 1}));
  Expected refused = kStation;
  refused.contrast = onControl(20);
  Grab g;
  EXPECT_TRUE(grabUntil([&](const FrameContent& f) { return shows(f, refused); }, &g)) << describe(g.content);

  ASSERT_EQ(device().send("accept Brightness").rfind("ok", 0), 0u);
  ASSERT_EQ(ceSetVideoSource(1), 0);  // rebuilds the pipeline
  Expected applied = refused;
  applied.input = 1;
  applied.brightness = onControl(80);
  EXPECT_TRUE(grabUntil([&](const FrameContent& f) { return shows(f, applied); }, &g)) << describe(g.content);
}

// At either standard the card counts every frame the device fills, a grab
// loop takes each of them, and after the device falls silent the grab has
// the newest frame and the next grab fails rather than repeat it.
TEST_F(CardDevice, LiveAtTheStandardsRateWithNoFrameLostAndTheNewestGrabbed) {
  ASSERT_NO_FATAL_FAILURE(openCard());
  for (const int32_t standard : {1, 0}) {
    const char* name = standard == 1 ? "NTSC" : "PAL";
    SCOPED_TRACE(name);
    ASSERT_EQ(ceSetVideoStandard(standard), 0);
    const int code = standard == 1 ? fake_v4l2::kFrameNtsc : fake_v4l2::kFramePal;
    Grab first;
    ASSERT_TRUE(grabUntil([&](const FrameContent& f) { return f.standard == code; }, &first));
    Grab previous = first;
    int missed = 0, failed = 0;
    const int grabs = 30;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < grabs; ++i) {
      const Grab g = grabDevice();
      if (g.result != 0) {
        ++failed;  // no frame within two periods: only on a badly overloaded machine
        continue;
      }
      ASSERT_TRUE(g.readable);
      const uint16_t filled = uint16_t(g.content.filled - previous.content.filled);
      EXPECT_EQ(g.cardFrame - previous.cardFrame, filled) << "the card lost or invented a frame the device filled";
      missed += filled - 1;
      previous = g;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const uint32_t signalFrames = previous.content.sequence - first.content.sequence;
    std::printf("%s: %d grabs in %.3f s, %.2f frames a second; %d grabs failed, they missed %d frames, "
                "the device dropped %u\n",
                name, grabs, seconds, signalFrames / seconds, failed, missed,
                signalFrames - uint16_t(previous.content.filled - first.content.filled));
    // A grab loop keeps up with the rate: on a loaded machine it may miss
    // the odd frame to scheduling, never most of them.
    EXPECT_LE(missed + failed, grabs / 3) << "the grab loop misses frames the device filled";

    // Silence: the frames in flight arrive, each once, up to the last one
    // the device filled (which the loop above may have taken already), and
    // then a grab fails rather than repeat it. The stall lasts far longer
    // than the checks and is ended by the test, so a slow machine cannot
    // see it end early.
    const long last = DeviceControl::sequenceIn(device().send("stall 60000"));
    ASSERT_GE(last, 0);
    Grab newest = previous;
    for (int i = 0; i < kGrabTries && long(newest.content.sequence) < last; ++i) {
      const Grab g = grabDevice();
      if (g.result != 0) continue;
      ASSERT_TRUE(g.readable);
      EXPECT_GT(g.content.sequence, newest.content.sequence) << "a frame delivered twice";
      EXPECT_LE(long(g.content.sequence), last) << "a frame the stalled device never filled";
      newest = g;
    }
    ASSERT_EQ(long(newest.content.sequence), last) << "the last frame filled before the stall never came";
    int32_t result = 0;
    const std::vector<uint8_t> untouched = grabFrame(&result);
    EXPECT_EQ(result, 4) << "a grab with no new frame";
    EXPECT_EQ(untouched, std::vector<uint8_t>(untouched.size(), 0xA5));
    // The stall ends and the same stream goes on.
    ASSERT_EQ(device().send("stall 0").rfind("ok", 0), 0u);
    Grab after;
    EXPECT_TRUE(grabUntil([&](const FrameContent& f) { return long(f.sequence) > last; }, &after));
    EXPECT_EQ(after.cardFrame - newest.cardFrame, after.content.sequence - newest.content.sequence);
  }
}

// A device that gives nothing at first, not even an error, for longer than
// ceInit waits: the pipeline is built once more and the card opens when
// frames come. ceInit waits 5 s for each of the two pipelines; the stall
// ends 2.5 s past the first wait and as long before the second one's end,
// so that neither a slow start nor a slow first frame under load moves its
// end out of the second pipeline's wait.
TEST_F(CardDevice, SilentStartIsBuiltOnceMore) {
  ASSERT_EQ(device().send("stall 7500").rfind("ok", 0), 0u);
  ASSERT_NO_FATAL_FAILURE(openCard());
  EXPECT_TRUE(grabUntil([](const FrameContent& f) { return shows(f, kStation); }));
}

// Faults of the device under a running stream. Each time grabs fail while
// the device gives nothing (never a stale frame as a success), and the
// source comes back by itself with the card's settings applied again.
TEST_F(CardDevice, UnplugFormatChangeAndStallAreSurvived) {
  ASSERT_NO_FATAL_FAILURE(openCard());
  ASSERT_EQ(ceSetVideoStandard(0), 0);
  ASSERT_EQ(ceSetVideoSource(1), 0);
  ASSERT_EQ(ceSetBCHS(30, 70, 40, 60), 0);
  const Expected settings{fake_v4l2::kFramePal, 1, onControl(30), onControl(70), onControl(60), onHue(40)};
  Grab g;
  ASSERT_TRUE(grabUntil([&](const FrameContent& f) { return shows(f, settings); }, &g));

  struct Fault {
    const char* name;
    const char* start;
    // Ends the fault once the checks are done; nullptr: it ends by itself
    // (the stream fails and is rebuilt, so new frames may come meanwhile).
    const char* end;
    bool frameAfterAFailure;  // a frame filled before the fault may still come late
  };
  const Fault faults[] = {
      {"unplug", "unplug", "replug", false},
      {"format change", "format", nullptr, true},
      {"stall", "stall 60000", "stall 0", true},
  };
  for (const Fault& fault : faults) {
    SCOPED_TRACE(fault.name);
    const long last = DeviceControl::sequenceIn(device().send(fault.start));
    ASSERT_GE(last, 0);
    // Frames filled before the fault may still arrive, each once; then none
    // until the device gives frames again. Every frame delivered is newer
    // than the one before it: a stale frame is never a success.
    int failed = 0;
    uint32_t previous = g.content.sequence;
    for (int i = 0; i < kGrabTries && failed < 5; ++i) {
      int32_t result = 0;
      const std::vector<uint8_t> frame = grabFrame(&result);
      if (result != 0) {
        EXPECT_EQ(result, 4);
        EXPECT_EQ(frame, std::vector<uint8_t>(frame.size(), 0xA5)) << "a failed grab wrote";
        ++failed;
        continue;
      }
      FrameContent c;
      ASSERT_TRUE(readGrab(frame, c)) << "grab " << i;
      EXPECT_GT(c.sequence, previous) << "a frame delivered twice, or an older one after a newer";
      if (fault.end) {
        EXPECT_LE(long(c.sequence), last) << "a frame the device never filled";
      }
      if (!fault.frameAfterAFailure) {
        EXPECT_EQ(failed, 0) << "a frame from an unplugged device";
      }
      previous = c.sequence;
    }
    EXPECT_GE(failed, 1);
    if (fault.end) {
      ASSERT_EQ(device().send(fault.end).rfind("ok", 0), 0u);
    }
    Grab back;
    EXPECT_TRUE(grabUntil([&](const FrameContent& f) { return shows(f, settings); }, &back))
        << "last frame: " << describe(back.content) << "; device " << device().send("state");
    g = back;
  }
}

}  // namespace
