// The real station program, started with faults set: each start-up failure
// shows exactly one error box with its text and the program exits 0; a
// normal run releases the card when told to close.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/Files.h"
#include "support/MessageLog.h"
#include "support/Program.h"
#include "support/TempDir.h"

using namespace test_support;

namespace {

const std::string kProgram = std::string(FREEZE_BINARY_DIR) + "/inspect/freeze";

// A run that aborts (as the faults these tests guard against did) leaves no
// core file behind; the children inherit the limit.
void NoCoreFiles() {
  const rlimit none{0, 0};
  setrlimit(RLIMIT_CORE, &none);
}

// The call names of a card trace, without arguments and results.
std::vector<std::string> CallsMatching(const std::vector<std::string>& trace, const std::string& prefix) {
  std::vector<std::string> out;
  for (const auto& line : trace) {
    if (line.compare(0, prefix.size(), prefix) != 0) continue;
    out.push_back(line.substr(0, line.find(" ->")));
  }
  return out;
}

struct StartupFault {
  const char* fault;
  const char* box;
};

// A start that failed at the card's initialisation as it should: the
// program ended by itself with 0 after one box saying so.
void ExpectTheInitFailureBox(const ProgramRun& run, const std::string& log) {
  EXPECT_TRUE(run.exited);
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.exitStatus, 0);
  const auto boxes = ReadMessageLog(log);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "freeze");
  EXPECT_EQ(boxes[0].text, "Fail to initialize Ceyes..");
}

TEST(FreezeProgram, StartupFaultsShowOneErrorBoxAndExitZero) {
  const StartupFault faults[] = {
      {"init", "Fail to initialize Ceyes.."},
      {"size=640x480", "Fail to set capture size.."},
      {"format=4", "Fail to set bit count.."},
      {"format=4@2", "Error reading Ceyes1.BitCount: Fail to set bit count.."},
  };
  for (const auto& f : faults) {
    SCOPED_TRACE(f.fault);
    TempDir dir;
    const std::string log = dir.str() + "/boxes.log";
    Program program(kProgram, {{"CEPCI32_FAIL", f.fault}, {"FREEZE_MESSAGE_LOG", log}, {"QT_QPA_PLATFORM", "offscreen"}});
    const ProgramRun run = program.Wait(30000);
    EXPECT_TRUE(run.exited);
    EXPECT_EQ(run.exitStatus, 0);
    const auto boxes = ReadMessageLog(log);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].icon, "stop");
    EXPECT_EQ(boxes[0].caption, "freeze");
    EXPECT_EQ(boxes[0].text, f.box);
  }
}

TEST(FreezeProgram, StartsLiveAppliesStoredSettingsAndReleasesTheCardOnClose) {
  TempDir dir;
  const std::string log = dir.str() + "/boxes.log";
  const std::string trace = dir.str() + "/card.trace";
  Program program(kProgram, {{"CEPCI32_TRACE", trace}, {"FREEZE_MESSAGE_LOG", log}, {"QT_QPA_PLATFORM", "offscreen"}});
  // Live: grabs keep arriving.
  ASSERT_TRUE(WaitUntil([&] { return CallsMatching(ReadLines(trace), "ceGrabImage").size() >= 10; }, 30000));
  program.Signal(SIGTERM);
  const ProgramRun run = program.Wait(30000);
  EXPECT_TRUE(run.exited);
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_TRUE(ReadMessageLog(log).empty());

  const auto lines = ReadLines(trace);
  std::vector<std::string> sets;
  for (const auto& line : lines)
    if (line.rfind("ceSet", 0) == 0 || line.rfind("ceInit", 0) == 0 || line.rfind("ceExit", 0) == 0)
      sets.push_back(line.substr(0, line.find(" ->")));
  // After the constructor's own defaults and 320 x 240 at 24 bits: the stored
  // BitCount, the ten stored video settings in order, then 640 x 480.
  const std::vector<std::string> stored = {
      "ceSetImageFormat 4",        "ceSetVideoFraming 4 -1", "ceSetVideoFraming -1 2", "ceSetBCHS 50 -1 -1 -1",
      "ceSetImageFlip 1",          "ceSetAdaptSourceSize 1", "ceSetVideoStandard 1",   "ceSetCaptureMode 2",
      "ceSetBCHS -1 50 -1 -1",     "ceSetBCHS -1 -1 50 -1",  "ceSetBCHS -1 -1 -1 1",   "ceSetCaptureSize 640 480",
  };
  auto start = std::find(sets.begin(), sets.end(), "ceSetCaptureSize 320 240");
  ASSERT_NE(start, sets.end());
  ASSERT_EQ(*(start + 1), "ceSetImageFormat 4");
  std::vector<std::string> after(start + 2, std::min(sets.end(), start + 2 + static_cast<long>(stored.size())));
  EXPECT_EQ(after, stored);
  EXPECT_EQ(sets.front(), "ceInit");
  EXPECT_EQ(sets.back(), "ceExit");
  EXPECT_EQ(std::count(sets.begin(), sets.end(), "ceExit"), 1);
}

// A session without XDG_RUNTIME_DIR (root on a console, su, a service)
// starts quietly: the station gives Qt a private runtime folder of its own
// (made under TMPDIR, 0700) and removes it at the end.
TEST(FreezeProgram, StartsQuietlyWithoutARuntimeFolder) {
  TempDir dir;
  const std::string trace = dir.str() + "/card.trace";
  const std::filesystem::path tmp = dir.path() / "tmp";
  std::filesystem::create_directory(tmp);
  Program program(kProgram,
                  {{"XDG_RUNTIME_DIR", ""}, {"TMPDIR", tmp.string()}, {"CEPCI32_TRACE", trace},
                   {"FREEZE_MESSAGE_LOG", dir.str() + "/boxes.log"}, {"QT_QPA_PLATFORM", "offscreen"}},
                  {}, Program::Output::Collect);
  ASSERT_TRUE(WaitUntil([&] { return CallsMatching(ReadLines(trace), "ceGrabImage").size() >= 10; }, 30000));
  std::vector<std::filesystem::path> made;
  for (const auto& entry : std::filesystem::directory_iterator(tmp)) made.push_back(entry.path());
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(std::filesystem::status(made[0]).permissions(), std::filesystem::perms::owner_all);
  program.Signal(SIGTERM);
  const ProgramRun run = program.Wait(30000);
  EXPECT_TRUE(run.exited);
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.err.find("XDG_RUNTIME_DIR"), std::string::npos) << run.err;
  EXPECT_TRUE(std::filesystem::is_empty(tmp));
}

// The station takes no command line: Qt's own options are not taken up (this
// one would open the X11 platform, which has no display here), and the box's
// caption is the program file's name whatever name the program was started
// under.
TEST(FreezeProgram, IgnoresItsCommandLineAndItsCalledName) {
  TempDir dir;
  const std::string log = dir.str() + "/boxes.log";
  const std::string renamed = dir.str() + "/Hello";
  std::filesystem::create_symlink(kProgram, renamed);
  NoCoreFiles();
  Program program(renamed,
                  {{"CEPCI32_FAIL", "init"}, {"FREEZE_MESSAGE_LOG", log}, {"QT_QPA_PLATFORM", "offscreen"},
                   {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}},
                  {"-platform", "xcb", "-qwindowtitle", "Hello", "-style", "fusion", "-reverse"});
  ExpectTheInitFailureBox(program.Wait(30000), log);
}

// Started from a folder holding a library under the name of one it loads,
// the station loads its own and runs as anywhere else.
TEST(FreezeProgram, LoadsNoLibraryFromTheFolderItIsStartedIn) {
  const std::string planted = std::string(FREEZE_BINARY_DIR) + "/tests/planted";
  ASSERT_TRUE(std::filesystem::exists(planted + "/libpng16.so.16"));
  TempDir dir;
  const std::string log = dir.str() + "/boxes.log";
  NoCoreFiles();
  Program program("/bin/sh",
                  {{"CEPCI32_FAIL", "init"}, {"FREEZE_MESSAGE_LOG", log}, {"QT_QPA_PLATFORM", "offscreen"}},
                  {"-c", "cd \"$1\" && exec \"$2\"", "sh", planted, kProgram});
  ExpectTheInitFailureBox(program.Wait(30000), log);
}

// Without a display no box can be shown: one line on standard error names
// the settings to check, the exit status is 1, and nothing dumps core.
TEST(FreezeProgram, WithoutADisplaySaysSoInOneLineAndExitsOne) {
  struct Case {
    const char* why;
    const char* display;
  } cases[] = {
      {"no display set", ""},
      {"a display that is not there", ":97"},
  };
  NoCoreFiles();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    TempDir dir;
    const std::string log = dir.str() + "/boxes.log";
    Program program(kProgram,
                    {{"DISPLAY", c.display}, {"WAYLAND_DISPLAY", ""}, {"QT_QPA_PLATFORM", ""},
                     {"FREEZE_MESSAGE_LOG", log}},
                    {}, Program::Output::Collect);
    const ProgramRun run = program.Wait(30000);
    EXPECT_TRUE(run.exited);
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.exitStatus, 1);
    // Qt may say first what it tried; the station's own line is the last.
    ASSERT_FALSE(run.err.empty());
    EXPECT_EQ(run.err.back(), '\n');
    const std::string last = run.err.substr(run.err.rfind('\n', run.err.size() - 2) + 1);
    EXPECT_EQ(last.rfind("freeze: ", 0), 0u) << run.err;
    EXPECT_NE(last.find("DISPLAY"), std::string::npos) << last;
    if (*c.display == '\0') {
      EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }
    EXPECT_TRUE(ReadMessageLog(log).empty());
  }
}

}  // namespace

namespace {

// A private X server (Xvfb) for one test; its display number comes back
// through a pipe it inherits.
struct PrivateXServer {
  std::unique_ptr<Program> server;
  std::string display;
  PrivateXServer() {
    int fds[2];
    if (pipe(fds) != 0) return;
    server = std::make_unique<Program>("/usr/bin/Xvfb", std::map<std::string, std::string>{},
                                       std::vector<std::string>{"-displayfd", std::to_string(fds[1]), "-screen", "0",
                                                                "1024x768x24", "-nolisten", "tcp"},
                                       Program::Output::Collect);
    close(fds[1]);
    pollfd ready{fds[0], POLLIN, 0};
    char number[16] = {};
    if (poll(&ready, 1, 30000) == 1 && read(fds[0], number, sizeof number - 1) > 0)
      display = ":" + std::string(number, std::strcspn(number, "\n"));
    close(fds[0]);
  }
};

// The unique names on the bus at `address` that the process `pid` holds.
int ConnectionsOf(const std::string& address, pid_t pid) {
  const auto ask = [&](const std::vector<std::string>& call) {
    std::vector<std::string> args{"--bus=" + address, "--print-reply", "--dest=org.freedesktop.DBus",
                                  "/org/freedesktop/DBus"};
    args.insert(args.end(), call.begin(), call.end());
    Program send("/usr/bin/dbus-send", {}, args, Program::Output::Collect);
    return send.Wait(10000).out;
  };
  std::istringstream names(ask({"org.freedesktop.DBus.ListNames"}));
  int count = 0;
  for (std::string word; names >> word;) {
    if (word.rfind("\":", 0) != 0) continue;
    const std::string name = word.substr(1, word.size() - 2);
    const std::string owner = ask({"org.freedesktop.DBus.GetConnectionUnixProcessID", "string:" + name});
    if (owner.find("uint32 " + std::to_string(pid)) != std::string::npos) ++count;
  }
  return count;
}

}  // namespace

// On X11 the station's accessibility bridge uses the desktop's session bus:
// the station holds one connection to it, however early it is made, and
// starts alike where the session has no bus running.
TEST(FreezeProgram, OnX11HoldsOneSessionBusConnectionAndStartsWithoutABus) {
  const PrivateXServer x;
  ASSERT_FALSE(x.display.empty()) << "no Xvfb";
  TempDir dir;
  const std::string bus = "unix:path=" + dir.str() + "/bus";
  Program daemon("/usr/bin/dbus-daemon", {}, {"--session", "--nofork", "--address=" + bus},
                 Program::Output::Collect);
  ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(dir.path() / "bus"); }, 30000));
  for (const bool running : {true, false}) {
    SCOPED_TRACE(running ? "a bus" : "no bus");
    const std::string trace = dir.str() + (running ? "/with.trace" : "/without.trace");
    const std::string log = dir.str() + "/boxes.log";
    Program program(kProgram, {{"DISPLAY", x.display},
                               {"QT_QPA_PLATFORM", "xcb"},
                               {"DBUS_SESSION_BUS_ADDRESS", running ? bus : "unix:path=" + dir.str() + "/none"},
                               {"CEPCI32_TRACE", trace},
                               {"FREEZE_MESSAGE_LOG", log}});
    ASSERT_TRUE(WaitUntil([&] { return CallsMatching(ReadLines(trace), "ceGrabImage").size() >= 10; }, 30000));
    if (running) {
      EXPECT_EQ(ConnectionsOf(bus, program.Pid()), 1);
    }
    program.Signal(SIGTERM);
    const ProgramRun run = program.Wait(30000);
    EXPECT_TRUE(run.exited);
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_TRUE(ReadMessageLog(log).empty());
  }
}
