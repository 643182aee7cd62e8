// The station on a real Wayland compositor (weston, headless, started here
// with a runtime folder and socket of its own): the program starts live,
// its window in the compositor's scene (weston's debug interface lists it
// with the program's pid), and ends cleanly on SIGTERM; the station's
// window, opened on the compositor in a child of this test as the program
// opens it, takes a mouse click on 儲存影像 and saves.
//
// The headless compositor has no input devices and no way to inject
// events into its clients, so the click is made inside the window's
// process (QTest): a spontaneous press and release at the button's centre,
// delivered as Qt delivers a compositor's pointer events once the platform
// plugin has read them.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QPushButton>
#include <QTest>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/Files.h"
#include "support/MessageLog.h"
#include "support/Program.h"
#include "support/StationWindow.h"
#include "support/TempDir.h"

FREEZE_UNATTENDED_TEST_APPLICATION();

namespace {

using namespace test_support;
namespace fs = std::filesystem;

const std::string kProgram = std::string(FREEZE_BINARY_DIR) + "/inspect/freeze";
constexpr int kBoundMs = 30000;

// weston on the headless backend, its socket in a runtime folder of its own
// (0700, as the protocol asks); stopped, and waited for, at the end. Its
// debug interface tells which windows it shows.
class HeadlessCompositor {
 public:
  HeadlessCompositor() : socket_("freeze-test-" + std::to_string(getpid())) {
    chmod(runtime_.str().c_str(), 0700);
    weston_ = std::make_unique<Program>(
        "/usr/bin/weston",
        std::map<std::string, std::string>{{"XDG_RUNTIME_DIR", runtime_.str()}, {"WAYLAND_DISPLAY", ""},
                                           {"DISPLAY", ""}},
        std::vector<std::string>{"--backend=headless-backend.so", "--socket=" + socket_, "--idle-time=0", "--debug",
                                 "--log=" + log()},
        Program::Output::Collect);
  }
  ~HeadlessCompositor() {
    weston_->Signal(SIGTERM);
    weston_->Wait(kBoundMs);
  }
  HeadlessCompositor(const HeadlessCompositor&) = delete;
  HeadlessCompositor& operator=(const HeadlessCompositor&) = delete;

  bool WaitUntilListening() const {
    return WaitUntil([this] { return fs::exists(runtime_.path() / socket_); }, kBoundMs);
  }
  std::string log() const { return runtime_.str() + "/weston.log"; }
  // The compositor's scene: its outputs, layers and the windows in them.
  std::string SceneGraph() const {
    std::map<std::string, std::string> env = ClientEnvironment();
    return RunProgram("/usr/bin/weston-debug", {"scene-graph"}, env, 10000).out;
  }
  // What a client of this compositor needs.
  std::map<std::string, std::string> ClientEnvironment() const {
    return {{"XDG_RUNTIME_DIR", runtime_.str()},
            {"WAYLAND_DISPLAY", socket_},
            {"QT_QPA_PLATFORM", "wayland"},
            {"DISPLAY", ""}};
  }

 private:
  TempDir runtime_;
  std::string socket_;
  std::unique_ptr<Program> weston_;
};

size_t CountGrabs(const std::string& trace) {
  size_t grabs = 0;
  for (const std::string& line : ReadLines(trace)) grabs += line.rfind("ceGrabImage", 0) == 0;
  return grabs;
}

TEST(StationOnWayland, StartsLiveTakesAClickSavesAndEndsCleanly) {
  HeadlessCompositor compositor;
  ASSERT_TRUE(compositor.WaitUntilListening()) << ReadFileText(compositor.log());

  // The program itself: its window shown by the compositor, live, then
  // SIGTERM ends it with 0 and the card closed last.
  {
    TempDir dir;
    const std::string trace = dir.str() + "/card.trace", boxes = dir.str() + "/boxes.log";
    std::map<std::string, std::string> env = compositor.ClientEnvironment();
    env.insert({{"CEPCI32_TRACE", trace}, {"FREEZE_MESSAGE_LOG", boxes}, {"FREEZE_DRIVE_D", dir.str()}});
    Program station(kProgram, env, {}, Program::Output::Collect);
    // A view of the station's process that is its top-level window.
    const std::string process = "PID " + std::to_string(station.Pid()) + ",";
    std::string scene;
    const bool shown = WaitUntil(
        [&] {
          scene = compositor.SceneGraph();
          for (const std::string& line : Lines(scene))
            if (line.find(process) != std::string::npos &&
                line.find("top-level window 'freeze' of freeze") != std::string::npos)
              return true;
          return false;
        },
        kBoundMs);
    const bool live = WaitUntil([&] { return CountGrabs(trace) >= 10; }, kBoundMs);
    station.Signal(SIGTERM);
    const ProgramRun run = station.Wait(kBoundMs);
    EXPECT_TRUE(shown) << scene << run.err;
    EXPECT_TRUE(live) << run.err << ReadFileText(compositor.log());
    EXPECT_TRUE(run.exited) << run.err;
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_TRUE(ReadMessageLog(boxes).empty());
    const std::vector<std::string> calls = ReadLines(trace);
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back().rfind("ceExit", 0), 0u) << calls.back();
  }

  // The window in a child on the same compositor, clicked and saved.
  TempDir drive;
  fs::create_directory(drive.path() / "temp");
  std::map<std::string, std::string> env = compositor.ClientEnvironment();
  env.insert({{"FREEZE_DRIVE_D", drive.str()}, {"CEPCI32_PACING", "off"}});
  const ProgramRun child = RunProgram(
      "/proc/self/exe", {"--gtest_also_run_disabled_tests", "--gtest_filter=DISABLED_WaylandStationChild.*"}, env,
      kBoundMs * 2);
  EXPECT_TRUE(child.exited);
  EXPECT_EQ(child.exitStatus, 0) << child.out << child.err << ReadFileText(compositor.log());
  const fs::path saved = drive.path() / "temp" / "bu.bmp";
  ASSERT_TRUE(fs::exists(saved)) << child.out;
  EXPECT_EQ(fs::file_size(saved), 921654u);
}

// Run only by the test above, as its child on the compositor (disabled, so
// the suite does not run it on its own).
TEST(DISABLED_WaylandStationChild, ClicksSave) {
  ASSERT_EQ(QGuiApplication::platformName(), "wayland");
  Tfreeze* form = nullptr;
  ASSERT_NO_FATAL_FAILURE(OpenStationWindow(form));  // exposed by the compositor
  ASSERT_TRUE(WaitUntilLive(form));
  const fs::path saved = fs::path(std::getenv("FREEZE_DRIVE_D")) / "temp" / "bu.bmp";
  auto* save = static_cast<QPushButton*>(form->saveIMG->Widget());
  QTest::mouseClick(save, Qt::LeftButton, Qt::NoModifier, save->rect().center());
  EXPECT_TRUE(PumpUntil([&] { return fs::exists(saved) && fs::file_size(saved) == 921654u; }, kBoundMs));
  EXPECT_TRUE(ReadMessageLog(MessageLogPath()).empty());
  delete form;
}

}  // namespace
