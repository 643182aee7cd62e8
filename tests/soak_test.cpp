// A long run of the real window on the simulated scene: unpaced preview
// cycles with every 7th grab failing, and between them the operator's four
// commands clicked for real, over and over. Nothing may show an error box,
// every saved picture must be whole and hold the frame it was saved from,
// and the process's memory must stay flat (under LeakSanitizer in the
// sanitizer build, the end of the run also finds no leak).
//
// FREEZE_SOAK_CYCLES sets the number of grabs (default 100000).
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>
#include <QWidget>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Tfreeze.h"
#include "cepci32/Testing.h"
#include "support/Files.h"
#include "support/MessageLog.h"
#include "support/StationWindow.h"
#include "support/TempDir.h"
#include "support/TestApplication.h"

using namespace test_support;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// The application with unattended message boxes, the card unpaced (every
// grab call is a cycle) and failing every 7th grab: set before the
// application and the card start.
class Environment : public UnattendedApplicationEnvironment {
 public:
  void SetUp() override {
    setenv("CEPCI32_PACING", "off", 1);
    setenv("CEPCI32_FAIL", "grab=7", 1);
    UnattendedApplicationEnvironment::SetUp();
  }
};
::testing::Environment* const kEnvironment = ::testing::AddGlobalTestEnvironment(new Environment);

uint64_t CyclesWanted() {
  const char* text = std::getenv("FREEZE_SOAK_CYCLES");
  return text && *text ? std::strtoull(text, nullptr, 10) : 100000;
}

// Peak and current resident memory of this process, in kB.
struct Memory {
  long peakKb = 0, residentKb = 0;
};
Memory ReadMemory() {
  Memory m;
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) m.peakKb = std::atol(line.c_str() + 6);
    if (line.rfind("VmRSS:", 0) == 0) m.residentKb = std::atol(line.c_str() + 6);
  }
  return m;
}

class Soak : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(drive_.path() / "temp");
    setenv("FREEZE_DRIVE_D", drive_.str().c_str(), 1);
    boxes_ = std::make_unique<MessageLogCursor>(MessageLogPath());
    ASSERT_NO_FATAL_FAILURE(OpenStationWindow(form_));
    form_->Ceyes1->OnReceiveImage = TNotifyEvent([this](TObject*) { ++received_; });
  }
  void TearDown() override {
    delete form_;
    unsetenv("FREEZE_DRIVE_D");
  }

  void Click(TButton* button) { ClickButton(button); }

  // Serves cycles until the card has seen `grabs` grab calls. A preview that
  // stops moving for 30 s fails the run instead of hanging it.
  bool RunUntil(uint64_t grabs) {
    uint64_t last = cepci32::currentFrameNumber();
    auto lastMove = Clock::now();
    while (cepci32::currentFrameNumber() < grabs) {
      Application->ProcessMessages();
      const uint64_t now = cepci32::currentFrameNumber();
      if (now != last) {
        last = now;
        lastMove = Clock::now();
      } else if (Clock::now() - lastMove > std::chrono::seconds(30)) {
        return false;
      }
    }
    return true;
  }

  // The boxes since the last look; each must be one the command is meant to show.
  void ExpectBoxes(const char* command, size_t count) {
    const auto boxes = boxes_->Next();
    ASSERT_EQ(boxes.size(), count) << command;
    for (const auto& box : boxes) {
      EXPECT_NE(box.icon, "stop") << command << ": " << box.text;
    }
  }

  // Saves and checks the file holds exactly the frame buffer.
  void SaveAndCheck() {
    Click(form_->saveIMG);
    ExpectBoxes("儲存影像", 0);
    const auto bytes = ReadFile(drive_.path() / "temp" / "bu.bmp");
    ASSERT_EQ(bytes.size(), 921654u);
    // Live, the frame buffer may have moved on by the time the file is read.
    if (!form_->Ceyes1->Preview()) {
      ASSERT_EQ(std::memcmp(bytes.data() + 54, form_->Ceyes1->ImageBits, 921600), 0);
    }
    ++saves_;
  }

  // One round of the operator's commands, chosen by `round`.
  void Operate(int round) {
    switch (round % 3) {
      case 0:
        Click(form_->freeze);  // 計數spacers
        ExpectBoxes("計數spacers", 1);
        PumpFor(5);  // frozen: cycles are handed over and return at once
        SaveAndCheck();
        Click(form_->preview);  // 重新擷取
        break;
      case 1:
        Click(form_->Button1);  // 十字定位
        ExpectBoxes("十字定位", 1);
        PumpFor(5);
        SaveAndCheck();
        Click(form_->preview);
        break;
      default:
        SaveAndCheck();  // live
        break;
    }
    ++rounds_;
  }

  Tfreeze* form_ = nullptr;
  std::unique_ptr<MessageLogCursor> boxes_;
  TempDir drive_;
  uint64_t received_ = 0;
  int rounds_ = 0;
  int saves_ = 0;
};

TEST_F(Soak, LiveWindowWithFailingGrabsAndCommandsStaysFlat) {
  const uint64_t cycles = CyclesWanted();
  const uint64_t every = 500;  // grabs between two rounds of commands
  const uint64_t warmUp = std::min<uint64_t>(cycles / 10, 2000);
  const auto start = Clock::now();

  // Warm-up: the first frames, one round of every command, and the caches
  // (fonts, the painting's buffers) they fill once.
  for (int round = 0; round < 3; ++round) Operate(round);
  ASSERT_TRUE(RunUntil(warmUp));
  const Memory before = ReadMemory();
  const uint64_t receivedBefore = received_;

  int round = 0;
  for (uint64_t next = warmUp + every; next <= cycles; next += every) {
    ASSERT_TRUE(RunUntil(next)) << "preview stopped at grab " << cepci32::currentFrameNumber();
    ASSERT_NO_FATAL_FAILURE(Operate(round++));
    if (HasFailure()) return;
  }
  ASSERT_TRUE(RunUntil(cycles));
  const Memory after = ReadMemory();
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();

  // Every 7th grab fails and fires nothing: about 6 of 7 grabs arrive.
  const uint64_t grabs = cepci32::currentFrameNumber() - warmUp;
  const uint64_t received = received_ - receivedBefore;
  std::printf("soak: %llu grab calls in %.1f s (%.0f a second), %llu frames received, %d command rounds, %d saves\n",
              static_cast<unsigned long long>(cepci32::currentFrameNumber()), seconds,
              double(cepci32::currentFrameNumber()) / seconds, static_cast<unsigned long long>(received_), rounds_,
              saves_);
  std::printf("soak: peak resident %ld kB after warm-up, %ld kB at the end (resident %ld -> %ld kB)\n", before.peakKb,
              after.peakKb, before.residentKb, after.residentKb);
  EXPECT_GT(received, grabs * 5 / 7);
  EXPECT_LT(received, grabs);
  // Generous: a frame is about 1 MB, so one leaked copy per save over the
  // full run (some 130 saves) would pass this twice over; shorter runs
  // rely on LeakSanitizer for that.
  EXPECT_LT(after.peakKb - before.peakKb, 64 * 1024) << "memory grew over the run";
  ExpectBoxes("the run", 0);
}

}  // namespace
