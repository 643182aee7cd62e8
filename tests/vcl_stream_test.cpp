// The memory stream's block, drive-letter paths, and the file stream that
// replaces its target only once every byte is written.
#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "vcl/Classes.h"
#include "vcl/FileSystem.h"
#include "support/Files.h"

// The allocation-failure test asks for more memory than exists; under the
// address sanitizer that must come back as a null pointer, as it does
// without it, instead of ending the process.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }

namespace {

using test_support::WriteFile;

// ---- TMemoryStream ----

TEST(MemoryStream, ResizeAlwaysMovesTheBlock) {
  TMemoryStream stream;
  EXPECT_EQ(stream.Memory(), nullptr);
  stream.SetSize(100);
  void* first = stream.Memory();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(stream.Size(), 100u);
  stream.SetSize(100);  // same size: still a new block
  EXPECT_NE(stream.Memory(), first);
  void* second = stream.Memory();
  stream.SetSize(50);
  EXPECT_NE(stream.Memory(), second);
  stream.Clear();
  EXPECT_EQ(stream.Memory(), nullptr);
  EXPECT_EQ(stream.Size(), 0u);
}

TEST(MemoryStream, FailedResizeLeavesStreamEmpty) {
  TMemoryStream stream;
  stream.SetSize(64);
  try {
    stream.SetSize(SIZE_MAX / 2);
    FAIL() << "no exception";
  } catch (const EOutOfMemory& e) {
    EXPECT_EQ(e.Message(), "Out of memory while expanding memory stream");
  }
  EXPECT_EQ(stream.Memory(), nullptr);
  EXPECT_EQ(stream.Size(), 0u);
  stream.SetSize(8);  // usable again
  EXPECT_EQ(stream.Size(), 8u);
}

TEST(MemoryStream, WriteGrowsKeepingContentsAndReadReturnsThem) {
  TMemoryStream stream;
  stream.Write("abc", 3);
  stream.SetPosition(5);  // past the end: the gap reads as zeros
  stream.Write("xy", 2);
  ASSERT_EQ(stream.Size(), 7u);
  EXPECT_EQ(stream.Position(), 7u);
  EXPECT_EQ(std::memcmp(stream.Memory(), "abc\0\0xy", 7), 0);

  stream.SetPosition(1);
  stream.Write("B", 1);  // inside: no growth
  EXPECT_EQ(stream.Size(), 7u);

  char out[16] = {};
  stream.SetPosition(0);
  EXPECT_EQ(stream.Read(out, sizeof out), 7u);
  EXPECT_EQ(std::memcmp(out, "aBc\0\0xy", 7), 0);
  EXPECT_EQ(stream.Read(out, sizeof out), 0u);
}

// ---- Program paths ----

class DriveEnv {
 public:
  DriveEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) {
      had_ = true;
      old_ = old;
    }
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~DriveEnv() {
    if (had_) {
      setenv(name_.c_str(), old_.c_str(), 1);
    } else {
      unsetenv(name_.c_str());
    }
  }

 private:
  std::string name_, old_;
  bool had_ = false;
};

TEST(ProgramPath, ResolvesDriveLettersAndRefusesWhatCannotBeMapped) {
  DriveEnv d("FREEZE_DRIVE_D", "/srv/d");
  DriveEnv e("FREEZE_DRIVE_E", "");
  DriveEnv q("FREEZE_DRIVE_Q", nullptr);
  DriveEnv r("FREEZE_DRIVE_R", "/");
  struct Case {
    const char* program;
    bool ok;
    const char* host;
  } cases[] = {
      {"d:/temp/bu.bmp", true, "/srv/d/temp/bu.bmp"},
      {"D:\\temp\\bu.bmp", true, "/srv/d/temp/bu.bmp"},
      {"d:temp/bu.bmp", true, "/srv/d/temp/bu.bmp"},
      {"r:/x", true, "/x"},
      {"/tmp/plain.bmp", true, "/tmp/plain.bmp"},
      {"relative/file", true, "relative/file"},
      {"e:/temp/bu.bmp", false, ""},
      {"q:/temp/bu.bmp", false, ""},
      {"d:/temp/../../etc/passwd", false, ""},
      {"d:\\..\\x", false, ""},
      {"d:/temp/..hidden", true, "/srv/d/temp/..hidden"},
  };
  for (const Case& c : cases) {
    String host = "unchanged";
    EXPECT_EQ(ResolveProgramPath(c.program, host), c.ok) << c.program;
    if (c.ok) {
      EXPECT_EQ(host, c.host) << c.program;
    }
  }
}

// ---- TReplacingFileStream ----

std::vector<std::string> Entries(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(folder.c_str())) {
    while (dirent* e = readdir(dir)) {
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
    }
    closedir(dir);
  }
  return names;
}

// Drive d: is a fresh folder holding "temp/".
class ReplacingFileStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/vcl_stream_test.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    temp_ = root_ + "/temp";
    ASSERT_EQ(mkdir(temp_.c_str(), 0755), 0);
    drive_ = std::make_unique<DriveEnv>("FREEZE_DRIVE_D", root_.c_str());
  }
  void TearDown() override {
    drive_.reset();
    std::system(("chmod -R u+w '" + root_ + "' && rm -rf '" + root_ + "'").c_str());
  }
  std::string Target() const { return temp_ + "/bu.bmp"; }

  std::string root_, temp_;
  std::unique_ptr<DriveEnv> drive_;
};

TEST_F(ReplacingFileStreamTest, CommitReplacesOldFileWithAllBytes) {
  WriteFile(Target(), "an older and longer picture");
  std::string bytes(100000, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
  {
    TReplacingFileStream stream("d:/temp/bu.bmp");
    stream.WriteBuffer(bytes.data(), 60000);
    stream.WriteBuffer(bytes.data() + 60000, bytes.size() - 60000);
    EXPECT_EQ(test_support::ReadFileText(Target()), "an older and longer picture");  // untouched until Commit
    stream.Commit();
  }
  EXPECT_EQ(test_support::ReadFileText(Target()), bytes);
  EXPECT_EQ(Entries(temp_), std::vector<std::string>{"bu.bmp"});
  struct stat st {};
  ASSERT_EQ(stat(Target().c_str(), &st), 0);
  EXPECT_NE(st.st_mode & 0044, 0u) << "a saved picture is readable by others, as any new file";
}

TEST_F(ReplacingFileStreamTest, StreamNotCommittedLeavesOldFileAndNoTemporary) {
  WriteFile(Target(), "old");
  {
    TReplacingFileStream stream("d:/temp/bu.bmp");
    stream.WriteBuffer("new", 3);
  }
  EXPECT_EQ(test_support::ReadFileText(Target()), "old");
  EXPECT_EQ(Entries(temp_), std::vector<std::string>{"bu.bmp"});
}

TEST_F(ReplacingFileStreamTest, CannotCreateWhereTheFileCannotGo) {
  DriveEnv noDrive("FREEZE_DRIVE_Q", nullptr);
  WriteFile(temp_ + "/readonly.bmp", "kept");
  ASSERT_EQ(chmod((temp_ + "/readonly.bmp").c_str(), 0444), 0);
  ASSERT_EQ(mkdir((temp_ + "/folder.bmp").c_str(), 0755), 0);
  const char* paths[] = {
      "q:/temp/bu.bmp",         // no such drive
      "d:/missing/bu.bmp",      // no such folder
      "d:/temp/readonly.bmp",   // read-only, refused even to root
      "d:/temp/folder.bmp",     // a folder in the file's place
      "d:/temp/../../escape",   // leaves the drive
  };
  for (const char* path : paths) {
    try {
      TReplacingFileStream stream(path);
      ADD_FAILURE() << "created " << path;
    } catch (const EFCreateError& e) {
      EXPECT_EQ(e.Message(), std::string("Cannot create file ") + path);
    }
  }
  EXPECT_EQ(test_support::ReadFileText(temp_ + "/readonly.bmp"), "kept");
  std::vector<std::string> expected{"folder.bmp", "readonly.bmp"};
  std::vector<std::string> names = Entries(temp_);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, expected);
}

// A full disk, made by a file-size limit in a child process: write() stops
// part-way with EFBIG. (A link to /dev/full in the target's place cannot
// stand in: the new file is created beside the link and renamed over it, so
// the bytes never reach the device.)
TEST_F(ReplacingFileStreamTest, WriteStoppingPartWayRaisesWriteErrorAndKeepsOldFile) {
  WriteFile(Target(), "old");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{4096, 4096};
    setrlimit(RLIMIT_FSIZE, &limit);
    int status = 1;
    try {
      TReplacingFileStream stream("d:/temp/bu.bmp");
      std::string bytes(65536, 'x');
      stream.WriteBuffer(bytes.data(), bytes.size());
      stream.Commit();
    } catch (const EWriteError& e) {
      status = e.Message() == "Stream write error" ? 0 : 2;
    } catch (...) {
      status = 3;
    }
    _exit(status);
  }
  int status = -1;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      FAIL() << "the writing child did not end";
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: no error, 2: wrong message, 3: other exception";
  EXPECT_EQ(test_support::ReadFileText(Target()), "old");
  EXPECT_EQ(Entries(temp_), std::vector<std::string>{"bu.bmp"});
}

}  // namespace
