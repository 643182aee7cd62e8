// Settings from the environment: injected faults, settings the card cannot
// use, frame pacing and the call trace.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "card_support.h"
#include "cepci32/Testing.h"

using namespace cardtest;

namespace {

// An injected fault prints nothing, unlike an unusable setting, which must explain itself in one
// line on stderr.
TEST(CardEnvironment, InjectedInitFaultFailsSilently) {
  setCardEnvironment({{"CEPCI32_FAIL", "init"}});
  // Starts as success, so the check below fails if ceInit never sets it.
  int32_t result = 0;
  EXPECT_EQ(captureStderr([&] { result = ceInit(); }), "");
  EXPECT_NE(result, 0);
  std::vector<uint8_t> frame(640 * 480 * 3);
  EXPECT_NE(ceGrabImage(frame.data()), 0) << "a card that failed to open delivers nothing";
  ceExit();
}

TEST(CardEnvironment, InjectedSizeAndFormatFaultsRefuseOnlyThatValue) {
  CardSession card({{"CEPCI32_FAIL", "size=320x240,format=9"}});
  ASSERT_EQ(card.initResult(), 0);
  EXPECT_NE(ceSetCaptureSize(320, 240), 0);
  uint16_t w = 0, h = 0;
  ceGetCaptureSize(&w, &h);
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 480);
  // One row more than the refused size: the fault must match both sides, not the width alone.
  EXPECT_EQ(ceSetCaptureSize(320, 241), 0);
  EXPECT_NE(ceSetImageFormat(9), 0);
  EXPECT_EQ(ceGetImageFormat(), 4);
  EXPECT_EQ(ceSetImageFormat(2), 0);
}

TEST(CardEnvironment, InjectedGrabFaults) {
  struct Case {
    const char* fault;
    std::vector<bool> succeeds;  // the first grabs in order
  };
  // "grab" fails every grab and "grab=N" every Nth: with 3, grabs 3 and 6 fail and the ones
  // between succeed.
  const Case cases[] = {
      {"grab", {false, false, false, false}},
      {"grab=3", {true, true, false, true, true, false, true}},
      {"grab=1", {false, false}},
  };
  for (const Case& c : cases) {
    // A new session for each case, so the grab count starts again at one.
    CardSession card({{"CEPCI32_FAIL", c.fault}});
    ASSERT_EQ(card.initResult(), 0) << c.fault;
    for (size_t i = 0; i < c.succeeds.size(); ++i) {
      std::vector<uint8_t> frame(640 * 480 * 3, 0xA5);
      const bool ok = ceGrabImage(frame.data()) == 0;
      EXPECT_EQ(ok, c.succeeds[i]) << c.fault << " grab " << i + 1;
      if (!ok) {
        EXPECT_EQ(frame, std::vector<uint8_t>(frame.size(), 0xA5)) << "a failed grab writes nothing";
      }
    }
  }
}

TEST(CardEnvironment, UnusableSettingFailsInitWithOneLineSayingWhy) {
  struct Case {
    const char* variable;
    const char* value;
  };
  // Several values miss by little: 4294967296 is one more than 32 bits hold, "12 " has a trailing
  // space, "Scene" differs from "scene" in case only, and 70000 does not fit a 16-bit width. In
  // "init,bogus" a valid first item does not excuse the second.
  const Case cases[] = {
      {"CEPCI32_SOURCE", "camera"},  {"CEPCI32_SOURCE", "file:"},      {"CEPCI32_SOURCE", "Scene"},
      {"CEPCI32_SEED", "abc"},       {"CEPCI32_SEED", "-1"},           {"CEPCI32_SEED", "4294967296"},
      {"CEPCI32_SEED", "12 "},       {"CEPCI32_PACING", "fast"},       {"CEPCI32_FAIL", "explode"},
      {"CEPCI32_FAIL", "grab=0"},    {"CEPCI32_FAIL", "grab=x"},       {"CEPCI32_FAIL", "size=320"},
      {"CEPCI32_FAIL", "size=320x"}, {"CEPCI32_FAIL", "size=70000x1"}, {"CEPCI32_FAIL", "format=four"},
      {"CEPCI32_FAIL", "init,bogus"}, {"CEPCI32_TRACE", "/nonexistent-dir/trace.txt"},
  };
  for (const Case& c : cases) {
    setCardEnvironment({{c.variable, c.value}});
    int32_t result = 0;
    const std::string err = captureStderr([&] { result = ceInit(); });
    EXPECT_NE(result, 0) << c.variable << "=" << c.value;
    // rfind with position 0 matches only at the start, so the line must begin with the prefix. It
    // must also name the variable at fault.
    EXPECT_EQ(err.rfind("CEPCI32: ", 0), 0u) << c.variable << "=" << c.value << ": " << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find(c.variable), std::string::npos) << err;
    ceExit();
  }
}

TEST(CardEnvironment, UsableSettingsOpenTheCardQuietly) {
  // The accepted edges: the largest and smallest seed, a negative format code, and a fault list
  // ending in a comma. The injected faults concern later calls, so ceInit itself still succeeds.
  const std::map<std::string, std::string> cases[] = {
      {{"CEPCI32_SOURCE", "scene"}, {"CEPCI32_SEED", "4294967295"}},
      {{"CEPCI32_SEED", "0"}, {"CEPCI32_PACING", "on"}},
      {{"CEPCI32_FAIL", "size=1x1,format=-3,grab=2,"}},
  };
  for (const auto& vars : cases) {
    int32_t result = -1;
    setCardEnvironment(vars);
    EXPECT_EQ(captureStderr([&] { result = ceInit(); }), "");
    EXPECT_EQ(result, 0);
    ceExit();
  }
}

// Opens the card inside the timed span, appends a frame number per grab, and leaves the card open
// for the caller to go on with or close. It uses EXPECT because gtest's ASSERT macros cannot
// return from a function that has a result.
double secondsFor(int grabs, std::vector<uint64_t>& frameNumbers) {
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(ceInit(), 0);
  for (int i = 0; i < grabs; ++i) {
    int32_t result = -1;
    grabFrame(&result);
    EXPECT_EQ(result, 0);
    frameNumbers.push_back(cepci32::currentFrameNumber());
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return seconds;
}

TEST(CardEnvironment, PacedGrabsTakeTheNewestFrameOrWaitForTheNextTick) {
  using Clock = std::chrono::steady_clock;
  constexpr double kNtscPeriod = 1001.0 / 30000.0;
  setCardEnvironment({{"CEPCI32_PACING", "on"}});
  // The first frame arrives as the card starts: the first grab takes it, or
  // a newer one, without waiting for a tick.
  ASSERT_EQ(ceInit(), 0);
  // Taken after ceInit and before the grab: a frame that arrived no later than this was already
  // there when the grab began.
  const auto firstCall = Clock::now();
  grabFrame();
  EXPECT_LE(cepci32::lastFrameArrival(), firstCall) << "the first grab waited for a frame";
  EXPECT_GE(cepci32::currentFrameNumber(), 1u);

  // Then each grab waits for a tick after the frame it had: six frames, one
  // at ceInit and five a period apart.
  std::vector<uint64_t> ntsc;
  // Five periods are about 0.167 s. Only a lower bound is checked, since a loaded machine can make
  // the run longer but never shorter.
  EXPECT_GE(secondsFor(6, ntsc), 5 * kNtscPeriod);
  // Numbers must rise, but not by exactly one: a delayed grab may skip a frame.
  for (size_t i = 1; i < ntsc.size(); ++i) EXPECT_GT(ntsc[i], ntsc[i - 1]);

  // A late grab skips the ticks it missed and takes the newest frame at once
  // (called half-way between two ticks, so the newest is plain).
  std::this_thread::sleep_until(cepci32::lastFrameArrival() +
                                std::chrono::duration_cast<Clock::duration>(
                                    std::chrono::duration<double>(3.5 * kNtscPeriod)));
  const auto lateCall = Clock::now();
  grabFrame();
  EXPECT_LE(cepci32::lastFrameArrival(), lateCall);
  // At 3.5 periods after the last frame, ticks 1, 2 and 3 have passed, so the number is at least 3
  // higher. Oversleeping only raises it.
  EXPECT_GE(cepci32::currentFrameNumber(), ntsc.back() + 3);

  std::vector<uint64_t> pal;
  const auto start = Clock::now();
  ASSERT_EQ(ceInit(), 0);
  ceSetVideoStandard(0);
  for (int i = 0; i < 4; ++i) grabFrame();
  // The first of the four frames may be there at once, so only three PAL periods, 0.12 s, are
  // certain.
  EXPECT_GE(std::chrono::duration<double>(Clock::now() - start).count(), 3 / 25.0);
  ceExit();

  setCardEnvironment({{"CEPCI32_PACING", "off"}});
  std::vector<uint64_t> unpaced;
  // Only the numbers matter here, not the time. They begin at 1 because the card was closed and is
  // opened again.
  secondsFor(3, unpaced);
  EXPECT_EQ(unpaced, (std::vector<uint64_t>{1, 2, 3})) << "unpaced frame number = grab count";
  ceExit();
}

TEST(CardEnvironment, TraceHasOneLinePerCall) {
  const std::string path = temporaryPath("trace.txt");
  std::remove(path.c_str());
  // The format fault puts a failing call in the trace, which must show its result, 2, and the code
  // asked for.
  setCardEnvironment({{"CEPCI32_TRACE", path}, {"CEPCI32_FAIL", "format=9"}});
  ASSERT_EQ(ceInit(), 0);
  ceSetVideoStandard(1);
  // The trace shows arguments as passed, so -1 appears as -1 and not as the value kept.
  ceSetBCHS(-1, -1, -1, 50);
  int32_t v[4];
  ceGetBCHS(&v[0], &v[1], &v[2], &v[3]);
  ceSetHorizontalFilter(-1);
  ceSetCaptureSize(320, 240);
  ceSetImageFormat(9);
  ceGetImageFormat();
  uint16_t w, h;
  ceGetCaptureSize(&w, &h);
  ceSetVideoFraming(-1, 3);
  CeRect r;
  ceGetVideoRect(&r);
  // This one line adds three to the trace: grabFrame asks for the size and format in force before
  // it grabs.
  grabFrame();
  ceGetImageFlip();
  ceExit();
  // A getter that fills pointers shows its result first and then the values, so the rectangle 0 0
  // 640 480 follows a 0. ceGetImageFormat returns its value directly and shows only that.
  const std::vector<std::string> expected = {
      "ceInit -> 0",
      "ceSetVideoStandard 1 -> 0",
      "ceSetBCHS -1 -1 -1 50 -> 0",
      "ceGetBCHS -> 0 50 50 50 50",
      "ceSetHorizontalFilter -1 -> 0",
      "ceSetCaptureSize 320 240 -> 0",
      "ceSetImageFormat 9 -> 2",
      "ceGetImageFormat -> 4",
      "ceGetCaptureSize -> 0 320 240",
      "ceSetVideoFraming -1 3 -> 0",
      "ceGetVideoRect -> 0 0 0 640 480",
      "ceGetCaptureSize -> 0 320 240",
      "ceGetImageFormat -> 4",
      "ceGrabImage -> 0",
      "ceGetImageFlip -> 1",
      "ceExit -> 0",
  };
  // Read after ceExit, so that the closing call's own line is included.
  EXPECT_EQ(readLines(path), expected);
  std::remove(path.c_str());
}

}  // namespace
