// The station and freeze-measure watch on the emulated GigE Vision camera
// (genicam_emulator.h), through the real protocol: the window live at the
// camera's pace, its save and both measurements on the camera's frame; the
// real program through the camera's faults (it vanishes and comes back, it
// loses packets, it has another name, another program holds it); watch
// keeping the camera's pace and counting what loss took.
#include <arv.h>
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>
#include <QWidget>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "CrossLocate.h"
#include "SpacerCount.h"
#include "Tfreeze.h"
#include "cepci32/Testing.h"
#include "cross_picture.h"
#include "genicam_emulator.h"
#include "genicam_network.h"
#include "support/Files.h"
#include "support/MessageLog.h"
#include "support/Program.h"
#include "support/StationWindow.h"
#include "support/TempDir.h"
#include "support/TestApplication.h"

using namespace test_support;
using genicamtest::Emulator;
namespace fs = std::filesystem;

FREEZE_GENICAM_PRIVATE_NETWORK();
FREEZE_UNATTENDED_TEST_APPLICATION();

namespace {

const std::string kProgram = std::string(FREEZE_BINARY_DIR) + "/inspect/freeze";
const std::string kTool = std::string(FREEZE_BINARY_DIR) + "/tools/freeze-measure";
constexpr int kProgramBoundMs = 60000;

long CountStartingWith(const std::vector<std::string>& lines, const std::string& prefix) {
  return std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
}

// The camera's counts since ceInit, as the card's trace last gave them
// ("cameraStatistics -> 0 WHOLE INCOMPLETE MISSING RESENT REQUESTS");
// `traced` false when the trace has no such line.
struct CameraCounts {
  bool traced = false;
  unsigned long long whole = 0, incomplete = 0, missing = 0, resent = 0, requests = 0;
};

CameraCounts LastCameraCounts(const std::vector<std::string>& lines) {
  CameraCounts c;
  const auto last = std::find_if(lines.rbegin(), lines.rend(),
                                 [](const std::string& l) { return l.rfind("cameraStatistics", 0) == 0; });
  if (last != lines.rend())
    c.traced = std::sscanf(last->c_str(), "cameraStatistics -> 0 %llu %llu %llu %llu %llu", &c.whole, &c.incomplete,
                           &c.missing, &c.resent, &c.requests) == 5;
  return c;
}

// The emulator's frames are a diagonal ramp: each pixel of a whole frame is
// the one below and to the left of it (rows of `bits` bottom row first, 24
// bits a pixel, 640 wide).
bool isDiagonalRamp(const uint8_t* bits) {
  for (int row = 1; row < 480; ++row)  // `row` counted from the bottom
    for (int x = 0; x + 1 < 640; ++x)
      if (std::memcmp(bits + (size_t(row) * 640 + x + 1) * 3, bits + (size_t(row - 1) * 640 + x) * 3, 3) != 0)
        return false;
  return true;
}

// ---- the window, in process ------------------------------------------------

class StationOnCamera : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(camera_.start());
    ASSERT_TRUE(camera_.setFeature("PixelFormat", "RGB8"));
    setenv("CEPCI32_SOURCE", ("genicam:" + camera_.name()).c_str(), 1);
    fs::create_directories(drive_.path() / "temp");
    setenv("FREEZE_DRIVE_D", drive_.str().c_str(), 1);
    boxes_ = std::make_unique<MessageLogCursor>(MessageLogPath());
    boxes_->Next();
  }
  void TearDown() override {
    delete form_;
    unsetenv("CEPCI32_SOURCE");
    unsetenv("FREEZE_DRIVE_D");
  }
  Emulator camera_{"Station"};
  TempDir drive_;
  Tfreeze* form_ = nullptr;
  std::unique_ptr<MessageLogCursor> boxes_;
};

TEST_F(StationOnCamera, LiveAtTheCamerasPaceSavesAndMeasuresItsFrame) {
  ASSERT_NO_FATAL_FAILURE(OpenStationWindow(form_));
  ASSERT_TRUE(WaitUntilLive(form_));
  TCeyes* eyes = form_->Ceyes1;

  // Live: new frames all the time (the emulator sends 29.97 a second; a
  // busy machine slows the emulator, so only a floor well below that is
  // asked for), each a different picture. Before, the station's start-up
  // settings, each new capture size a new region.
  PumpFor(1000);
  const uint64_t firstNumber = cepci32::currentFrameNumber();
  const std::vector<uint8_t> earlier(eyes->ImageBits, eyes->ImageBits + kFrameBytes);
  PumpFor(2000);
  EXPECT_GE(cepci32::currentFrameNumber() - firstNumber, 30u);
  EXPECT_NE(std::memcmp(earlier.data(), eyes->ImageBits, kFrameBytes), 0) << "the picture did not move";

  // 儲存影像 on the frame now in the window: that frame, whole, in bu.bmp.
  eyes->StopPreview();
  ASSERT_TRUE(isDiagonalRamp(eyes->ImageBits)) << "the window holds an incomplete or scaled frame";
  ClickButton(form_->saveIMG);
  EXPECT_TRUE(boxes_->Next().empty());
  const auto saved = ReadFile(drive_.path() / "temp" / "bu.bmp");
  ASSERT_EQ(saved.size(), 921654u);
  EXPECT_EQ(std::memcmp(saved.data() + 54, eyes->ImageBits, kFrameBytes), 0);

  // 計數spacers and 十字定位 on it: each box says what the measurement
  // itself finds on that frame (each marks what it read, so each gets a copy).
  std::vector<uint8_t> counted(eyes->ImageBits, eyes->ImageBits + kFrameBytes);
  CrossPicture located;
  std::memcpy(located.bits(), eyes->ImageBits, kFrameBytes);
  const std::string count = std::to_string(CountSpacers(counted.data()));
  const std::string cross = LocateCross(located).message;
  ClickButton(form_->freeze);
  ClickButton(form_->Button1);
  const auto boxes = boxes_->Next();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text, count);
  EXPECT_EQ(boxes[1].text, cross);

  // 重新擷取: live again.
  const uint64_t frozenAt = cepci32::currentFrameNumber();
  ClickButton(form_->preview);
  EXPECT_TRUE(PumpUntil([&] { return cepci32::currentFrameNumber() > frozenAt; }));
}

// ---- the real program through the camera's faults --------------------------

std::unique_ptr<Program> StartProgram(const std::map<std::string, std::string>& env, const std::string& stderrFile) {
  return StartWithStandardError(kProgram, env, stderrFile);
}

// Closes the program as a session manager would: it ends by itself with 0,
// showed no box, and released the card once, last.
void ExpectCleanCloseOnSigterm(Program& program, const std::string& trace, const std::string& log) {
  program.Signal(SIGTERM);
  const ProgramRun run = program.Wait(kProgramBoundMs);
  EXPECT_TRUE(run.exited);
  EXPECT_EQ(run.exitStatus, 0);
  const auto boxes = ReadMessageLog(log);
  EXPECT_TRUE(boxes.empty()) << boxes[0].text;
  const auto lines = ReadLines(trace);
  ASSERT_FALSE(lines.empty());
  const auto last = std::find_if(lines.rbegin(), lines.rend(),
                                 [](const std::string& l) { return l.rfind("cameraStatistics", 0) != 0; });
  EXPECT_EQ(last->rfind("ceExit", 0), 0u) << *last;
  EXPECT_EQ(CountStartingWith(lines, "ceExit"), 1);
}

class ProgramOnCamera : public ::testing::Test {
 protected:
  std::unique_ptr<Program> Start(const std::string& source) {
    return StartProgram({{"CEPCI32_SOURCE", source},
                         {"CEPCI32_TRACE", trace_},
                         {"FREEZE_MESSAGE_LOG", log_},
                         {"QT_QPA_PLATFORM", "offscreen"}},
                        err_);
  }
  long Count(const char* prefix) const { return CountStartingWith(ReadLines(trace_), prefix); }
  Emulator camera_{"Matrix"};
  TempDir dir_;
  const std::string trace_ = dir_.str() + "/card.trace";
  const std::string log_ = dir_.str() + "/boxes.log";
  const std::string err_ = dir_.str() + "/stderr.txt";
};

// The camera loses its power and comes back: the preview keeps cycling on
// failed grabs without a box, the picture comes back, the program closes.
TEST_F(ProgramOnCamera, CameraThatVanishesAndReturnsKeepsTheWindowRunning) {
  ASSERT_TRUE(camera_.start());
  auto program = Start("genicam:" + camera_.name());
  ASSERT_TRUE(WaitUntil([&] { return Count("ceGrabImage -> 0") >= 10; }, kProgramBoundMs))
      << "the station never went live on the camera";
  camera_.stop();
  const long failedBefore = Count("ceGrabImage -> 4");
  EXPECT_TRUE(WaitUntil([&] { return Count("ceGrabImage -> 4") >= failedBefore + 5; }, kProgramBoundMs))
      << "the preview stopped cycling without the camera";
  ASSERT_TRUE(camera_.start());
  const long liveBefore = Count("ceGrabImage -> 0");
  EXPECT_TRUE(WaitUntil([&] { return Count("ceGrabImage -> 0") >= liveBefore + 10; }, kProgramBoundMs))
      << "the live picture did not come back";
  ExpectCleanCloseOnSigterm(*program, trace_, log_);
}

// Packets lost on the way (and not resent by this emulator): the window
// shows whole frames only and goes on, the trace counts what was lost.
TEST_F(ProgramOnCamera, PacketLossKeepsTheWindowRunningOnWholeFrames) {
  ASSERT_TRUE(camera_.start(2));
  auto program = Start("genicam:" + camera_.name());
  ASSERT_TRUE(WaitUntil([&] { return Count("ceGrabImage -> 0") >= 20; }, kProgramBoundMs));
  ExpectCleanCloseOnSigterm(*program, trace_, log_);
  const CameraCounts counts = LastCameraCounts(ReadLines(trace_));
  ASSERT_TRUE(counts.traced) << "no camera counts in the trace";
  EXPECT_GT(counts.incomplete, 0u) << "no incomplete frame counted";
  EXPECT_GT(counts.missing, 0u) << "no missing packet counted";
}

// A camera the card cannot use: one line on standard error naming the
// source and why, the start-up box, and the program ends with 0.
TEST_F(ProgramOnCamera, UnusableCameraShowsTheStartupBoxAndEnds) {
  ASSERT_TRUE(camera_.start());
  struct Case {
    std::string source;
    bool held;
    std::string why;
  };
  const std::vector<Case> cases = {{"genicam:Aravis-Fake-Elsewhere", false, "no camera answers to that name"},
                                   {"genicam:" + camera_.name(), true, "another program controls the camera"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    // Held as the peer viewer holds it: opened through libaravis, which
    // takes its control and keeps it with heartbeats until it lets go.
    ArvCamera* holder = nullptr;
    if (c.held) {
      holder = arv_camera_new(camera_.name().c_str(), nullptr);
      ASSERT_NE(holder, nullptr);
      ASSERT_TRUE(camera_.controlled()) << "the holder did not take control";
    }
    auto program = Start(c.source);
    const ProgramRun run = program->Wait(kProgramBoundMs);
    EXPECT_TRUE(run.exited);
    EXPECT_EQ(run.exitStatus, 0);
    const auto errLines = ReadLines(err_);
    ASSERT_EQ(CountStartingWith(errLines, "CEPCI32: "), 1);
    const auto line = *std::find_if(errLines.begin(), errLines.end(),
                                    [](const std::string& l) { return l.rfind("CEPCI32: ", 0) == 0; });
    EXPECT_NE(line.find("CEPCI32_SOURCE"), std::string::npos) << line;
    EXPECT_NE(line.find(c.why), std::string::npos) << line;
    const auto boxes = ReadMessageLog(log_);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].icon, "stop");
    EXPECT_EQ(boxes[0].text, "Fail to initialize Ceyes..");
    std::remove(log_.c_str());
    if (holder) g_object_unref(holder);
  }
}

// ---- freeze-measure watch --------------------------------------------------

// A watch run's summary and the card's camera counts at its last grab.
struct WatchRun {
  long frames = -1, failed = -1, missed = -1;
  CameraCounts camera;
};

// Whole seconds: std::to_string of a double would write this process's
// decimal separator, which the tool's --seconds does not take.
WatchRun RunWatch(const Emulator& camera, int seconds) {
  TempDir dir;
  const std::string trace = dir.str() + "/card.trace";
  const ProgramRun run =
      RunProgram(kTool, {"--seconds", std::to_string(seconds), "watch", "all"},
                 {{"CEPCI32_SOURCE", "genicam:" + camera.name()}, {"CEPCI32_TRACE", trace}},
                 seconds * 1000 + kProgramBoundMs);
  WatchRun w;
  const size_t at = run.out.find("summary: frames ");
  if (run.exited && at != std::string::npos)
    std::sscanf(run.out.c_str() + at, "summary: frames %ld failed %ld missed %ld", &w.frames, &w.failed, &w.missed);
  w.camera = LastCameraCounts(ReadLines(trace));
  return w;
}

// Watch takes the newest frame at each grab, as a card does; a frame the
// camera sent while the measurement of the one before still ran is dropped
// by the card and counted missed. How many that is depends on how fast this
// machine measures, so the run is checked by its accounting, which holds at
// any speed: each frame the camera sent is measured once or counted missed
// once. The camera's count is read right after the last grab; the frames
// then still on their way through the card's pipeline (a few buffers), and
// any sent before the first grab, are in it and in neither of watch's.
void ExpectEveryFrameMeasuredOrMissedOnce(const WatchRun& run) {
  constexpr long kUncountedAtTheEnds = 10;
  const long sent = long(run.camera.whole + run.camera.incomplete);
  const long accounted = run.frames + run.missed;
  EXPECT_LE(accounted, sent) << "a frame measured or missed twice: " << run.frames << " measured, " << run.missed
                             << " missed, of " << sent << " sent";
  EXPECT_GE(accounted, sent - kUncountedAtTheEnds)
      << "frames lost from the count: " << run.frames << " measured, " << run.missed << " missed, of " << sent
      << " sent";
}

TEST(WatchOnCamera, MeasuresOrCountsMissedEveryFrameAndCountsWhatLossTook) {
  Emulator camera("Watch");
  // Without loss: every frame comes whole, and each is measured or, where
  // the measurement fell behind the camera, missed.
  ASSERT_TRUE(camera.start());
  ASSERT_TRUE(camera.setFeature("PixelFormat", "RGB8"));
  const WatchRun clean = RunWatch(camera, 10);
  ASSERT_GT(clean.frames, 0) << "watch gave no summary or measured nothing";
  ASSERT_TRUE(clean.camera.traced) << "no camera counts in the trace";
  EXPECT_EQ(clean.camera.incomplete, 0u);
  EXPECT_EQ(clean.camera.missing, 0u);
  ExpectEveryFrameMeasuredOrMissedOnce(clean);

  // Under loss (RGB8's 660 packets a frame, 2 in a thousand lost, so about
  // three frames in four incomplete): the incomplete frames are missed. (The
  // accounting is not asked for here: the incomplete frames after the last
  // whole one are in the camera's count and in neither of watch's, and a
  // frame that found no free buffer of the stream is in neither of the
  // camera's.)
  ASSERT_TRUE(camera.start(2));
  ASSERT_TRUE(camera.setFeature("PixelFormat", "RGB8"));
  const WatchRun lossy = RunWatch(camera, 10);
  EXPECT_GT(lossy.frames, 0);
  EXPECT_GT(lossy.missed, lossy.frames);
  EXPECT_GT(lossy.camera.incomplete, 0u);
}

}  // namespace
