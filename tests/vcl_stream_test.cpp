// The memory stream's block, drive-letter paths, the file stream that
// replaces its target only once every byte is written, and what the one
// writer of whole files may replace.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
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

#include "vcl/AppendingFile.h"
#include "vcl/Classes.h"
#include "vcl/FileSystem.h"
#include "vcl/ReplacingFile.h"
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
  ASSERT_EQ(mkfifo((temp_ + "/fifo.bmp").c_str(), 0644), 0);
  const char* paths[] = {
      "q:/temp/bu.bmp",         // no such drive
      "d:/missing/bu.bmp",      // no such folder
      "d:/temp/readonly.bmp",   // read-only, refused even to root
      "d:/temp/folder.bmp",     // a folder in the file's place
      "d:/temp/fifo.bmp",       // a FIFO: never turned into a file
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
  std::vector<std::string> expected{"fifo.bmp", "folder.bmp", "readonly.bmp"};
  std::vector<std::string> names = Entries(temp_);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, expected);
}

// bu.bmp as a link, as an operator may point it into a shared folder: the
// link stays and its file gets the picture, unless that file is marked
// read-only.
TEST_F(ReplacingFileStreamTest, ALinkInTheFilesPlaceStaysAndItsFileIsReplaced) {
  const std::string shared = root_ + "/shared.bmp";
  WriteFile(shared, std::string("old"));
  ASSERT_EQ(symlink("../shared.bmp", Target().c_str()), 0);
  WriteFileReplacing("d:/temp/bu.bmp", "new", 3);
  EXPECT_EQ(test_support::ReadFileText(shared), "new");
  struct stat st {};
  ASSERT_EQ(lstat(Target().c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(Entries(temp_), std::vector<std::string>{"bu.bmp"});

  ASSERT_EQ(chmod(shared.c_str(), 0444), 0);
  EXPECT_THROW(WriteFileReplacing("d:/temp/bu.bmp", "newer", 5), EFCreateError);
  EXPECT_EQ(test_support::ReadFileText(shared), "new");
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


// ---- ReplacingFile: what may stand at the target's name ----

enum class Kind { Nothing, Regular, Fifo, Socket, Folder };

void Make(Kind kind, const std::string& path) {
  switch (kind) {
    case Kind::Nothing: break;
    case Kind::Regular: WriteFile(path, std::string("old")); break;
    case Kind::Fifo: ASSERT_EQ(mkfifo(path.c_str(), 0644), 0); break;
    case Kind::Folder: ASSERT_EQ(mkdir(path.c_str(), 0755), 0); break;
    case Kind::Socket: {
      const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      ASSERT_LT(path.size(), sizeof address.sun_path);
      std::strcpy(address.sun_path, path.c_str());
      ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
      close(fd);
      break;
    }
  }
}

mode_t TypeAt(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 ? st.st_mode & S_IFMT : 0;
}

bool Writes(ReplacingFile& file, const std::string& target, ReplacingFile::Mode mode) {
  return file.Open(target, mode) && file.Write("new", 3) && file.Commit();
}

class ReplacingFileTarget : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/vcl_target.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }
  std::string dir_;
};

// A regular file is replaced; a link stays and the file it names (through a
// chain of links, or none yet) is replaced; everything else is refused and
// left as it was, saying what it is.
TEST_F(ReplacingFileTarget, ReplacesRegularFilesAndWhatLinksNameAndRefusesTheRest) {
  const struct Case {
    const char* what;
    Kind kind;          // what stands at "end"
    int links;          // links in front of it: target -> ... -> end
    const char* refusal;  // empty: written at "end"
  } cases[] = {
      {"nothing", Kind::Nothing, 0, ""},
      {"a regular file", Kind::Regular, 0, ""},
      {"a link to a regular file", Kind::Regular, 1, ""},
      {"two links to a regular file", Kind::Regular, 2, ""},
      {"a link to nothing", Kind::Nothing, 1, ""},
      {"a FIFO", Kind::Fifo, 0, "is a FIFO, not a regular file"},
      {"a socket", Kind::Socket, 0, "is a socket, not a regular file"},
      {"a folder", Kind::Folder, 0, "is a directory, not a regular file"},
      {"a link to a FIFO", Kind::Fifo, 1, "is a FIFO, not a regular file"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string folder = dir_ + "/" + std::to_string(n++);
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    ASSERT_EQ(mkdir((folder + "/far").c_str(), 0755), 0);
    // The first link is relative, a second one absolute into another folder.
    const std::string end = c.links == 2 ? folder + "/far/end" : folder + "/end";
    Make(c.kind, end);
    if (c.links == 2) {
      ASSERT_EQ(symlink(end.c_str(), (folder + "/middle").c_str()), 0);
    }
    const std::string target = c.links == 0 ? end : folder + "/target";
    if (c.links > 0) {
      ASSERT_EQ(symlink(c.links == 2 ? "middle" : "end", target.c_str()), 0);
    }
    const mode_t before = TypeAt(end);

    ReplacingFile file;
    const bool written = Writes(file, target, ReplacingFile::Mode::Replace);
    std::string why;
    EXPECT_EQ(ReplacingFile::Replaceable(target, why), *c.refusal == '\0') << why;
    if (*c.refusal == '\0') {
      EXPECT_TRUE(written) << file.Reason();
      EXPECT_EQ(test_support::ReadFileText(end), "new");
      EXPECT_EQ(file.WrittenPath(), end);
      if (c.links > 0) {
        EXPECT_EQ(TypeAt(target), S_IFLNK);
      }
    } else {
      EXPECT_FALSE(written);
      EXPECT_EQ(file.FailedStep(), ReplacingFile::Step::Target);
      EXPECT_EQ(file.Reason(), c.refusal);
      EXPECT_EQ(why, c.refusal);
      EXPECT_EQ(TypeAt(end), before);
    }
    // No new file is left behind.
    for (const std::string& in : {folder, folder + "/far"}) {
      for (const std::string& name : Entries(in)) EXPECT_NE(name[0], '.') << in << "/" << name;
    }
  }
}

// A FIFO put at the name while the bytes are written is not replaced either;
// a link loop is the system's ELOOP.
TEST_F(ReplacingFileTarget, ASpecialFileThatAppearsMeanwhileAndALinkLoopAreRefused) {
  const std::string target = dir_ + "/report.html";
  ReplacingFile file;
  ASSERT_TRUE(file.Open(target));
  ASSERT_TRUE(file.Write("new", 3));
  Make(Kind::Fifo, target);
  EXPECT_FALSE(file.Commit());
  EXPECT_EQ(file.Reason(), "is a FIFO, not a regular file");
  EXPECT_EQ(TypeAt(target), S_IFIFO);

  ASSERT_EQ(symlink("b", (dir_ + "/a").c_str()), 0);
  ASSERT_EQ(symlink("a", (dir_ + "/b").c_str()), 0);
  ReplacingFile loop;
  EXPECT_FALSE(Writes(loop, dir_ + "/a", ReplacingFile::Mode::Replace));
  EXPECT_EQ(loop.Error(), ELOOP);
  EXPECT_EQ(TypeAt(dir_ + "/a"), S_IFLNK);
}

// The one writer that never replaces: whatever stands at the name, a link
// to nothing included, stays, and the new file is not made; a free name is
// taken, also when a file took it while the bytes were written.
TEST_F(ReplacingFileTarget, NewFilesTakeOnlyFreeNames) {
  for (Kind kind : {Kind::Regular, Kind::Fifo, Kind::Socket, Kind::Folder}) {
    const std::string target = dir_ + "/taken";
    Make(kind, target);
    const mode_t before = TypeAt(target);
    ReplacingFile file;
    EXPECT_FALSE(Writes(file, target, ReplacingFile::Mode::New));
    EXPECT_EQ(file.Error(), EEXIST);
    EXPECT_EQ(TypeAt(target), before);
    std::system(("rm -rf '" + target + "'").c_str());
  }
  ASSERT_EQ(symlink("nowhere", (dir_ + "/link").c_str()), 0);
  {
    ReplacingFile dangling;
    EXPECT_FALSE(Writes(dangling, dir_ + "/link", ReplacingFile::Mode::New));
    EXPECT_EQ(TypeAt(dir_ + "/nowhere"), 0u);
  }
  {
    ReplacingFile late;
    ASSERT_TRUE(late.Open(dir_ + "/late", ReplacingFile::Mode::New));
    ASSERT_TRUE(late.Write("new", 3));
    WriteFile(dir_ + "/late", std::string("first"));
    EXPECT_FALSE(late.Commit());
    EXPECT_EQ(late.Error(), EEXIST);
    EXPECT_EQ(test_support::ReadFileText(dir_ + "/late"), "first");
  }
  ReplacingFile free;
  EXPECT_TRUE(Writes(free, dir_ + "/free", ReplacingFile::Mode::New));
  EXPECT_EQ(test_support::ReadFileText(dir_ + "/free"), "new");
  std::vector<std::string> names = Entries(dir_);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"free", "late", "link"}));
}


// ---- AppendLine: one file, many writers ----

// Waits for forked children, at most 60 s; true when all exited with 0.
bool ChildrenSucceed(const std::vector<pid_t>& children) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  bool all = true;
  for (const pid_t child : children) {
    int status = -1;
    while (waitpid(child, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) kill(child, SIGKILL);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    all = all && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  return all;
}

// Two writers append whole lines while a third has its lines cut short, as
// a disk that fills and frees again would: each of its pieces stands on a
// line of its own, and no whole line is joined to one, whoever wrote last.
TEST_F(ReplacingFileTarget, PiecesOfLinesStandAloneWhicheverWriterComesNext) {
  const std::string log = dir_ + "/shared.jsonl";
  constexpr int kLines = 1000;
  const std::string pad(80, 'x');
  const auto wholeLine = [&](int writer, int i) { return "W" + std::to_string(writer) + " " + std::to_string(i) + " " + pad + "\n"; };
  std::vector<pid_t> children;
  for (int writer = 0; writer < 2; ++writer) {
    const pid_t child = fork();
    if (child == 0) {
      int failed = 0;
      for (int i = 0; i < kLines; ++i) failed += !AppendLine(log, wholeLine(writer, i)).whole;
      _exit(failed == 0 ? 0 : 1);
    }
    children.push_back(child);
  }
  const pid_t cutter = fork();
  if (cutter == 0) {
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    for (int i = 0; i < kLines; ++i) {
      struct stat st {};
      stat(log.c_str(), &st);
      // Room for a few bytes of the line, unless another writer comes first.
      limit.rlim_cur = static_cast<rlim_t>(st.st_size) + 3 + static_cast<rlim_t>(i % 40);
      setrlimit(RLIMIT_FSIZE, &limit);
      AppendLine(log, "C " + std::to_string(i) + " " + pad + "\n");
    }
    _exit(0);
  }
  children.push_back(cutter);
  ASSERT_TRUE(ChildrenSucceed(children)) << "a whole line was lost";

  std::vector<std::string> lines;
  std::istringstream in(test_support::ReadFileText(log));
  for (std::string line; std::getline(in, line);) lines.push_back(line + "\n");
  std::vector<int> next(2, 0);
  int pieces = 0;
  for (const std::string& line : lines) {
    if (line[0] == 'W') {
      const int writer = line[1] - '0';
      ASSERT_TRUE(writer == 0 || writer == 1) << line;
      ASSERT_EQ(line, wholeLine(writer, next[writer]++));
    } else {
      ASSERT_EQ(line.rfind("C ", 0), 0u) << line;
      ASSERT_LT(line.size(), pad.size()) << "a piece that went on with another line: " << line;
      ++pieces;
    }
  }
  EXPECT_EQ(next, (std::vector<int>{kLines, kLines}));
  EXPECT_GT(pieces, 10) << "the cutting writer left too few pieces to show anything";
}

// Waiting for the file's lock is bounded: a writer that holds it (stopped
// in a debugger, say) costs the line, said so, never a hang.
TEST_F(ReplacingFileTarget, ALockHeldTooLongLosesTheLineAndSaysSo) {
  const std::string log = dir_ + "/held.jsonl";
  const int holder = open(log.c_str(), O_RDWR | O_CREAT, 0644);
  ASSERT_EQ(flock(holder, LOCK_EX), 0);
  const AppendResult held = AppendLine(log, "line\n");
  EXPECT_FALSE(held.whole);
  EXPECT_EQ(held.why, "another writer held the file for longer than a second");
  close(holder);
  EXPECT_TRUE(AppendLine(log, "line\n").whole);
  EXPECT_EQ(test_support::ReadFileText(log), "line\n");
}

}  // namespace
