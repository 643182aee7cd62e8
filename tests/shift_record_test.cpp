// The shift's record through the real window on a picture-file source: the
// results log's lines for real clicks (their results as freeze-measure
// --json gives them for the same picture), the picture history beside each
// bu.bmp, a full disk and a read-only history folder, two stations appending
// to one log at once, and freeze-measure verify over a shift.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <png.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "ClickTime.h"
#include "FramePixels.h"
#include "JsonLine.h"
#include "PixelHash.h"
#include "PngFile.h"
#include "SaveHistory.h"
#include "Tfreeze.h"
#include "cepci32/Scene.h"
#include "CrossLocate.h"
#include "SpacerCount.h"
#include "cross_picture.h"
#include "support/Files.h"
#include "support/JsonSamples.h"
#include "support/MessageLog.h"
#include "support/Program.h"
#include "support/ScenePicture.h"
#include "support/StationWindow.h"
#include "support/TempDir.h"
#include "support/TestApplication.h"
#include "vcl/BmpFile.h"
#include "vcl/ReplacingFile.h"

using namespace test_support;
namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

FREEZE_UNATTENDED_TEST_APPLICATION();

namespace {

const std::string kTool = std::string(FREEZE_BINARY_DIR) + "/tools/freeze-measure";

// The picture the card delivers on every grab: a frame of the scene as a
// bottom-up 24-bit BMP, which arrives in the frame buffer byte for byte. Its
// cross leans clearly, so the log carries an angle.
Bytes ScenePicture() {
  uint64_t frame = 0;
  while (frame < 10000 && std::abs(cepci32::sceneTruth(1, frame).crossLeanDegrees) < 0.8) ++frame;
  return test_support::ScenePicture(1, frame);
}

void WriteBytes(const fs::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::string PixelHashOf(const Bytes& bmp) {
  return PixelSha256(bmp.data() + kBmpHeaderSize, bmp.size() - kBmpHeaderSize);
}

// Whether `text` has the shape `shape`: '#' stands for a digit, anything
// else for itself.
bool HasShape(const std::string& text, const std::string& shape) {
  if (text.size() != shape.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (shape[i] == '#' ? !std::isdigit(static_cast<unsigned char>(text[i])) : text[i] != shape[i]) return false;
  }
  return true;
}

std::string HostName() {
  char host[256] = {};
  gethostname(host, sizeof host - 1);
  return host;
}

// "20261222-080509-042" of "2026-12-22T08:05:09.042-03:30"
std::string StampOf(const std::string& t) {
  return t.substr(0, 4) + t.substr(5, 2) + t.substr(8, 2) + "-" + t.substr(11, 2) + t.substr(14, 2) +
         t.substr(17, 2) + "-" + t.substr(20, 3);
}

// Every line of the log, each of which must be a whole JSON object.
std::vector<JsonRecord> LogLines(const fs::path& path) {
  std::vector<JsonRecord> lines;
  for (const std::string& text : ReadLines(path)) {
    lines.push_back(JsonRecord::parse(text, nullptr, false));
    EXPECT_TRUE(lines.back().is_object()) << "not a whole line: " << text;
    if (lines.back().is_object()) test_support::KeepJsonLines("results-log", text);
  }
  return lines;
}

// What the process writes to standard error meanwhile.
class StandardErrorCapture {
 public:
  explicit StandardErrorCapture(fs::path file) : file_(std::move(file)) {
    std::cerr.flush();
    saved_ = dup(STDERR_FILENO);
    const int fd = open(file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, STDERR_FILENO);
    close(fd);
  }
  ~StandardErrorCapture() { Finish(); }
  std::string Finish() {
    if (saved_ >= 0) {
      std::cerr.flush();
      dup2(saved_, STDERR_FILENO);
      close(saved_);
      saved_ = -1;
    }
    return ReadFileText(file_);
  }

 private:
  fs::path file_;
  int saved_ = -1;
};

// Runs the window with both settings on a folder of its own: the picture
// source, drive d: with its temp folder, the log, the history and the
// message boxes' log.
class ShiftRecord : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(Drive() / "temp");
    fs::create_directories(History());
    WriteBytes(Picture(), picture_);
    oldBoxLog_ = getenv("FREEZE_MESSAGE_LOG") ? getenv("FREEZE_MESSAGE_LOG") : "";
    // A fixed offset, half an hour off the hour, so its sign and minutes show.
    setenv("TZ", "XST+3:30", 1);
    tzset();
    unsetenv("FREEZE_STATION");
    for (const auto& [name, value] : std::map<std::string, std::string>{
             {"CEPCI32_SOURCE", "file:" + Picture().string()},
             {"FREEZE_DRIVE_D", Drive().string()},
             {"FREEZE_RESULTS_LOG", Log().string()},
             {"FREEZE_SAVE_HISTORY", History().string()},
             {"FREEZE_MESSAGE_LOG", BoxLog().string()}}) {
      setenv(name.c_str(), value.c_str(), 1);
    }
    boxes_ = std::make_unique<MessageLogCursor>(BoxLog().string());
    ASSERT_NO_FATAL_FAILURE(OpenStationWindow(form_));
    ASSERT_TRUE(WaitUntilLive(form_));
    ASSERT_TRUE(WaitForThePicture());
  }
  void TearDown() override {
    delete form_;
    for (const char* name : {"CEPCI32_SOURCE", "FREEZE_DRIVE_D", "FREEZE_RESULTS_LOG", "FREEZE_SAVE_HISTORY", "TZ"}) {
      unsetenv(name);
    }
    tzset();
    setenv("FREEZE_MESSAGE_LOG", oldBoxLog_.c_str(), 1);
  }

  fs::path Drive() const { return dir_.path() / "drive"; }
  fs::path SavedFile() const { return Drive() / "temp" / "bu.bmp"; }
  fs::path History() const { return dir_.path() / "history"; }
  fs::path Log() const { return dir_.path() / "results.jsonl"; }
  fs::path Picture() const { return dir_.path() / "picture.bmp"; }
  fs::path BoxLog() const { return dir_.path() / "boxes.log"; }

  // The live frame buffer holds the picture file's rows again.
  bool WaitForThePicture() {
    return PumpUntil([&] {
      return std::memcmp(form_->Ceyes1->ImageBits, picture_.data() + kBmpHeaderSize, kFrameBytes) == 0;
    });
  }
  std::vector<std::string> BoxTexts() {
    std::vector<std::string> texts;
    for (const LoggedBox& box : boxes_->Next()) texts.push_back(box.text);
    return texts;
  }
  std::vector<fs::path> HistoryFiles() const {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(History())) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
  }
  ProgramRun Verify() { return RunProgram(kTool, {"verify", Log().string()}); }

  const Bytes picture_ = ScenePicture();
  TempDir dir_;
  Tfreeze* form_ = nullptr;
  std::unique_ptr<MessageLogCursor> boxes_;
  std::string oldBoxLog_;
};

// What freeze-measure --json prints for the picture file.
JsonRecord Measured(const std::string& command, const fs::path& picture) {
  const ProgramRun run = RunProgram(kTool, {"--json", command, picture.string()});
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  test_support::KeepJsonLines("measure", run.out);
  return JsonRecord::parse(run.out, nullptr, false);
}

TEST_F(ShiftRecord, ClicksAppendTheirLinesAndTheHistoryKeepsEachSavedPicture) {
  ClickButton(form_->freeze);
  ClickButton(form_->Button1);
  ClickButton(form_->saveIMG);  // frozen, with both measurements' marks
  const Bytes markedSave = ReadFile(SavedFile());
  ClickButton(form_->preview);
  ASSERT_TRUE(WaitForThePicture());
  ClickButton(form_->saveIMG);  // live
  const Bytes liveSave = ReadFile(SavedFile());
  ClickButton(form_->Button1);

  // The window did what it does without the settings.
  const JsonRecord all = Measured("all", Picture());
  const JsonRecord cross = Measured("cross", Picture());
  EXPECT_EQ(BoxTexts(), (std::vector<std::string>{all["spacers"]["text"].get<std::string>(),
                                                   all["cross"]["message"].get<std::string>(),
                                                   cross["cross"]["message"].get<std::string>()}));
  EXPECT_EQ(liveSave, picture_);

  const std::vector<JsonRecord> lines = LogLines(Log());
  ASSERT_EQ(lines.size(), 5u);
  const char* commands[] = {"spacers", "cross", "save", "save", "cross"};
  for (size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(i);
    const JsonRecord& line = lines[i];
    EXPECT_EQ(line["command"], commands[i]);
    EXPECT_TRUE(HasShape(line.value("time", ""), "####-##-##T##:##:##.###-03:30")) << line["time"];
    EXPECT_EQ(line["pid"], getpid());
    EXPECT_EQ(line["source"], "file:" + Picture().string());
    // Without FREEZE_STATION the station is its host.
    EXPECT_EQ(line["station"], HostName());
  }
  // One process: one random part, the lines counted from 1.
  const std::string process = lines[0].value("id", "").substr(0, 32);
  EXPECT_EQ(process.size(), 32u);
  EXPECT_EQ(process.find_first_not_of("0123456789abcdef"), std::string::npos) << lines[0]["id"];
  for (size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i]["id"], process + "-" + std::to_string(i + 1));
  }
  // The results are freeze-measure's on the same picture, clicked in the
  // same order: spacers then cross on the marked frame, and later the cross
  // alone on the live picture.
  EXPECT_EQ(lines[0]["spacers"], all["spacers"]);
  EXPECT_EQ(lines[1]["cross"], all["cross"]);
  EXPECT_EQ(lines[4]["cross"], cross["cross"]);
  EXPECT_TRUE(lines[4]["cross"]["theta"].is_number_float()) << lines[4].dump();
  // Exactly these fields, in this order.
  using Keys = std::vector<std::string>;
  const Keys common = {"time", "command", "id", "station", "pid", "source"};
  const auto keysOf = [](const JsonRecord& line) {
    Keys keys;
    for (const auto& item : line.items()) keys.push_back(item.key());
    return keys;
  };
  const auto plus = [](Keys keys, const Keys& more) {
    keys.insert(keys.end(), more.begin(), more.end());
    return keys;
  };
  EXPECT_EQ(keysOf(lines[0]), plus(common, {"spacers", "sha256Before", "sha256After"}));
  EXPECT_EQ(keysOf(lines[1]), plus(common, {"cross", "sha256Before", "sha256After"}));
  EXPECT_EQ(keysOf(lines[2]), plus(common, {"file", "frozen", "sha256", "history"}));
  EXPECT_EQ(keysOf(lines[3]), keysOf(lines[2]));
  EXPECT_EQ(keysOf(lines[4]), keysOf(lines[1]));

  // The hashes chain the frame from grab through marks to the saved picture.
  const std::string pristine = PixelHashOf(picture_);
  EXPECT_EQ(lines[0]["sha256Before"], pristine);
  EXPECT_NE(lines[0]["sha256After"], pristine);
  EXPECT_EQ(lines[1]["sha256Before"], lines[0]["sha256After"]);
  EXPECT_EQ(lines[2]["sha256"], lines[1]["sha256After"]);
  EXPECT_EQ(lines[2]["sha256"], PixelHashOf(markedSave));
  EXPECT_EQ(lines[3]["sha256"], pristine);
  EXPECT_EQ(lines[4]["sha256Before"], pristine);
  EXPECT_EQ(lines[2]["frozen"], true);
  EXPECT_EQ(lines[3]["frozen"], false);

  // Each save's history picture holds that click's bu.bmp, under the
  // click's own time; nothing else is left in the folder.
  const std::vector<fs::path> kept = HistoryFiles();
  ASSERT_EQ(kept.size(), 2u);
  const std::pair<size_t, const Bytes*> saves[] = {{2, &markedSave}, {3, &liveSave}};
  for (const auto& [index, bytes] : saves) {
    const JsonRecord& line = lines[index];
    EXPECT_EQ(line["file"], "d:/temp/bu.bmp");
    const fs::path history = line.value("history", "");
    EXPECT_EQ(history.parent_path(), History());
    EXPECT_EQ(ReadFile(history), *bytes);
    // bu-YYYYMMDD-HHMMSS-mmm.bmp from the line's own time
    EXPECT_EQ(history.filename(), "bu-" + StampOf(line["time"]) + ".bmp");
  }
}

TEST_F(ShiftRecord, FullDiskAndReadOnlyHistoryKeepTheFlowAndCountTheGap) {
  ClickButton(form_->freeze);
  ClickButton(form_->saveIMG);
  const Bytes good = ReadFile(SavedFile());
  ASSERT_EQ(HistoryFiles().size(), 1u);
  BoxTexts();

  // A file-size limit stops writes as a full disk does: first part-way
  // through a log line, then at its very start; the picture cannot be
  // written either. The limit lies far above the boxes' and standard
  // error's files, which must still be written.
  StandardErrorCapture capture(dir_.path() / "stderr.txt");
  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  const auto limitAt = [&](uintmax_t size) {
    rlimit small = old;
    small.rlim_cur = size;
    setrlimit(RLIMIT_FSIZE, &small);
  };
  const uintmax_t logSize = fs::file_size(Log());
  ASSERT_GT(logSize, 4 * fs::file_size(BoxLog()));
  limitAt(logSize + 10);
  ClickButton(form_->Button1);
  limitAt(fs::file_size(Log()));
  ClickButton(form_->saveIMG);
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);
  const std::string fullDisk = capture.Finish();

  const std::vector<std::string> boxes = BoxTexts();
  ASSERT_EQ(boxes.size(), 2u);
  // The window stayed frozen on the picture since the spacer count, which
  // marked it.
  CrossPicture marked;
  std::memcpy(marked.bits(), picture_.data() + kBmpHeaderSize, kFrameBytes);
  CountSpacers(marked.bits());
  EXPECT_EQ(boxes[0], LocateCross(marked).message);
  EXPECT_EQ(boxes[1], "Stream write error.");
  EXPECT_EQ(ReadFile(SavedFile()), good);
  EXPECT_EQ(HistoryFiles().size(), 1u);  // a save that failed keeps no picture
  EXPECT_EQ(std::distance(fs::directory_iterator(Drive() / "temp"), fs::directory_iterator()), 1);
  // Once a click, naming the file and why.
  const std::string logFailure = "freeze: results log " + Log().string() + ": line lost: ";
  EXPECT_NE(fullDisk.find(logFailure + "only 10 of "), std::string::npos) << fullDisk;
  EXPECT_NE(fullDisk.find(logFailure + std::strerror(EFBIG)), std::string::npos) << fullDisk;
  EXPECT_EQ(std::count(fullDisk.begin(), fullDisk.end(), '\n'), 2) << fullDisk;

  // A read-only history folder: the save itself goes on unchanged.
  ASSERT_EQ(chmod(History().c_str(), 0555), 0);
  StandardErrorCapture readOnly(dir_.path() / "stderr2.txt");
  ClickButton(form_->saveIMG);
  const std::string readOnlyText = readOnly.Finish();
  chmod(History().c_str(), 0755);  // so the folder can be removed with its picture
  EXPECT_TRUE(BoxTexts().empty());
  const Bytes saved = ReadFile(SavedFile());
  EXPECT_NE(saved, good);  // the frame carries the cross marks since
  EXPECT_EQ(HistoryFiles().size(), 1u);
  const std::string historyFailure = "freeze: save history " + History().string() + "/bu-";
  EXPECT_EQ(readOnlyText.rfind(historyFailure, 0), 0u) << readOnlyText;
  EXPECT_TRUE(HasShape(readOnlyText.substr(historyFailure.size()), "########-######-###.bmp: " +
                                                                     std::string(std::strerror(EACCES)) + "\n"))
      << readOnlyText;

  // The piece of the line cut short stands on a line of its own; the next
  // whole line counts the two lost.
  const std::vector<std::string> text = ReadLines(Log());
  ASSERT_EQ(text.size(), 4u);
  EXPECT_EQ(text[2].size(), 10u);
  EXPECT_TRUE(JsonRecord::parse(text[2], nullptr, false).is_discarded());
  const JsonRecord after = JsonRecord::parse(text[3]);
  EXPECT_EQ(after["command"], "save");
  EXPECT_EQ(after["lost"], 2);
  EXPECT_EQ(after["history"], nullptr);
  EXPECT_EQ(after["historyError"], std::strerror(EACCES));
  EXPECT_FALSE(after.contains("error"));
  EXPECT_EQ(after["sha256"], PixelHashOf(saved));
}

// A save that cannot write bu.bmp: the box the station shows without a
// record, and a line with its message, no hash and no history picture.
TEST_F(ShiftRecord, AFailedSaveLogsItsErrorAndKeepsNoPicture) {
  fs::remove_all(Drive() / "temp");
  ClickButton(form_->saveIMG);
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Cannot create file d:/temp/bu.bmp."});
  EXPECT_TRUE(HistoryFiles().empty());
  const std::vector<JsonRecord> lines = LogLines(Log());
  ASSERT_EQ(lines.size(), 1u);
  // The exception's message; the box adds its closing dot.
  EXPECT_EQ(lines[0]["error"], "Cannot create file d:/temp/bu.bmp");
  EXPECT_EQ(lines[0]["frozen"], false);
  EXPECT_FALSE(lines[0].contains("sha256"));
  EXPECT_FALSE(lines[0].contains("history"));
}

TEST_F(ShiftRecord, VerifyPassesAGoodShiftAndNamesAnEditedOrMissingPicture) {
  ClickButton(form_->freeze);
  ClickButton(form_->saveIMG);  // frozen
  ClickButton(form_->preview);
  ASSERT_TRUE(WaitForThePicture());
  ClickButton(form_->saveIMG);  // live
  ClickButton(form_->Button1);
  ClickButton(form_->saveIMG);  // frozen after the cross
  std::vector<fs::path> kept;
  for (const JsonRecord& line : LogLines(Log())) {
    if (line["command"] == "save") kept.push_back(line.value("history", ""));
  }
  ASSERT_EQ(kept.size(), 3u);
  ASSERT_EQ(HistoryFiles().size(), 3u);

  const ProgramRun good = Verify();
  EXPECT_EQ(good.exitStatus, 0) << good.out << good.err;
  EXPECT_EQ(good.out, kept[0].string() + ": ok\n" + kept[1].string() + ": ok\n" + kept[2].string() + ": ok\n");

  // One pixel changed in the first picture.
  const Bytes first = ReadFile(kept[0]);
  Bytes edited = first;
  edited[kBmpHeaderSize + 1000] ^= 0x01;
  WriteBytes(kept[0], edited);
  const ProgramRun editedRun = Verify();
  EXPECT_EQ(editedRun.exitStatus, 1);
  EXPECT_EQ(editedRun.out.rfind(kept[0].string() + ": its pixels are not those the log holds", 0), 0u)
      << editedRun.out;
  WriteBytes(kept[0], first);

  // The last picture gone.
  fs::remove(kept[2]);
  const ProgramRun missing = Verify();
  EXPECT_EQ(missing.exitStatus, 1);
  EXPECT_NE(missing.out.find(kept[1].string() + ": ok\n"), std::string::npos);
  EXPECT_NE(missing.out.find(kept[2].string() + ": "), std::string::npos) << missing.out;
  EXPECT_EQ(missing.out.find(kept[2].string() + ": ok"), std::string::npos);
  WriteBytes(kept[2], ReadFile(kept[1]));  // there again, but the live picture

  // A frozen picture whose hash matches its save line but not the frame
  // its measurement logged: the log's own chain is broken.
  std::vector<std::string> text = ReadLines(Log());
  JsonRecord last = JsonRecord::parse(text.back());
  last["sha256"] = PixelHashOf(ReadFile(kept[1]));
  text.back() = last.dump();
  std::ofstream(Log(), std::ios::trunc) << [&] {
    std::string all;
    for (const std::string& line : text) all += line + "\n";
    return all;
  }();
  const ProgramRun broken = Verify();
  EXPECT_EQ(broken.exitStatus, 1);
  EXPECT_NE(broken.out.find(kept[2].string() + ": not the frame the measurement on " + Log().string() + ":4 left"),
            std::string::npos)
      << broken.out;
}

// The same shift with FREEZE_SAVE_HISTORY_FORMAT=png.
class ShiftRecordPng : public ShiftRecord {
 protected:
  void SetUp() override {
    setenv("FREEZE_SAVE_HISTORY_FORMAT", "png", 1);
    ShiftRecord::SetUp();
  }
  void TearDown() override {
    ShiftRecord::TearDown();
    unsetenv("FREEZE_SAVE_HISTORY_FORMAT");
  }
};

// A PNG's pixels as libpng reads them, laid out as the frame buffer holds
// them (bottom row first, blue, green, red); empty when it is no PNG.
Bytes PngFramePixels(const fs::path& file) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, file.c_str())) return {};
  image.format = PNG_FORMAT_BGR;
  Bytes pixels(PNG_IMAGE_SIZE(image));
  const auto stride = -static_cast<png_int_32>(PNG_IMAGE_ROW_STRIDE(image));  // negative: bottom row first
  if (!png_image_finish_read(&image, nullptr, pixels.data(), stride, nullptr)) return {};
  return pixels;
}

TEST_F(ShiftRecordPng, KeepsThePixelsTheLogHashesAndVerifyCatchesAnEditedPicture) {
  ClickButton(form_->freeze);
  ClickButton(form_->saveIMG);  // frozen, marked
  const Bytes marked = ReadFile(SavedFile());
  ClickButton(form_->preview);
  ASSERT_TRUE(WaitForThePicture());
  ClickButton(form_->saveIMG);  // live
  const Bytes live = ReadFile(SavedFile());
  EXPECT_EQ(live, picture_) << "bu.bmp stays a BMP";

  std::vector<JsonRecord> saves;
  for (const JsonRecord& line : LogLines(Log())) {
    if (line["command"] == "save") saves.push_back(line);
  }
  ASSERT_EQ(saves.size(), 2u);
  const Bytes* saved[] = {&marked, &live};
  std::vector<fs::path> kept;
  for (size_t i = 0; i < saves.size(); ++i) {
    const fs::path history = saves[i].value("history", "");
    kept.push_back(history);
    EXPECT_EQ(history.filename(), "bu-" + StampOf(saves[i]["time"]) + ".png");
    const Bytes pixels = PngFramePixels(history);
    EXPECT_TRUE(pixels == Bytes(saved[i]->begin() + kBmpHeaderSize, saved[i]->end())) << history;
    EXPECT_EQ(PixelSha256(pixels.data(), pixels.size()), saves[i]["sha256"]);
    // Lossless and small: the scene's panel with its sensor noise.
    std::cout << history.filename() << ": " << fs::file_size(history) << " bytes, the BMP " << saved[i]->size()
              << std::endl;
    EXPECT_LT(fs::file_size(history) * 4, saved[i]->size());
  }
  EXPECT_EQ(HistoryFiles(), (std::vector<fs::path>{kept[0], kept[1]}));

  const ProgramRun good = Verify();
  EXPECT_EQ(good.exitStatus, 0) << good.out << good.err;
  EXPECT_EQ(good.out, kept[0].string() + ": ok\n" + kept[1].string() + ": ok\n");

  // One pixel changed, written as a good PNG again; then a PNG cut short.
  const Bytes original = ReadFile(kept[1]);
  Bytes pixels = PngFramePixels(kept[1]);
  pixels[3 * 640 * 200 + 3 * 320] ^= 0x10;
  PngPixels frame;
  frame.pixels = pixels.data();
  frame.width = 640;
  frame.height = 480;
  frame.stride = 640 * 3;
  frame.bottomUp = true;
  frame.bgr = true;
  const std::string edited = EncodePng(frame, 6);
  WriteBytes(kept[1], Bytes(edited.begin(), edited.end()));
  const ProgramRun editedRun = Verify();
  EXPECT_EQ(editedRun.exitStatus, 1);
  EXPECT_EQ(editedRun.out, kept[0].string() + ": ok\n" + kept[1].string() +
                               ": its pixels are not those the log holds for it (" + Log().string() + ":3)\n");
  WriteBytes(kept[1], Bytes(original.begin(), original.begin() + original.size() / 2));
  const ProgramRun cut = Verify();
  EXPECT_EQ(cut.exitStatus, 1);
  EXPECT_EQ(cut.out.find(kept[1].string() + ": ok"), std::string::npos) << cut.out;
  EXPECT_NE(cut.out.find(kept[1].string() + ": "), std::string::npos) << cut.out;
}

TEST(ShiftRecordScene, NamesTheSceneByItsSeed) {
  TempDir dir;
  const fs::path log = dir.path() / "results.jsonl";
  setenv("FREEZE_RESULTS_LOG", log.c_str(), 1);
  setenv("CEPCI32_SEED", "7", 1);
  setenv("FREEZE_STATION", "line 3 \"west\" \xE7\xB7\x9A", 1);
  Tfreeze* form = nullptr;
  ASSERT_NO_FATAL_FAILURE(OpenStationWindow(form));
  ASSERT_TRUE(WaitUntilLive(form));
  ClickButton(form->freeze);
  delete form;
  unsetenv("FREEZE_RESULTS_LOG");
  unsetenv("CEPCI32_SEED");
  unsetenv("FREEZE_STATION");
  const std::vector<JsonRecord> lines = LogLines(log);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0]["station"], "line 3 \"west\" \xE7\xB7\x9A");
  EXPECT_EQ(lines[0]["source"], "scene");
  EXPECT_EQ(lines[0]["seed"], 7);
}

// This test program's arguments that run the station child below.
const std::vector<std::string> kStationChildArgs{"--gtest_also_run_disabled_tests",
                                                 "--gtest_filter=DISABLED_StationChild.ClicksUnpaced"};

// A station of TwoStationsOnOneLog: started by it as a child process
// (disabled, so that the suite never runs it on its own, nor skips it).
// FREEZE_TEST_STATION_FILE_LIMIT: the station's files stop growing at that
// size, as on a full disk.
TEST(DISABLED_StationChild, ClicksUnpaced) {
  const char* clicks = getenv("FREEZE_TEST_STATION_CLICKS");
  ASSERT_NE(clicks, nullptr) << "runs only as a child of TwoStationsOnOneLog";
  if (const char* limit = getenv("FREEZE_TEST_STATION_FILE_LIMIT")) {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit size{std::strtoull(limit, nullptr, 10), RLIM_INFINITY};
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &size), 0);
  }
  Tfreeze* form = nullptr;
  ASSERT_NO_FATAL_FAILURE(OpenStationWindow(form));
  ASSERT_TRUE(WaitUntilLive(form));
  TButton* const rotation[] = {form->freeze, form->Button1, form->saveIMG, form->preview};
  for (int i = 0; i < std::atoi(clicks); ++i) ClickButton(rotation[i % 4]);
  delete form;
}

TEST(TwoStationsOnOneLog, LeaveOnlyWholeLines) {
  TempDir dir;
  const Bytes picture = ScenePicture();
  WriteBytes(dir.path() / "picture.bmp", picture);
  constexpr int kClicks = 400;  // 300 logged: 計數spacers, 十字定位 and 儲存影像 (no drive: its error)
  const fs::path log = dir.path() / "shared.jsonl";
  std::vector<std::unique_ptr<Program>> stations;
  for (int i = 0; i < 2; ++i) {
    stations.push_back(std::make_unique<Program>(
        "/proc/self/exe",
        std::map<std::string, std::string>{{"FREEZE_TEST_STATION_CLICKS", std::to_string(kClicks)},
                                           {"FREEZE_RESULTS_LOG", log.string()},
                                           {"CEPCI32_SOURCE", "file:" + (dir.path() / "picture.bmp").string()},
                                           {"CEPCI32_PACING", "off"}},
        kStationChildArgs, Program::Output::Collect));
  }
  std::vector<ProgramRun> runs;
  for (auto& station : stations) runs.push_back(station->Wait(240000));
  for (const ProgramRun& run : runs) ASSERT_EQ(run.exitStatus, 0) << run.out << run.err;

  const std::string all = ReadFileText(log);
  ASSERT_FALSE(all.empty());
  EXPECT_EQ(all.back(), '\n');
  std::map<int64_t, int> linesOf;
  std::set<std::string> ids, processParts;
  for (const JsonRecord& line : LogLines(log)) {
    if (!line.is_object()) continue;
    ++linesOf[line.value("pid", int64_t(0))];
    ids.insert(line.value("id", ""));
    processParts.insert(line.value("id", "").substr(0, 32));
  }
  ASSERT_EQ(linesOf.size(), 2u);
  for (const auto& [pid, count] : linesOf) EXPECT_EQ(count, kClicks / 4 * 3) << pid;
  // Every line its own id; each process its own random part.
  EXPECT_EQ(ids.size(), size_t(kClicks / 4 * 3 * 2));
  EXPECT_EQ(processParts.size(), 2u);
}

// A station started on its own: `clicks` of the rotation 計數spacers,
// 十字定位, 儲存影像, 重新擷取, on the scene picture, logging to `log`.
ProgramRun RunStation(const fs::path& log, int clicks, std::map<std::string, std::string> env = {}) {
  const TempDir dir;
  WriteBytes(dir.path() / "picture.bmp", ScenePicture());
  env.insert({{"FREEZE_TEST_STATION_CLICKS", std::to_string(clicks)},
              {"FREEZE_RESULTS_LOG", log.string()},
              {"CEPCI32_SOURCE", "file:" + (dir.path() / "picture.bmp").string()},
              {"CEPCI32_PACING", "off"}});
  Program station("/proc/self/exe", env, kStationChildArgs, Program::Output::Collect);
  return station.Wait(60000);
}

// A full disk cut one station's line short; the next line, the other
// station's, starts on a line of its own, and that station lost nothing.
TEST(TwoStationsOnOneLog, APieceOfOneStationsLineStandsAloneWhenTheOtherWritesNext) {
  TempDir dir;
  const fs::path log = dir.path() / "shared.jsonl";
  const std::string earlier = "{\"command\":\"spacers\",\"pid\":1}\n";
  WriteBytes(log, Bytes(earlier.begin(), earlier.end()));
  const ProgramRun cut =
      RunStation(log, 1, {{"FREEZE_TEST_STATION_FILE_LIMIT", std::to_string(earlier.size() + 100)}});
  ASSERT_TRUE(cut.exited) << cut.err;
  EXPECT_NE(cut.err.find("freeze: results log " + log.string() + ": line lost: only 100 of "), std::string::npos)
      << cut.err;
  const ProgramRun next = RunStation(log, 1);
  ASSERT_EQ(next.exitStatus, 0) << next.err;
  EXPECT_EQ(next.err.find("results log"), std::string::npos) << next.err;

  const std::vector<std::string> text = ReadLines(log);
  ASSERT_EQ(text.size(), 3u) << ReadFileText(log);
  EXPECT_EQ(text[0] + "\n", earlier);
  EXPECT_EQ(text[1].size(), 100u);
  const JsonRecord line = JsonRecord::parse(text[2], nullptr, false);
  ASSERT_TRUE(line.is_object()) << text[2];
  EXPECT_EQ(line["command"], "spacers");
  EXPECT_FALSE(line.contains("lost"));
}

// A log that is no regular file is never waited on: each line is lost and
// said so, and the station goes on (a FIFO nobody reads would block open(2)).
TEST(ResultsLogFile, AFifoADeviceOrAFolderIsRefusedWithoutWaiting) {
  TempDir dir;
  ASSERT_EQ(mkfifo((dir.path() / "fifo").c_str(), 0644), 0);
  fs::create_directory(dir.path() / "folder");
  const std::pair<fs::path, const char*> logs[] = {{dir.path() / "fifo", "is a FIFO, not a regular file"},
                                                   {"/dev/full", "is a character device, not a regular file"},
                                                   {dir.path() / "folder", "is a directory, not a regular file"}};
  for (const auto& [log, why] : logs) {
    SCOPED_TRACE(log);
    const ProgramRun run = RunStation(log, 3);
    ASSERT_TRUE(run.exited) << "the station did not end: " << run.err;
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    const std::string lost = "freeze: results log " + log.string() + ": line lost: " + why + "\n";
    size_t count = 0;
    for (size_t at = run.err.find(lost); at != std::string::npos; at = run.err.find(lost, at + 1)) ++count;
    EXPECT_EQ(count, 3u) << run.err;
  }
  EXPECT_EQ(fs::status(dir.path() / "fifo").type(), fs::file_type::fifo);
}

TEST(SaveHistory, NeverReplacesAPicture) {
  TempDir dir;
  const std::string stamp = "20261222-080509-042";
  const Bytes a(100, 'a'), b(100, 'b'), c(100, 'c');
  std::string why;
  EXPECT_EQ(KeepInHistory(dir.str(), stamp, a, why), dir.str() + "/bu-" + stamp + ".bmp");
  EXPECT_EQ(KeepInHistory(dir.str(), stamp, b, why), dir.str() + "/bu-" + stamp + "-1.bmp");
  // A read-only picture of that name is stepped over like any other.
  ASSERT_EQ(chmod((dir.str() + "/bu-" + stamp + "-1.bmp").c_str(), 0444), 0);
  EXPECT_EQ(KeepInHistory(dir.str(), stamp, c, why), dir.str() + "/bu-" + stamp + "-2.bmp");
  EXPECT_EQ(ReadFile(dir.path() / ("bu-" + stamp + ".bmp")), a);
  EXPECT_EQ(ReadFile(dir.path() / ("bu-" + stamp + "-1.bmp")), b);
  EXPECT_EQ(ReadFile(dir.path() / ("bu-" + stamp + "-2.bmp")), c);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 3);
}

// A missing folder is made with the folders above it at the first save; a
// folder marked read-only is neither written nor made into (even by root),
// and a file in a folder's place is no folder.
TEST(SaveHistory, AMissingFolderIsMadeButNotInsideOneMarkedReadOnly) {
  TempDir dir;
  const std::string stamp = "20261222-080509-042";
  const Bytes a(100, 'a');
  std::string why;
  const std::string made = dir.str() + "/shift/2026/pictures";
  EXPECT_EQ(KeepInHistory(made + "/", stamp, a, why), made + "/bu-" + stamp + ".bmp") << why;
  EXPECT_EQ(ReadFile(made + "/bu-" + stamp + ".bmp"), a);

  fs::create_directory(dir.path() / "locked");
  ASSERT_EQ(chmod((dir.path() / "locked").c_str(), 0555), 0);
  WriteBytes(dir.path() / "file", a);
  const std::pair<std::string, int> refused[] = {{dir.str() + "/locked", EACCES},
                                                 {dir.str() + "/locked/pictures/day", EACCES},
                                                 {dir.str() + "/file/pictures", ENOTDIR}};
  for (const auto& [folder, error] : refused) {
    SCOPED_TRACE(folder);
    EXPECT_EQ(KeepInHistory(folder, stamp, a, why), "");
    EXPECT_EQ(why, std::strerror(error));
  }
  EXPECT_TRUE(fs::is_empty(dir.path() / "locked"));
}

// Where the history folder is a drive path, or one whose name is not UTF-8:
// the station started with FREEZE_SAVE_HISTORY=`history`, one save, its log
// line and what the station said on standard error.
struct HistorySave {
  JsonRecord line;
  std::string err;
};
HistorySave SaveWithHistory(const TempDir& dir, const std::string& history) {
  const fs::path log = dir.path() / "results.jsonl", picture = dir.path() / "picture.bmp";
  fs::create_directories(dir.path() / "drive" / "temp");
  WriteBytes(picture, ScenePicture());
  const std::map<std::string, std::string> env = {{"CEPCI32_SOURCE", "file:" + picture.string()},
                                                  {"FREEZE_DRIVE_D", (dir.path() / "drive").string()},
                                                  {"FREEZE_RESULTS_LOG", log.string()},
                                                  {"FREEZE_SAVE_HISTORY", history}};
  for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
  HistorySave save;
  {
    StandardErrorCapture capture(dir.path() / "stderr.txt");
    Tfreeze* form = nullptr;
    OpenStationWindow(form);
    if (form && WaitUntilLive(form)) ClickButton(form->saveIMG);
    delete form;
    save.err = capture.Finish();
  }
  for (const auto& item : env) unsetenv(item.first.c_str());
  const std::vector<JsonRecord> lines = LogLines(log);
  if (lines.size() == 1) save.line = lines[0];
  return save;
}

// d:/… is saved into and logged as the host folder the drive maps it to,
// made at the first save, so verify finds the picture from the log alone.
TEST(SaveHistoryFolder, ADrivePathIsLoggedAsTheFolderItMapsTo) {
  TempDir dir;
  const HistorySave save = SaveWithHistory(dir, "d:/hist/day");
  ASSERT_TRUE(save.line.is_object()) << save.err;
  const std::string history = save.line.value("history", "");
  EXPECT_EQ(fs::path(history).parent_path(), dir.path() / "drive" / "hist" / "day") << save.line.dump();
  EXPECT_EQ(ReadFile(history), ReadFile(dir.path() / "drive" / "temp" / "bu.bmp"));
  EXPECT_EQ(save.err.find("save history"), std::string::npos) << save.err;
  const ProgramRun verify = RunProgram(kTool, {"verify", (dir.path() / "results.jsonl").string()});
  EXPECT_EQ(verify.exitStatus, 0) << verify.out << verify.err;
  EXPECT_EQ(verify.out, history + ": ok\n");
}

// A folder named in Big5 (圖片) cannot be named in the UTF-8 log: it is
// refused at start in one line, and each save says it kept no picture,
// which verify reports as such rather than as a missing picture.
TEST(SaveHistoryFolder, AFolderWhoseNameIsNotUtf8IsRefusedAtStart) {
  TempDir dir;
  const std::string big5 = "\xB9\xCF\xA4\xF9";
  fs::create_directory(dir.path() / big5);
  const HistorySave save = SaveWithHistory(dir, dir.str() + "/" + big5);
  ASSERT_TRUE(save.line.is_object()) << save.err;
  // Bytes that are not UTF-8 shown as \xNN; CF A4 happens to be a character.
  const std::string shown = dir.str() + "/\\xB9\xCF\xA4\\xF9";
  std::vector<std::string> err;
  for (const std::string& line : Lines(save.err)) {
    if (line.rfind("freeze: ", 0) == 0) err.push_back(line);
  }
  ASSERT_EQ(err.size(), 2u) << save.err;
  EXPECT_EQ(err[0], "freeze: save history " + shown +
                        ": the folder's name is not UTF-8; no picture is kept (rename the folder or choose another)");
  EXPECT_EQ(err[1].rfind("freeze: save history " + shown + "/bu-", 0), 0u) << err[1];
  EXPECT_EQ(save.line["history"], nullptr);
  EXPECT_EQ(save.line["historyError"], "the folder's name is not UTF-8");
  EXPECT_TRUE(fs::is_empty(dir.path() / big5));
  const ProgramRun verify = RunProgram(kTool, {"verify", (dir.path() / "results.jsonl").string()});
  EXPECT_EQ(verify.exitStatus, 1);
  EXPECT_NE(verify.out.find("kept in no history: the folder's name is not UTF-8"), std::string::npos) << verify.out;
}

// Another station may take the name between the check and the rename.
TEST(SaveHistory, ANameTakenWhileWritingIsNotReplaced) {
  TempDir dir;
  const std::string taken = dir.str() + "/bu-x.bmp", next = dir.str() + "/bu-x-1.bmp";
  {
    ReplacingFile file;
    ASSERT_TRUE(file.Open(taken));
    ASSERT_TRUE(file.Write("new", 3));
    std::ofstream(taken) << "other station's";
    EXPECT_FALSE(file.CommitAsNew(taken));
    EXPECT_EQ(file.Error(), EEXIST);
    EXPECT_TRUE(file.CommitAsNew(next));
  }
  EXPECT_EQ(ReadFileText(taken), "other station's");
  EXPECT_EQ(ReadFileText(next), "new");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);
}

TEST(ClickTime, GivesTheLocalTimeWithItsOffset) {
  const struct {
    const char* tz;
    const char* offset;
  } zones[] = {{"UTC0", "+00:00"}, {"XST-8", "+08:00"}, {"XST+3:30", "-03:30"}};
  for (const auto& zone : zones) {
    SCOPED_TRACE(zone.tz);
    setenv("TZ", zone.tz, 1);
    tzset();
    const auto minuteNow = [] {
      const time_t now = time(nullptr);
      tm local{};
      localtime_r(&now, &local);
      char minute[32];
      strftime(minute, sizeof minute, "%Y-%m-%dT%H:%M", &local);
      return std::string(minute);
    };
    const std::string before = minuteNow();
    const ClickTime t = ClickTimeNow();
    const std::string after = minuteNow();
    EXPECT_TRUE(t.iso.substr(0, 16) == before || t.iso.substr(0, 16) == after) << t.iso;
    EXPECT_TRUE(HasShape(t.iso, "####-##-##T##:##:##.###" + std::string(zone.offset))) << t.iso;
    EXPECT_EQ(t.stamp, StampOf(t.iso));
  }
  unsetenv("TZ");
  tzset();
}

}  // namespace
