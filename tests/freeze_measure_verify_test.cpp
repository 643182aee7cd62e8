// freeze-measure verify over small hand-written results logs, one table of
// shifts and one of logs that are no log at all: what it says of each line
// and each picture, and that it never passes what it did not check.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "FramePixels.h"
#include "JsonLine.h"
#include "PixelHash.h"
#include "support/Files.h"
#include "support/Program.h"
#include "support/TempDir.h"
#include "vcl/BmpFile.h"

namespace {

namespace fs = std::filesystem;
using test_support::ProgramRun;

const std::string kTool = std::string(FREEZE_BINARY_DIR) + "/tools/freeze-measure";

// Every occurrence of `from` in `text` replaced by `to`.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// A folder holding one history picture and the other things a log may name
// where a picture belongs. In the texts below @PIC@ is the picture's path,
// @SHA@ its pixel hash, @OTHER@ another frame's, @DIR@ the folder and @LOG@
// the log.
class VerifyLog : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<uint8_t> bmp = NewBmpFile24(kFrameWidth, kFrameHeight);
    for (size_t i = kBmpHeaderSize; i < bmp.size(); ++i) bmp[i] = uint8_t(i * 7);
    sha_ = PixelSha256(bmp.data() + kBmpHeaderSize, bmp.size() - kBmpHeaderSize);
    test_support::WriteFile(Picture(), bmp);
    test_support::WriteFile(dir_.path() / "a\nb.bmp", bmp);  // a name that would split a line
    ASSERT_EQ(mkfifo((dir_.path() / "fifo").c_str(), 0600), 0);
  }

  fs::path Picture() const { return dir_.path() / "bu-20261222-080512-310.bmp"; }
  fs::path Log() const { return dir_.path() / "shift.jsonl"; }

  std::string Filled(std::string text) const {
    text = replaced(text, "@PIC@", Picture().string());
    text = replaced(text, "@SHA@", sha_);
    text = replaced(text, "@OTHER@", std::string(64, '0'));
    text = replaced(text, "@LOG@", Log().string());
    return replaced(text, "@DIR@", dir_.str());
  }

  // verify LOG, bounded: a log naming a FIFO must not make it wait.
  ProgramRun Verify(const std::string& log) { return test_support::RunProgram(kTool, {"verify", log}, {}, 20000); }

  test_support::TempDir dir_;
  std::string sha_;
};

// Lines as the station writes them, for pid 1 unless said otherwise.
const std::string kSpacers = R"({"command":"spacers","pid":1,"sha256Before":"@OTHER@","sha256After":"@SHA@"})";
const std::string kFrozenSave =
    R"({"command":"save","pid":1,"file":"d:/temp/bu.bmp","frozen":true,"sha256":"@SHA@","history":"@PIC@"})";
const std::string kLiveSave =
    R"({"command":"save","pid":1,"file":"d:/temp/bu.bmp","frozen":false,"sha256":"@SHA@","history":"@PIC@"})";
const std::string kFailedSave =
    R"({"command":"save","pid":1,"file":"d:/temp/bu.bmp","frozen":false,"error":"Stream write error.")";

// kLiveSave with `field` set to the JSON text `json` (a new field goes last).
std::string liveSaveWith(const std::string& field, const std::string& json) {
  JsonRecord line = JsonRecord::parse(kLiveSave);
  line[field] = JsonRecord::parse(json);
  return line.dump();
}

TEST_F(VerifyLog, SaysWhatEachLineAndPictureHolds) {
  const struct {
    const char* what;
    std::vector<std::string> lines;
    std::string out;
    int status;
  } cases[] = {
      {"a shift as the station logs it", {kSpacers, kFrozenSave, kLiveSave}, "@PIC@: ok\n@PIC@: ok\n", 0},
      {"lines lost before a save, which is still checked",
       {kSpacers, liveSaveWith("lost", "2")},
       "@LOG@:2: 2 line(s) lost before this one\n@PIC@: ok\n",
       1},
      {"a count of lost lines past 32 bits",
       {liveSaveWith("lost", "4294967296")},
       "@LOG@:1: 4294967296 line(s) lost before this one\n@PIC@: ok\n",
       1},
      {"a count of lost lines that is no whole number",
       {liveSaveWith("lost", "1e300")},
       "@LOG@:1: \"lost\" is 1e+300, not a count of lines\n",
       1},
      {"a torn line between whole ones",
       {kSpacers, R"({"time":"2026-12-22T08:05:12.3)", kFrozenSave},
       "@LOG@:2: not a whole line of the results log\n@PIC@: ok\n",
       1},
      {"a save whose history picture could not be kept",
       {R"({"command":"save","pid":1,"file":"d:/temp/bu.bmp","frozen":false,"sha256":"@SHA@","history":null,"historyError":"Permission denied"})"},
       "@LOG@:1: d:/temp/bu.bmp was kept in no history: Permission denied\n",
       1},
      {"a failed save is passed over", {kFailedSave + "}", kLiveSave}, "@PIC@: ok\n", 0},
      {"a failed save that names a picture",
       {kFailedSave + R"(,"sha256":"@SHA@","history":"@PIC@"})"},
       "@LOG@:1: a save that failed (\"error\") with \"sha256\"\n"
       "@LOG@:1: a save that failed (\"error\") with \"history\"\n",
       1},
      {"a frozen save with no measurement before it",
       {kFrozenSave},
       "@PIC@: a frozen picture, but no measurement of its frame is logged before @LOG@:1\n",
       1},
      {"two stations on one log, told apart by pid",
       {kSpacers, replaced(replaced(kSpacers, "\"pid\":1", "\"pid\":2"), "@SHA@", "@OTHER@"), kFrozenSave,
        replaced(kFrozenSave, "\"pid\":1", "\"pid\":2")},
       "@PIC@: ok\n@PIC@: not the frame the measurement on @LOG@:2 left\n",
       1},
      {"two hosts' stations under one pid, told apart by station",
       {replaced(kSpacers, "\"pid\":1", "\"station\":\"a\",\"pid\":1"),
        replaced(kFrozenSave, "\"pid\":1", "\"station\":\"b\",\"pid\":1")},
       "@PIC@: a frozen picture, but no measurement of its frame is logged before @LOG@:2\n",
       1},
      {"a watch's frame lines are no measurement a save holds, and a seed may be a string",
       {kSpacers,
        R"({"command":"spacers","pid":1,"seed":"x","frame":1,"spacers":{"count":3,"text":"3"}})",
        R"({"command":"all","pid":1,"frame":2,"spacers":{"count":3,"text":"3"},"cross":{}})",
        kFrozenSave},
       "@PIC@: ok\n",
       0},
      {"fields of the wrong kind, each a finding; the other lines still checked",
       {liveSaveWith("lost", R"("3")"), R"({"command":5})", liveSaveWith("frozen", R"("yes")"),
        liveSaveWith("sha256", "null"), liveSaveWith("file", "5"), liveSaveWith("pid", R"("1")"),
        R"({"command":"save","pid":1,"file":"d:/temp/bu.bmp","frozen":false,"sha256":"@SHA@","history":null,"historyError":5})",
        kLiveSave},
       "@LOG@:1: \"lost\" is \"3\", not a count of lines\n"
       "@LOG@:2: \"command\" is 5, not a string\n"
       "@LOG@:3: \"frozen\" is \"yes\", not true or false\n"
       "@LOG@:4: \"sha256\" is null, not a string\n"
       "@LOG@:5: \"file\" is 5, not a string\n"
       "@LOG@:6: \"pid\" is \"1\", not a whole number\n"
       "@LOG@:7: \"historyError\" is 5, not a string\n"
       "@PIC@: ok\n",
       1},
      {"a frozen save after a measurement whose hash is not a string",
       {replaced(kSpacers, R"("@SHA@")", "null"), kFrozenSave},
       "@LOG@:1: \"sha256After\" is null, not a string\n"
       "@PIC@: a frozen picture, but the measurement before it on @LOG@:1 cannot be checked\n",
       1},
      {"fields a line must carry",
       {R"({"command":"spacers","pid":1})", R"({"command":"save","file":"d:/temp/bu.bmp","sha256":"@SHA@","history":"@PIC@"})"},
       "@LOG@:1: no \"sha256After\" on a spacers line\n"
       "@LOG@:2: no \"pid\" on a save line\n"
       "@LOG@:2: no \"frozen\" on a save line\n",
       1},
      {"history entries that are no picture file",
       {liveSaveWith("history", R"("@DIR@/fifo")"), liveSaveWith("history", R"("@DIR@")")},
       "@DIR@/fifo: is a FIFO, not a regular file\n@DIR@: is a directory, not a regular file\n",
       1},
      {"a line break in a history path", {liveSaveWith("history", R"("@DIR@/a\nb.bmp")")}, "@DIR@/a?b.bmp: ok\n", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string log;
    for (const std::string& line : c.lines) log += Filled(line) + "\n";
    test_support::WriteFile(Log(), log);
    const ProgramRun run = Verify(Log().string());
    ASSERT_TRUE(run.exited) << "signal " << run.signal << (run.timedOut ? ", timed out" : "");
    EXPECT_EQ(run.out, Filled(c.out));
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.exitStatus, c.status);
  }
}

// A log far larger than one read, its lines split anywhere between reads:
// every line is read whole, up to the longest the reader takes.
TEST_F(VerifyLog, LinesOfAnyLengthAreReadWholeUpToTheLimit) {
  const auto padded = [&](size_t length) {  // kSpacers, padded to `length` bytes by its source
    const std::string line = Filled(R"({"command":"spacers","pid":1,"source":"","sha256After":"@SHA@"})");
    const size_t at = line.find(R"("",)") + 1;
    return line.substr(0, at) + std::string(length - line.size(), 's') + line.substr(at);
  };
  std::string lines;
  for (size_t i = 0; i < 3000; ++i) lines += padded(200 + i * 37 % 1000) + "\n";
  for (const size_t longest : {size_t(1) << 20, (size_t(1) << 20) + 1}) {
    SCOPED_TRACE(longest);
    test_support::WriteFile(Log(), Filled(lines + padded(longest) + "\n" + kFrozenSave + "\n"));
    const ProgramRun run = Verify(Log().string());
    if (longest == size_t(1) << 20) {
      EXPECT_EQ(run.out, Filled("@PIC@: ok\n"));
      EXPECT_EQ(run.exitStatus, 0);
    } else {
      EXPECT_EQ(run.out, Filled("@LOG@:3001: longer than any line the station writes (over 1048576 bytes); the rest "
                                "of the log is not read\n"));
      EXPECT_EQ(run.exitStatus, 1);
    }
    EXPECT_EQ(run.err, "");
  }
}

// A log verify cannot read to its end is an error, never a shift that holds.
TEST_F(VerifyLog, ALogThatCannotBeReadIsAnError) {
  test_support::WriteFile(dir_.path() / "empty.jsonl", std::string());
  const struct {
    std::string log;
    std::string out, err;
  } cases[] = {
      {"@DIR@/missing.jsonl", "", "freeze-measure: @DIR@/missing.jsonl: No such file or directory\n"},
      {"@DIR@", "", "freeze-measure: @DIR@: Is a directory\n"},
      {"@DIR@/empty.jsonl", "", "freeze-measure: @DIR@/empty.jsonl: holds no line\n"},
      {"@DIR@/fifo", "", "freeze-measure: @DIR@/fifo: holds no line\n"},  // nobody writes to it
      {"/proc/self/mem", "", "freeze-measure: /proc/self/mem: Input/output error\n"},  // address 0: a read error
      // A line without end: refused once longer than any the station writes.
      {"/dev/zero", "/dev/zero:1: longer than any line the station writes (over 1048576 bytes); the rest of the log is not read\n", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.log);
    const ProgramRun run = Verify(Filled(c.log));
    ASSERT_TRUE(run.exited) << "signal " << run.signal << (run.timedOut ? ", timed out" : "");
    EXPECT_EQ(run.out, Filled(c.out));
    EXPECT_EQ(run.err, Filled(c.err));
    EXPECT_EQ(run.exitStatus, 1);
  }
  // A good log after a bad one is still checked, and the status stays 1.
  test_support::WriteFile(Log(), Filled(kLiveSave + "\n"));
  const ProgramRun both = test_support::RunProgram(kTool, {"verify", dir_.str(), Log().string()});
  EXPECT_EQ(both.out, Filled("@PIC@: ok\n"));
  EXPECT_EQ(both.err, Filled("freeze-measure: @DIR@: Is a directory\n"));
  EXPECT_EQ(both.exitStatus, 1);
}

}  // namespace
