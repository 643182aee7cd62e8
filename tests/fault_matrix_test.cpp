// Faults the station meets in the field, each through the real program or
// the real window: a picture source that is missing, damaged, never
// delivers or stops; a saved picture that cannot be replaced; termination
// arriving while a preview cycle is handed over. Each fault must show the
// message it is meant to show (or none), keep what was saved before, and
// leave the station running or let it end cleanly.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>
#include <QWidget>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "FakeDeviceControl.h"
#include "SpacerCount.h"
#include "Tfreeze.h"
#include "CrossLocate.h"
#include "cross_picture.h"
#include "cepci32/Testing.h"
#include "support/Files.h"
#include "support/MessageLog.h"
#include "support/Program.h"
#include "support/StationWindow.h"
#include "support/TempDir.h"
#include "support/TestApplication.h"

using namespace test_support;
namespace fs = std::filesystem;

namespace {

const std::string kProgram = std::string(FREEZE_BINARY_DIR) + "/inspect/freeze";
constexpr int kProgramBoundMs = 60000;

// ---- helpers -------------------------------------------------------------

long CountStartingWith(const std::vector<std::string>& lines, const std::string& prefix) {
  return std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
}

long CountGrabs(const std::string& trace) { return CountStartingWith(ReadLines(trace), "ceGrabImage"); }

std::unique_ptr<Program> StartProgram(const std::map<std::string, std::string>& env, const std::string& stderrFile) {
  return StartWithStandardError(kProgram, env, stderrFile);
}

// The message boxes of this whole test program go to one log, answered at
// once; each test reads only the boxes logged since it began.
FREEZE_UNATTENDED_TEST_APPLICATION();

// Closes the program as a session manager would and checks that it ended by
// itself with 0, showed no box, and released the card once, last.
void ExpectCleanCloseOnSigterm(Program& program, const std::string& trace, const std::string& log) {
  program.Signal(SIGTERM);
  const ProgramRun run = program.Wait(kProgramBoundMs);
  EXPECT_TRUE(run.exited);
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_TRUE(ReadMessageLog(log).empty());
  const auto lines = ReadLines(trace);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back().rfind("ceExit", 0), 0u) << lines.back();
  EXPECT_EQ(CountStartingWith(lines, "ceExit"), 1);
}

// ---- start-up: the picture file source -----------------------------------

struct BadPictureFile {
  const char* name;
  // Writes the file the source names (or nothing, for a missing one).
  void (*make)(const fs::path& path);
};

TEST(FaultMatrixStartup, UnusablePictureFileFailsTheCardOnceAndEndsCleanly) {
  const BadPictureFile cases[] = {
      {"missing", [](const fs::path&) {}},
      {"not a picture", [](const fs::path& p) { std::ofstream(p) << "this is no picture\n"; }},
      // Nobody writes to it: opening it to read would wait for good.
      {"a FIFO", [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }},
      // A BMP header that promises more pixel rows than the file holds.
      {"cut short",
       [](const fs::path& p) {
         std::vector<uint8_t> bmp(54 + 100, 0);
         bmp[0] = 'B', bmp[1] = 'M';
         bmp[10] = 54;                              // pixel data offset
         bmp[14] = 40;                              // info header size
         bmp[18] = 0x80, bmp[19] = 0x02;            // width 640
         bmp[22] = 0xE0, bmp[23] = 0x01;            // height 480
         bmp[26] = 1;                               // planes
         bmp[28] = 24;                              // bits a pixel
         std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bmp.data()), std::streamsize(bmp.size()));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const fs::path picture = dir.path() / "picture.bmp";
    c.make(picture);
    const std::string log = dir.str() + "/boxes.log";
    const std::string err = dir.str() + "/stderr.txt";
    auto program = StartProgram({{"CEPCI32_SOURCE", "file:" + picture.string()},
                                 {"FREEZE_MESSAGE_LOG", log},
                                 {"QT_QPA_PLATFORM", "offscreen"}},
                                err);
    const ProgramRun run = program->Wait(kProgramBoundMs);
    EXPECT_TRUE(run.exited);
    EXPECT_EQ(run.exitStatus, 0);
    const auto errLines = ReadLines(err);
    ASSERT_EQ(CountStartingWith(errLines, "CEPCI32: "), 1);
    const auto line = *std::find_if(errLines.begin(), errLines.end(),
                                    [](const std::string& l) { return l.rfind("CEPCI32: ", 0) == 0; });
    EXPECT_NE(line.find("CEPCI32_SOURCE"), std::string::npos) << line;
    const auto boxes = ReadMessageLog(log);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].icon, "stop");
    EXPECT_EQ(boxes[0].caption, "freeze");
    EXPECT_EQ(boxes[0].text, "Fail to initialize Ceyes..");
  }
}

// ---- termination while cycles are handed over ----------------------------

// Unpaced, the preview thread hands a cycle over as soon as the last one
// ends, so almost any moment falls inside one. Each run must end by itself
// with status 0, the card released once and nothing called on it after.
TEST(FaultMatrixTermination, SigtermAtRandomMomentsClosesCleanly) {
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> delayMs(0, 400);
  for (int attempt = 0; attempt < 6; ++attempt) {
    const int delay = delayMs(random);
    SCOPED_TRACE("SIGTERM " + std::to_string(delay) + " ms after the first grab");
    TempDir dir;
    const std::string log = dir.str() + "/boxes.log";
    const std::string trace = dir.str() + "/card.trace";
    auto program = StartProgram({{"CEPCI32_TRACE", trace},
                                 {"CEPCI32_PACING", "off"},
                                 {"FREEZE_MESSAGE_LOG", log},
                                 {"QT_QPA_PLATFORM", "offscreen"}},
                                dir.str() + "/stderr.txt");
    ASSERT_TRUE(WaitUntil([&] { return CountGrabs(trace) >= 1; }, kProgramBoundMs));
    std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    ExpectCleanCloseOnSigterm(*program, trace, log);
  }
}

// ---- a live source that stops --------------------------------------------

// A pipeline that ends after 30 frames: the station keeps asking for frames,
// shows no box and still closes cleanly.
TEST(FaultMatrixSource, StreamThatEndsLeavesTheWindowRunning) {
  TempDir dir;
  const std::string log = dir.str() + "/boxes.log";
  const std::string trace = dir.str() + "/card.trace";
  const std::string err = dir.str() + "/stderr.txt";
  auto program = StartProgram({{"CEPCI32_SOURCE", "gst:videotestsrc num-buffers=30"},
                               {"CEPCI32_TRACE", trace},
                               {"FREEZE_MESSAGE_LOG", log},
                               {"QT_QPA_PLATFORM", "offscreen"}},
                              err);
  // Past the stream's end: more grabs asked for than it has frames.
  const bool pastTheEnd = WaitUntil(
      [&] { return CountGrabs(trace) >= 90 || !ReadMessageLog(log).empty(); }, kProgramBoundMs);
  const auto boxes = ReadMessageLog(log);
  EXPECT_TRUE(pastTheEnd);
  EXPECT_TRUE(boxes.empty()) << boxes[0].text;
  ExpectCleanCloseOnSigterm(*program, trace, log);
}

// ---- a capture device that fails -----------------------------------------

// The real program on the emulated capture device (tests/v4l2-device): the
// device is unplugged and replugged, changes its format mid-stream and
// falls silent. Throughout, the preview keeps cycling through the window's
// thread (each failed grab is one handed-over cycle), no box appears, the
// live picture comes back after each fault, and the program closes cleanly.
TEST(FaultMatrixDevice, UnplugFormatChangeAndStallKeepTheWindowRunning) {
  TempDir dir;
  const std::string log = dir.str() + "/boxes.log";
  const std::string trace = dir.str() + "/card.trace";
  const std::string control = dir.str() + "/device.control";
  const std::string device = "/dev/video-freeze-matrix";
  auto program = StartProgram({{"LD_PRELOAD", FAKE_V4L2_LIBRARY},
                               {"ASAN_OPTIONS", "detect_leaks=0:verify_asan_link_order=0"},
                               {"FAKE_V4L2_DEVICE", device},
                               {"FAKE_V4L2_CONTROL", control},
                               {"CEPCI32_SOURCE", "device:" + device},
                               {"CEPCI32_TRACE", trace},
                               {"FREEZE_MESSAGE_LOG", log},
                               {"QT_QPA_PLATFORM", "offscreen"}},
                              dir.str() + "/stderr.txt");
  const auto count = [&](const char* line) { return CountStartingWith(ReadLines(trace), line); };
  ASSERT_TRUE(WaitUntil([&] { return count("ceGrabImage -> 0") >= 10; }, kProgramBoundMs))
      << "the station never went live on the device";
  const fake_v4l2::DeviceControl faults(control);
  struct Fault {
    const char* start;
    const char* end;  // nullptr: the fault ends by itself
  };
  for (const Fault& fault : {Fault{"unplug", "replug"}, Fault{"format", nullptr}, Fault{"stall 1500", nullptr}}) {
    SCOPED_TRACE(fault.start);
    const long failedBefore = count("ceGrabImage -> 4");
    ASSERT_EQ(faults.send(fault.start).rfind("ok", 0), 0u);
    EXPECT_TRUE(WaitUntil([&] { return count("ceGrabImage -> 4") >= failedBefore + 5; }, kProgramBoundMs))
        << "the preview stopped cycling while the device gave nothing";
    if (fault.end) {
      ASSERT_EQ(faults.send(fault.end).rfind("ok", 0), 0u);
    }
    const long liveBefore = count("ceGrabImage -> 0");
    EXPECT_TRUE(WaitUntil([&] { return count("ceGrabImage -> 0") >= liveBefore + 10; }, kProgramBoundMs))
        << "the live picture did not come back";
  }
  const auto boxes = ReadMessageLog(log);
  EXPECT_TRUE(boxes.empty()) << boxes[0].text;
  ExpectCleanCloseOnSigterm(*program, trace, log);
}

// ---- the real window, in process -----------------------------------------

class Station : public ::testing::Test {
 protected:
  void TearDown() override {
    delete form_;
    unsetenv("FREEZE_DRIVE_D");
    unsetenv("CEPCI32_FAIL");
    unsetenv("CEPCI32_TRACE");
  }

  // Opens the window as the program does; `live` waits for the first frame.
  void Open(bool live = true) {
    boxes_ = std::make_unique<MessageLogCursor>(MessageLogPath());
    boxes_->Next();
    ASSERT_NO_FATAL_FAILURE(OpenStationWindow(form_));
    if (live) {
      ASSERT_TRUE(WaitUntilLive(form_));
    }
  }

  void Click(TButton* button) { ClickButton(button); }
  std::vector<LoggedBox> Boxes() { return boxes_->Next(); }

  fs::path Folder() const { return drive_.path() / "temp"; }
  fs::path File() const { return Folder() / "bu.bmp"; }
  void MapDrive() {
    fs::create_directories(Folder());
    setenv("FREEZE_DRIVE_D", drive_.str().c_str(), 1);
  }
  long EntriesInFolder() const {
    return std::distance(fs::directory_iterator(Folder()), fs::directory_iterator());
  }

  // After 重新擷取 new frames arrive: the station goes on.
  void ExpectLiveAgain() {
    Click(form_->preview);
    const uint64_t frame = cepci32::currentFrameNumber();
    EXPECT_TRUE(PumpUntil([&] { return cepci32::currentFrameNumber() > frame; }));
  }

  Tfreeze* form_ = nullptr;
  std::unique_ptr<MessageLogCursor> boxes_;
  TempDir drive_;
};

// A save that cannot replace bu.bmp: the box names the path as the program
// passed it, the old picture stays byte for byte, nothing is left beside it.
struct UnreplaceableTarget {
  const char* name;
  void (*block)(const fs::path& file);  // after a good save
  void (*restore)(const fs::path& file);
};

TEST_F(Station, SaveThatCannotReplaceTheFileKeepsTheOldOne) {
  const UnreplaceableTarget cases[] = {
      // Refused even for root, for whom write permission is never checked.
      {"read-only file", [](const fs::path& f) { fs::permissions(f, fs::perms(0444)); },
       [](const fs::path& f) { fs::permissions(f, fs::perms(0644)); }},
      {"directory in its place",
       [](const fs::path& f) {
         fs::remove(f);
         fs::create_directory(f);
         std::ofstream(f / "kept.txt") << "kept\n";
       },
       [](const fs::path& f) { fs::remove_all(f); }},
  };
  MapDrive();
  Open();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Click(form_->saveIMG);  // live
    ASSERT_TRUE(Boxes().empty());
    c.block(File());
    const auto before = fs::is_directory(File()) ? std::vector<uint8_t>() : ReadFile(File());
    form_->Ceyes1->StopPreview();
    std::memset(form_->Ceyes1->ImageBits, 0x5A, 921600);
    Click(form_->saveIMG);
    const auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].icon, "stop");
    EXPECT_EQ(boxes[0].text, "Cannot create file d:/temp/bu.bmp.");
    if (fs::is_directory(File())) {
      EXPECT_EQ(ReadLines((File() / "kept.txt").string()), std::vector<std::string>{"kept"});
    } else {
      EXPECT_EQ(ReadFile(File()), before);
      EXPECT_EQ(before.size(), 921654u);
      EXPECT_EQ(fs::status(File()).permissions() & fs::perms::all, fs::perms(0444));
    }
    EXPECT_EQ(EntriesInFolder(), 1);
    ExpectLiveAgain();
    c.restore(File());
  }
}

// A card whose every grab fails: the window opens without a box, the picture
// never goes live, and saving still writes the (unfilled) frame buffer.
TEST_F(Station, GrabThatAlwaysFailsOpensWithoutLivePictureAndStillSaves) {
  TempDir traceDir;
  const std::string trace = traceDir.str() + "/card.trace";
  setenv("CEPCI32_FAIL", "grab", 1);
  setenv("CEPCI32_TRACE", trace.c_str(), 1);
  MapDrive();
  Open(false);
  // Cycles keep coming and every one of them fails.
  ASSERT_TRUE(PumpUntil([&] { return CountStartingWith(ReadLines(trace), "ceGrabImage -> 3") >= 5; }));
  EXPECT_EQ(CountStartingWith(ReadLines(trace), "ceGrabImage -> 0"), 0);
  EXPECT_FALSE(form_->Ceyes1->ControlStyle().Contains(csOpaque));
  EXPECT_EQ(cepci32::currentFrameNumber(), 0u);
  EXPECT_TRUE(form_->Ceyes1->Preview());
  Click(form_->saveIMG);
  EXPECT_TRUE(Boxes().empty());
  const auto bytes = ReadFile(File());
  ASSERT_EQ(bytes.size(), 921654u);
  EXPECT_EQ(std::memcmp(bytes.data() + 54, form_->Ceyes1->ImageBits, 921600), 0);
  // The measurements run on the unfilled frame without a fault either: one
  // box each, with what each measurement gives on that frame. The count
  // marks what it read, and the cross after it searches the frame so marked
  // (the clicks' order), whatever the unfilled frame holds.
  std::vector<uint8_t> counted(form_->Ceyes1->ImageBits, form_->Ceyes1->ImageBits + kFrameBytes);
  const std::string count = std::to_string(CountSpacers(counted.data()));
  CrossPicture afterCount;
  std::memcpy(afterCount.bits(), counted.data(), kFrameBytes);
  const std::string cross = LocateCross(afterCount).message;
  Click(form_->freeze);
  Click(form_->Button1);
  const auto boxes = Boxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text, count);
  EXPECT_EQ(boxes[1].text, cross);
  for (const auto& box : boxes) EXPECT_NE(box.icon, "stop") << box.text;
}

}  // namespace
