// freeze-measure, run as the engineers run it: the real binary in a child
// process, on picture files written here. What it prints and the marked
// pictures it writes are compared with the station's own handlers run on the
// same frames in this process.
#include <png.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "CrossLocate.h"
#include "MeasurementJson.h"
#include "SpacerCount.h"
#include "FramePixels.h"
#include "cepci32/Scene.h"
#include "cross_picture.h"
#include "support/Files.h"
#include "support/JsonSamples.h"
#include "support/NumericLocale.h"
#include "support/Program.h"
#include "support/ScenePicture.h"
#include "support/TempDir.h"
#include "vcl/SysUtils.h"

namespace {

using test_support::Lines;
using test_support::WriteFile;

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

const std::string kTool = std::string(FREEZE_BINARY_DIR) + "/tools/freeze-measure";
const std::string kTheta = "\xCE\xB8";  // θ

using test_support::ProgramRun;

ProgramRun runTool(const std::vector<std::string>& args) { return test_support::RunProgram(kTool, args); }

// The station and the tool take the numbers' separator from the environment;
// so does this process, so that the handlers run here write the texts the
// station would, and a suite run under a comma locale checks those texts.
const bool kEnvironmentNumbers = (UseEnvironmentNumericLocale(), true);

using test_support::InEnvironmentLocale;

// Pictures are 900 kB: a failure names the first differing byte, not all.
::testing::AssertionResult sameBytes(const Bytes& actual, const Bytes& expected) {
  if (actual == expected) return ::testing::AssertionSuccess();
  size_t i = 0;
  while (i < actual.size() && i < expected.size() && actual[i] == expected[i]) ++i;
  return ::testing::AssertionFailure() << actual.size() << " bytes against " << expected.size()
                                       << " expected, first difference at byte " << i;
}

// ---------------------------------------------------------------------------
// Picture files, written independently of the tool.

void put(Bytes& b, uint32_t v, int n) {
  for (int i = 0; i < n; ++i) b.push_back(uint8_t(v >> (8 * i)));
}

// The file the station saves: 54 header bytes with these exact fields, then
// the frame buffer's bytes. A negative `height` gives a top-down file, whose
// rows the caller supplies top row first.
Bytes bmpFile(const Bytes& pixels, int width, int height) {
  const uint32_t rows = uint32_t(height < 0 ? -height : height);
  const uint32_t imageBytes = uint32_t(width) * 3 * rows;
  Bytes b{'B', 'M'};
  put(b, 54 + imageBytes, 4);
  put(b, 0, 2);
  put(b, 0, 2);
  put(b, 54, 4);
  put(b, 40, 4);
  put(b, uint32_t(width), 4);
  put(b, uint32_t(height), 4);
  put(b, 1, 2);
  put(b, 24, 2);
  put(b, 0, 4);
  put(b, imageBytes, 4);
  for (int i = 0; i < 4; ++i) put(b, 0, 4);
  b.insert(b.end(), pixels.begin(), pixels.end());
  return b;
}

Bytes flipRows(const Bytes& frame) {
  Bytes flipped(frame.size());
  const size_t row = size_t(kFrameWidth) * 3;
  for (int y = 0; y < kFrameHeight; ++y)
    std::memcpy(&flipped[size_t(kFrameHeight - 1 - y) * row], &frame[size_t(y) * row], row);
  return flipped;
}

void writePng(const fs::path& path, const Bytes& frame) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = kFrameWidth;
  image.height = kFrameHeight;
  image.format = PNG_FORMAT_BGR;
  const Bytes topDown = flipRows(frame);
  ASSERT_TRUE(png_image_write_to_file(&image, path.c_str(), 0, topDown.data(), kFrameWidth * 3, nullptr))
      << image.message;
}

// ---------------------------------------------------------------------------
// Frames, and what the station's handlers make of them.

// Picture coordinates: X from the left, Y from the top, as ReadPixel takes them.
struct Painter {
  Bytes frame = Bytes(kFrameBytes, 0);
  void fill(int left, int top, int right, int bottom, uint8_t level) {
    for (int y = top; y <= bottom; ++y)
      for (int x = left; x <= right; ++x)
        FramePixels(frame.data(), frame.size()).WritePixel(x, y, TCeyesColor(level * 0x010101u));
  }
};

Bytes sceneFrame(uint32_t seed, uint64_t number) { return test_support::SceneFrame(seed, number); }

// An upright bright stroke over columns 440..450, rows 280..420.
Bytes uprightStroke() {
  Painter p;
  p.fill(440, 280, 450, 420, 255);
  return p.frame;
}

// A stroke whose top lies 60 columns right of its bottom on the measuring
// rows, end rows 140 apart: q = 2.
Bytes leaningStroke() {
  Painter p;
  for (int y = 280; y <= 420; ++y) {
    const int shift = (420 - y) / 2;
    p.fill(440 + shift, y, 450 + shift, y, 255);
  }
  return p.frame;
}

// Grey that the cross search takes as dark, with two bright pixels in the
// blocks the spacer count marks and never scans (columns 321..325): the
// marks turn those blocks white, so the cross sees another shape after the
// count than without it.
Bytes spacerMarksUnderCross() {
  Painter p;
  p.fill(0, 0, kFrameWidth - 1, kFrameHeight - 1, 140);
  p.fill(322, 242, 322, 242, 255);
  p.fill(322, 251, 322, 251, 255);
  return p.frame;
}

struct Station {
  Bytes frame;  // after the measurements, with their marks
  int32_t count = 0;
  CrossResult cross;
};

// The handlers' calls: CountSpacers on the frame buffer, then LocateCross on
// the capture control, here the test's in-memory picture with its semantics.
Station station(const Bytes& input, bool countSpacers, bool locateCross) {
  CrossPicture picture;
  std::memcpy(picture.bits(), input.data(), kFrameBytes);
  Station s;
  if (countSpacers) s.count = CountSpacers(picture.bits());
  if (locateCross) s.cross = LocateCross(picture);
  s.frame.assign(picture.bits(), picture.bits() + kFrameBytes);
  return s;
}

std::string crossText(const CrossResult& r) {
  std::string text = "cross X " + r.xText + " Y " + r.yText;
  if (!r.upright) text += " " + kTheta + " " + r.thetaText;
  return text + " " + r.message;
}

struct NamedFrame {
  std::string name;
  Bytes frame;
  int truthCount = -1;  // scene frames: the count the scene was drawn with
};

std::vector<NamedFrame> sampleFrames() {
  std::vector<NamedFrame> frames;
  const std::pair<uint32_t, uint64_t> scenes[] = {{1, 0}, {7, 13}, {2024, 357}, {0xC0FFEEu, 1001}};
  for (const auto& [seed, number] : scenes) {
    frames.push_back({"scene-" + std::to_string(seed) + "-" + std::to_string(number),
                      sceneFrame(seed, number),
                      cepci32::sceneTruth(seed, number).countableSpacers});
  }
  frames.push_back({"black", Bytes(kFrameBytes, 0)});
  frames.push_back({"upright", uprightStroke()});
  frames.push_back({"leaning", leaningStroke()});
  frames.push_back({"marks-under-cross", spacerMarksUnderCross()});
  return frames;
}

// ---------------------------------------------------------------------------

TEST(FreezeMeasure, PrintsAndMarksWhatTheStationShowsAndPaints) {
  test_support::TempDir dir;
  const std::vector<NamedFrame> frames = sampleFrames();
  std::vector<std::string> files;
  for (const NamedFrame& f : frames) {
    files.push_back((dir.path() / (f.name + ".bmp")).string());
    WriteFile(files.back(), bmpFile(f.frame, kFrameWidth, kFrameHeight));
  }

  struct Case {
    const char* command;
    bool spacers, cross;
  } cases[] = {{"spacers", true, false}, {"cross", false, true}, {"all", true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    const fs::path marked = dir.path() / (std::string("marked-") + c.command);
    fs::create_directory(marked);
    std::vector<std::string> args{"--marked", marked.string(), c.command};
    args.insert(args.end(), files.begin(), files.end());
    const ProgramRun run = runTool(args);
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.err, "");

    const std::vector<std::string> lines = Lines(run.out);
    ASSERT_EQ(lines.size(), frames.size()) << run.out;
    for (size_t i = 0; i < frames.size(); ++i) {
      SCOPED_TRACE(frames[i].name);
      const Station s = station(frames[i].frame, c.spacers, c.cross);
      std::string expected = files[i] + ":";
      if (c.spacers) expected += " spacers " + std::to_string(s.count);
      if (c.cross) expected += " " + crossText(s.cross);
      EXPECT_EQ(lines[i], expected);
      if (c.spacers && frames[i].truthCount >= 0) {
        EXPECT_EQ(s.count, frames[i].truthCount);
      }
      EXPECT_TRUE(sameBytes(test_support::ReadFile(marked / (frames[i].name + ".bmp")), bmpFile(s.frame, kFrameWidth, kFrameHeight)));
    }
  }

  // The texts the station is known to show for the hand-made frames.
  const ProgramRun run = runTool({"cross", files[4], files[5], files[6]});
  const std::vector<std::string> lines = Lines(run.out);
  ASSERT_EQ(lines.size(), 3u) << run.err;
  EXPECT_EQ(lines[0], files[4] + ": cross X 0 Y 0 " + kTheta + "=0");
  EXPECT_EQ(lines[1], files[5] + ": cross X 445 Y 350 " + kTheta + "=0");
  EXPECT_EQ(lines[2], files[6] + ": cross X 480 Y 350 " + kTheta + " " + InEnvironmentLocale("63.4349488146391") + " ok");

  // "all" must be the cross after the count, not beside it: on this frame
  // the two differ, so a tool measuring each on a fresh copy would fail above.
  const CrossResult alone = station(frames[7].frame, false, true).cross;
  const CrossResult afterCount = station(frames[7].frame, true, true).cross;
  EXPECT_NE(crossText(alone), crossText(afterCount));
}

// Frames whose count depends on rows near the top of the frame: a sweep
// from a spot in the counted region runs on above it, and what it meets
// there decides how far the right sweep goes, and so whether a second spot
// is wiped before the scan reaches it. Each comes in two forms that differ
// only up there. Positions are stored rows from the bottom, as the count's.
struct TopRowsPair {
  const char* name;
  Bytes reaches, stops;  // the second spot wiped, or counted
};

std::vector<TopRowsPair> topRowsPairs() {
  const auto set = [](Bytes& frame, int x, int y) { std::memset(&frame[(size_t(y) * kFrameWidth + x) * 3], 255, 3); };
  std::vector<TopRowsPair> pairs;
  // A white line up from a spot: the upward sweep follows it, and the right
  // sweep's columns are as tall as the line; a tall one meets the white bar
  // of row 460 and follows it over the second spot.
  {
    Bytes line(kFrameBytes, 200);
    for (int x = 103; x <= 200; ++x) set(line, x, 460);
    set(line, 150, 310);
    Bytes shorter = line;
    for (int y = 300; y <= 470; ++y) set(line, 100, y);
    for (int y = 300; y <= 440; ++y) set(shorter, 100, y);
    pairs.push_back({"upward sweep", line, shorter});
  }
  // The right sweep from a spot on row 389 follows a white segment of row
  // 392 to the end of the row and goes on from the row above's first column,
  // its columns then reaching row 395; white there leads it on to the second
  // spot, (30, 390).
  {
    Bytes wrap(kFrameBytes, 200);
    set(wrap, 100, 389);
    for (int x = 103; x < kFrameWidth; ++x) set(wrap, x, 392);
    set(wrap, 30, 390);
    Bytes plain = wrap;
    for (int x = 0; x <= 50; ++x) set(wrap, x, 395);
    pairs.push_back({"right sweep past the row's end", wrap, plain});
  }
  return pairs;
}

// Without marked pictures or a report only the results are written, and of
// a saved picture the tool reads the rows they come from: the results must
// be the whole picture's, also where a sweep reads further, and whatever
// the pictures before left in the tool's buffers.
TEST(FreezeMeasure, ResultsAreTheWholePicturesWhereverTheSweepsReach) {
  test_support::TempDir dir;
  std::vector<NamedFrame> frames;
  for (const TopRowsPair& pair : topRowsPairs()) {
    SCOPED_TRACE(pair.name);
    EXPECT_EQ(station(pair.reaches, true, false).count, 1);
    EXPECT_EQ(station(pair.stops, true, false).count, 2);
    frames.push_back({std::string(pair.name) + " reaching", pair.reaches});
    frames.push_back({std::string(pair.name) + " stopping", pair.stops});
  }
  // Grey 165 with one pixel of 150 at the foot of a block in every block
  // row: each block's largest blue puts its threshold below 150 and nothing
  // is marked, but a white pixel anywhere above the foot's 5 rows in the
  // block would raise the threshold and mark the pixel, a spot whose sweeps
  // reach no higher: a tool that took too few rows from the file and
  // put anything white above them would count it.
  Bytes maxima(kFrameBytes, 165);
  for (int y = kSpacerMarkBottom; y < kSpacerMarkBottom + kSpacerMarkHeight; y += kSpacerBlockSize)
    maxima[(size_t(y) * kFrameWidth + 200) * 3] = 150;
  EXPECT_EQ(station(maxima, true, false).count, 0);
  frames.push_back({"block maxima", maxima});
  // A stroke whose bottom end is picture row 245: the cross search measures
  // its run on row 235, the highest stored row it reads.
  Painter low;
  low.fill(400, 200, 410, 245, 255);
  frames.push_back({"cross ending low", low.frame});
  const std::vector<NamedFrame> samples = sampleFrames();
  frames.insert(frames.end(), samples.begin(), samples.end());
  std::vector<std::string> files;
  for (size_t i = 0; i < frames.size(); ++i) {
    files.push_back((dir.path() / (std::to_string(i) + ".bmp")).string());
    WriteFile(files.back(), bmpFile(frames[i].frame, kFrameWidth, kFrameHeight));
  }
  // Each picture after each other one, and on several threads.
  std::vector<size_t> order;
  for (size_t i = 0; i < frames.size(); ++i)
    for (size_t j = 0; j < frames.size(); ++j) order.insert(order.end(), {i, j});

  for (const char* command : {"spacers", "cross", "all"}) {
    const bool spacers = std::strcmp(command, "cross") != 0, cross = std::strcmp(command, "spacers") != 0;
    std::vector<std::string> expected;
    for (const NamedFrame& f : frames) {
      const Station s = station(f.frame, spacers, cross);
      std::string line;
      if (spacers) line += " spacers " + std::to_string(s.count);
      if (cross) line += " " + crossText(s.cross);
      expected.push_back(line);
    }
    for (const char* threads : {"1", "3"}) {
      SCOPED_TRACE(std::string(command) + " -j " + threads);
      std::vector<std::string> args{"-j", threads, command};
      for (size_t i : order) args.push_back(files[i]);
      const ProgramRun run = runTool(args);
      ASSERT_FALSE(run.timedOut);
      EXPECT_EQ(run.exitStatus, 0) << run.err;
      const std::vector<std::string> lines = Lines(run.out);
      ASSERT_EQ(lines.size(), order.size()) << run.err;
      for (size_t k = 0; k < order.size(); ++k)
        EXPECT_EQ(lines[k], files[order[k]] + ":" + expected[order[k]]) << frames[order[k]].name;
    }
  }
}

TEST(FreezeMeasure, PngAndTopDownBmpMeasureLikeTheSavedBmp) {
  test_support::TempDir dir;
  const Bytes frame = sceneFrame(7, 13);
  const fs::path saved = dir.path() / "saved.bmp";
  const fs::path topDown = dir.path() / "topdown.bmp";
  const fs::path png = dir.path() / "other.png";
  WriteFile(saved, bmpFile(frame, kFrameWidth, kFrameHeight));
  WriteFile(topDown, bmpFile(flipRows(frame), kFrameWidth, -kFrameHeight));
  writePng(png, frame);

  const fs::path marked = dir.path() / "marked";
  fs::create_directory(marked);
  const ProgramRun run = runTool({"all", "--marked", marked.string(), saved.string(), topDown.string(), png.string()});
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  const std::vector<std::string> lines = Lines(run.out);
  ASSERT_EQ(lines.size(), 3u) << run.err;
  const Station s = station(frame, true, true);
  const std::string expected = ": spacers " + std::to_string(s.count) + " " + crossText(s.cross);
  EXPECT_EQ(lines[0], saved.string() + expected);
  EXPECT_EQ(lines[1], topDown.string() + expected);
  EXPECT_EQ(lines[2], png.string() + expected);
  const Bytes expectedMarked = bmpFile(s.frame, kFrameWidth, kFrameHeight);
  EXPECT_TRUE(sameBytes(test_support::ReadFile(marked / "saved.bmp"), expectedMarked));
  EXPECT_TRUE(sameBytes(test_support::ReadFile(marked / "topdown.bmp"), expectedMarked));
  EXPECT_TRUE(sameBytes(test_support::ReadFile(marked / "other.bmp"), expectedMarked));

  // Through a pipe, a file has no size to read it by: it is read on until
  // its end, also past the first megabyte (a BMP may carry bytes after its
  // pixels), and measures the same.
  Bytes padded = bmpFile(frame, kFrameWidth, kFrameHeight);
  padded.resize(padded.size() + 700000, 0x5a);
  const fs::path paddedFile = dir.path() / "padded.bmp";
  WriteFile(paddedFile, padded);
  for (const fs::path& input : {saved, paddedFile, png}) {
    SCOPED_TRACE(input.string());
    const ProgramRun piped =
        test_support::RunProgram("/bin/sh", {"-c", "cat \"$1\" | \"$0\" all /dev/stdin", kTool, input.string()});
    EXPECT_EQ(piped.exitStatus, 0) << piped.err;
    EXPECT_EQ(piped.out, "/dev/stdin" + expected + "\n");
  }
}

TEST(FreezeMeasure, BadFilesAreNamedAndTheOthersStillMeasured) {
  test_support::TempDir dir;
  const Bytes good = bmpFile(uprightStroke(), kFrameWidth, kFrameHeight);
  const fs::path first = dir.path() / "first.bmp";
  const fs::path missing = dir.path() / "missing.bmp";
  const fs::path text = dir.path() / "notes.bmp";
  const fs::path truncated = dir.path() / "truncated.bmp";
  const fs::path small = dir.path() / "small.bmp";
  const fs::path last = dir.path() / "last.png";
  const fs::path folder = dir.path() / "folder.bmp";
  fs::create_directory(folder);
  WriteFile(first, good);
  WriteFile(text, Bytes{'h', 'e', 'l', 'l', 'o', '\n'});
  WriteFile(truncated, Bytes(good.begin(), good.begin() + good.size() / 2));
  WriteFile(small, bmpFile(Bytes(320 * 240 * 3, 90), 320, 240));
  writePng(last, uprightStroke());

  std::map<fs::path, Bytes> before;
  for (const fs::path& p : {first, text, truncated, small, last}) before[p] = test_support::ReadFile(p);

  // Marked pictures go beside the inputs: first.bmp would land on itself,
  // last.png on last.bmp, which is no input and may be written.
  const ProgramRun run = runTool({"--marked", dir.str(), "spacers", first.string(), missing.string(),
                               text.string(), truncated.string(), small.string(), folder.string(),
                               last.string()});
  ASSERT_FALSE(run.timedOut);
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(Lines(run.out),
            (std::vector<std::string>{first.string() + ": spacers 0", last.string() + ": spacers 0"}));
  const std::vector<std::string> errors = Lines(run.err);
  ASSERT_EQ(errors.size(), 6u) << run.err;
  const fs::path named[] = {first, missing, text, truncated, small, folder};
  for (size_t i = 0; i < errors.size(); ++i)
    EXPECT_NE(errors[i].find(named[i].string() + ":"), std::string::npos) << errors[i];
  EXPECT_NE(errors[0].find("input"), std::string::npos) << errors[0];
  EXPECT_NE(errors[4].find("320 x 240"), std::string::npos) << errors[4];
  EXPECT_EQ(errors[5], "freeze-measure: " + folder.string() + ": is a directory");

  for (const auto& [path, bytes] : before) EXPECT_TRUE(sameBytes(test_support::ReadFile(path), bytes)) << path;
  EXPECT_TRUE(fs::exists(dir.path() / "last.bmp"));

  // A marked picture must not replace an input measured later in the run
  // either: other.png's would be other.bmp.
  const fs::path otherPng = dir.path() / "other.png";
  const fs::path otherBmp = dir.path() / "other.bmp";
  writePng(otherPng, uprightStroke());
  WriteFile(otherBmp, good);
  const ProgramRun clash = runTool({"--marked", dir.str(), "cross", otherPng.string(), otherBmp.string()});
  EXPECT_EQ(clash.exitStatus, 1);
  EXPECT_EQ(Lines(clash.out).size(), 2u);
  EXPECT_TRUE(sameBytes(test_support::ReadFile(otherBmp), good));
}

TEST(FreezeMeasure, JsonLinesCarryTheTextsAndNumbers) {
  test_support::TempDir dir;
  // A name with every kind of character the escaping has to handle.
  const fs::path odd = dir.path() / ("q\"b\\s\tn\nu" + kTheta + ".bmp");
  const fs::path upright = dir.path() / "upright.bmp";
  WriteFile(odd, bmpFile(leaningStroke(), kFrameWidth, kFrameHeight));
  WriteFile(upright, bmpFile(uprightStroke(), kFrameWidth, kFrameHeight));

  const ProgramRun run = runTool({"--json", "all", odd.string(), upright.string()});
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  test_support::KeepJsonLines("measure", run.out);
  const std::vector<std::string> lines = Lines(run.out);
  ASSERT_EQ(lines.size(), 2u) << run.out;
  const std::string oddJson = dir.str() + "/q\\\"b\\\\s\\tn\\nu" + kTheta + ".bmp";
  const std::string expectFragments[2][8] = {
      {"{\"file\":\"" + oddJson + "\",", "\"spacers\":{\"count\":0,\"text\":\"0\"}",
       "\"X\":480,\"Y\":350,", "\"upright\":false,\"q\":2,\"theta\":63.434948814639",
       "\"thetaText\":\"" + InEnvironmentLocale("63.4349488146391") + "\"", "\"message\":\"ok\"",
       "\"Y1\":280,\"X1\":510,\"Y2\":420,\"X2\":450", "}}"},
      {"{\"file\":\"" + upright.string() + "\",", "\"count\":0", "\"X\":445,\"Y\":350,",
       "\"upright\":true,\"q\":0,\"theta\":null", "\"thetaText\":null",
       "\"message\":\"" + kTheta + "=0\"", "\"Y1\":280,\"X1\":445,\"Y2\":420,\"X2\":445", "}}"}};
  for (int i = 0; i < 2; ++i) {
    for (const std::string& fragment : expectFragments[i])
      EXPECT_NE(lines[i].find(fragment), std::string::npos) << fragment << "\n in " << lines[i];
    for (char c : lines[i]) EXPECT_GE(static_cast<unsigned char>(c), 0x20) << lines[i];
  }

  // Whole lines, byte for byte: scripts compare them as text.
  const std::string crossFields =
      "\"X\":480,\"Y\":350,\"xText\":\"480\",\"yText\":\"350\",\"upright\":false,\"q\":2,"
      "\"theta\":63.434948814639121,\"thetaText\":\"" + InEnvironmentLocale("63.4349488146391") + "\",\"message\":\"ok\","
      "\"Y1\":280,\"X1\":510,\"Y2\":420,\"X2\":450,\"L\":445";
  EXPECT_EQ(lines[0], "{\"file\":\"" + oddJson + "\",\"spacers\":{\"count\":0,\"text\":\"0\"},\"cross\":{" +
                          crossFields + "}}");
  EXPECT_EQ(lines[1], "{\"file\":\"" + upright.string() +
                          "\",\"spacers\":{\"count\":0,\"text\":\"0\"},\"cross\":{\"X\":445,\"Y\":350,"
                          "\"xText\":\"445\",\"yText\":\"350\",\"upright\":true,\"q\":0,\"theta\":null,"
                          "\"thetaText\":null,\"message\":\"" + kTheta + "=0\",\"Y1\":280,\"X1\":445,"
                          "\"Y2\":420,\"X2\":445,\"L\":440}}");

  // Each byte that is not part of well-formed UTF-8 is its own \ufffd: a
  // stray byte, a sequence cut short, a surrogate, one cut by the end.
  const fs::path badName = dir.path() / "b\xff\x01\xe2\x82x\xed\xa0\x80\xc3";
  WriteFile(badName, bmpFile(leaningStroke(), kFrameWidth, kFrameHeight));
  const ProgramRun badRun = runTool({"--json", "cross", badName.string()});
  EXPECT_EQ(badRun.exitStatus, 0) << badRun.err;
  test_support::KeepJsonLines("measure", badRun.out);
  EXPECT_EQ(badRun.out, "{\"file\":\"" + dir.str() +
                            "/b\\ufffd\\u0001\\ufffd\\ufffdx\\ufffd\\ufffd\\ufffd\\ufffd\",\"cross\":{" +
                            crossFields + "}}\n");

  // Plain text keeps one line per file whatever the name.
  const ProgramRun textRun = runTool({"spacers", odd.string()});
  EXPECT_EQ(Lines(textRun.out).size(), 1u) << textRun.out;
}

// The angle keeps 17 significant digits and no ".0" on a whole 0, also
// under a decimal-comma locale (the station runs in the user's locale).
TEST(FreezeMeasure, JsonAnglesKeepTheirDigitsInEveryLocale) {
  struct Case {
    int32_t q;
    const char* theta;
  } cases[] = {{0, "0"}, {2, "63.434948814639121"}, {-2, "116.56505118536089"}, {1, "44.999999994124217"}};
  const std::string saved = setlocale(LC_NUMERIC, nullptr);
  for (const char* locale : {"C", "de_DE.UTF-8"}) {
    ASSERT_NE(setlocale(LC_NUMERIC, locale), nullptr) << locale << " is missing (locale-gen)";
    for (const Case& c : cases) {
      CrossResult r;
      r.upright = false;
      r.q = c.q;
      r.theta = CrossAngleDegrees(c.q);
      const std::string line = JsonLineText(CrossResultJson(r));
      EXPECT_NE(line.find(std::string(",\"theta\":") + c.theta + ","), std::string::npos)
          << locale << ": " << line;
    }
  }
  setlocale(LC_NUMERIC, saved.c_str());
}

// One rule for both programs: the texts (the θ caption, the line, the JSON
// texts) take the environment's decimal separator, as the station's labels
// and its results log do; the JSON numbers are the same in every locale.
TEST(FreezeMeasure, TextsFollowTheEnvironmentsNumericLocaleAndNumbersNever) {
  test_support::TempDir dir;
  const fs::path leaning = dir.path() / "leaning.bmp";
  WriteFile(leaning, bmpFile(leaningStroke(), kFrameWidth, kFrameHeight));
  struct Case {
    const char* locale;
    const char* thetaText;
  } cases[] = {{"C", "63.4349488146391"}, {"de_DE.UTF-8", "63,4349488146391"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale);
    // LANG alone chooses the numbers too, as it does for the station.
    for (const char* variable : {"LC_ALL", "LANG"}) {
      SCOPED_TRACE(variable);
      std::map<std::string, std::string> env{{"LC_ALL", ""}, {"LC_NUMERIC", ""}, {"LANG", ""}};
      env[variable] = c.locale;
      const ProgramRun text = test_support::RunProgram(kTool, {"cross", leaning.string()}, env);
      EXPECT_EQ(text.err, "");
      EXPECT_EQ(text.out, leaning.string() + ": cross X 480 Y 350 " + kTheta + " " + c.thetaText + " ok\n");
      const ProgramRun json = test_support::RunProgram(kTool, {"--json", "cross", leaning.string()}, env);
      test_support::KeepJsonLines("measure", json.out);
      EXPECT_NE(json.out.find(std::string("\"theta\":63.434948814639121,\"thetaText\":\"") + c.thetaText + "\""),
                std::string::npos)
          << json.out;
    }
  }
}

// A measurement must never destroy a picture it was not asked to write: a
// file that was there before the run (a dangling link too) and one this run
// already wrote stay as they are, each named on standard error, while the
// other files are measured and marked. --overwrite lets the first kind go.
TEST(FreezeMeasure, MarkedPicturesReplaceNothingTheyWereNotAskedTo) {
  test_support::TempDir dir;
  const fs::path marked = dir.path() / "marked";
  for (const char* folder : {"marked", "a", "b"}) fs::create_directory(dir.path() / folder);
  const Bytes unrelated{'k', 'e', 'e', 'p'};
  WriteFile(marked / "x.bmp", unrelated);
  fs::create_symlink(dir.path() / "nowhere", marked / "y.bmp");
  const std::string x = (marked / "x.png").string(), y = (marked / "y.png").string();
  const std::string az = (dir.path() / "a" / "z.bmp").string(), bz = (dir.path() / "b" / "z.bmp").string();
  const std::string fresh = (dir.path() / "fresh.bmp").string();
  writePng(x, uprightStroke());
  writePng(y, uprightStroke());
  WriteFile(az, bmpFile(uprightStroke(), kFrameWidth, kFrameHeight));
  WriteFile(bz, bmpFile(leaningStroke(), kFrameWidth, kFrameHeight));
  WriteFile(fresh, bmpFile(uprightStroke(), kFrameWidth, kFrameHeight));
  const Bytes markedUpright = bmpFile(station(uprightStroke(), false, true).frame, kFrameWidth, kFrameHeight);

  const ProgramRun run = runTool({"--marked", marked.string(), "cross", x, az, bz, y, fresh});
  EXPECT_EQ(run.exitStatus, 1) << run.err;
  EXPECT_EQ(Lines(run.out).size(), 5u) << run.out;
  const std::vector<std::string> errors = Lines(run.err);
  const std::string refused[] = {x + ":", bz + ":", y + ":"};
  const fs::path kept[] = {marked / "x.bmp", marked / "z.bmp", marked / "y.bmp"};
  ASSERT_EQ(errors.size(), 3u) << run.err;
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(errors[i].rfind("freeze-measure: " + refused[i], 0), 0u) << errors[i];
    EXPECT_NE(errors[i].find(kept[i].string()), std::string::npos) << errors[i];
  }
  EXPECT_TRUE(sameBytes(test_support::ReadFile(marked / "x.bmp"), unrelated));
  EXPECT_TRUE(sameBytes(test_support::ReadFile(marked / "z.bmp"), markedUpright));  // a's, not b's
  EXPECT_TRUE(fs::is_symlink(marked / "y.bmp"));
  EXPECT_FALSE(fs::exists(dir.path() / "nowhere"));
  EXPECT_TRUE(sameBytes(test_support::ReadFile(marked / "fresh.bmp"), markedUpright));

  // Asked to, it replaces what was there before the run; never an input, and
  // never what this run wrote.
  const ProgramRun again = runTool({"--overwrite", "--marked", marked.string(), "cross", x, bz, az, fresh});
  EXPECT_EQ(again.exitStatus, 1) << again.err;
  ASSERT_EQ(Lines(again.err).size(), 1u) << again.err;
  EXPECT_EQ(again.err.rfind("freeze-measure: " + az + ":", 0), 0u) << again.err;
  EXPECT_TRUE(sameBytes(test_support::ReadFile(marked / "x.bmp"), markedUpright));
  const Bytes markedLeaning = bmpFile(station(leaningStroke(), false, true).frame, kFrameWidth, kFrameHeight);
  EXPECT_TRUE(sameBytes(test_support::ReadFile(marked / "z.bmp"), markedLeaning));  // b's now
  const ProgramRun onInput = runTool({"--overwrite", "--marked", (dir.path() / "a").string(), "cross", az});
  EXPECT_EQ(onInput.exitStatus, 1);
  EXPECT_TRUE(sameBytes(test_support::ReadFile(az), bmpFile(uprightStroke(), kFrameWidth, kFrameHeight)));
}

// Whatever freeze-measure writes replaces only a regular file: a FIFO (or a
// device) at the name is refused and stays, a link stays and the file it
// names is replaced, as an editor that saves safely does.
TEST(FreezeMeasure, ReportAndMarkedPicturesReplaceOnlyRegularFilesAndWriteThroughLinks) {
  test_support::TempDir dir;
  const fs::path marked = dir.path() / "marked", elsewhere = dir.path() / "elsewhere";
  fs::create_directory(marked);
  fs::create_directory(elsewhere);
  const std::string p = (dir.path() / "p.bmp").string(), q = (dir.path() / "q.bmp").string();
  WriteFile(p, bmpFile(uprightStroke(), kFrameWidth, kFrameHeight));
  WriteFile(q, bmpFile(uprightStroke(), kFrameWidth, kFrameHeight));
  const fs::path fifo = dir.path() / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);

  const ProgramRun refused = runTool({"--report", fifo.string(), "all", p});
  EXPECT_EQ(refused.exitStatus, 1);
  EXPECT_EQ(refused.out, "");  // refused before anything is measured
  EXPECT_EQ(refused.err, "freeze-measure: --report " + fifo.string() + ": is a FIFO, not a regular file; not written\n");
  EXPECT_EQ(fs::status(fifo).type(), fs::file_type::fifo);

  WriteFile(elsewhere / "report.html", std::string("old"));
  fs::create_symlink("../elsewhere/report.html", marked / "report.html");
  const ProgramRun linked = runTool({"--report", (marked / "report.html").string(), "all", p});
  EXPECT_EQ(linked.exitStatus, 0) << linked.err;
  EXPECT_TRUE(fs::is_symlink(marked / "report.html"));
  EXPECT_EQ(test_support::ReadFileText(elsewhere / "report.html").rfind("<!DOCTYPE html>", 0), 0u);

  // --overwrite: the FIFO under p's marked name stays, the link under q's
  // stays and its file gets q's marked picture.
  fs::create_symlink(fifo, marked / "p.bmp");
  WriteFile(elsewhere / "q.bmp", std::string("old"));
  fs::create_symlink(elsewhere / "q.bmp", marked / "q.bmp");
  const ProgramRun overwrite = runTool({"--overwrite", "--marked", marked.string(), "cross", p, q});
  EXPECT_EQ(overwrite.exitStatus, 1);
  EXPECT_EQ(Lines(overwrite.out).size(), 2u);
  EXPECT_EQ(overwrite.err,
            "freeze-measure: " + p + ": " + fifo.string() + " is a FIFO, not a regular file; not written\n");
  EXPECT_EQ(fs::status(fifo).type(), fs::file_type::fifo);
  EXPECT_TRUE(fs::is_symlink(marked / "q.bmp"));
  EXPECT_TRUE(sameBytes(test_support::ReadFile(elsewhere / "q.bmp"),
                        bmpFile(station(uprightStroke(), false, true).frame, kFrameWidth, kFrameHeight)));
}

// Results that cannot be written are a failure, said on standard error, not
// a silent exit 0: a full disk, a closed standard output, help included.
TEST(FreezeMeasure, FailedWritesToStandardOutputEndWithStatus2) {
  test_support::TempDir dir;
  const std::string picture = (dir.path() / "p.bmp").string();
  WriteFile(picture, bmpFile(uprightStroke(), kFrameWidth, kFrameHeight));
  const std::string log = (dir.path() / "results.jsonl").string();
  WriteFile(log, std::string("torn\ntorn\ntorn\n"));  // a finding a line
  const std::vector<std::string> cases[] = {
      {">/dev/full", "all", picture, picture},
      {">/dev/full", "verify", log},
      {">/dev/full", "--json", "cross", picture},
      {">&-", "spacers", picture},
      {">/dev/full", "--help"},
      {">/dev/full", "--version"},
  };
  for (const std::vector<std::string>& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c));
    std::vector<std::string> args{"-c", "exec \"$0\" \"$@\" " + c[0], kTool};
    args.insert(args.end(), c.begin() + 1, c.end());
    const ProgramRun run = test_support::RunProgram("/bin/sh", args);
    EXPECT_EQ(run.exitStatus, 2) << run.err;
    EXPECT_EQ(run.err.rfind("freeze-measure: standard output: ", 0), 0u) << run.err;
    EXPECT_EQ(Lines(run.err).size(), 1u) << run.err;
  }
}

// The results go out; the report that cannot be written is said once and
// fails the run.
TEST(FreezeMeasure, AReportThatCannotBeWrittenFailsTheRun) {
  test_support::TempDir dir;
  const std::string picture = (dir.path() / "p.bmp").string();
  WriteFile(picture, bmpFile(uprightStroke(), kFrameWidth, kFrameHeight));
  const std::string report = (dir.path() / "missing" / "day.html").string();
  const std::vector<std::string> cases[] = {
      {"--report", report, "spacers", picture},
      {"--report", report, "--frames", "2", "watch", "spacers"},
  };
  for (const std::vector<std::string>& args : cases) {
    SCOPED_TRACE(::testing::PrintToString(args));
    const ProgramRun run = runTool(args);
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(Lines(run.out).size(), args[2] == "spacers" ? 1u : 3u) << run.out;
    EXPECT_EQ(run.err, "freeze-measure: --report " + report + ": cannot create a file beside " + report + ": " +
                           std::strerror(ENOENT) + "\n");
    EXPECT_FALSE(fs::exists(dir.path() / "missing"));
  }
}

TEST(FreezeMeasure, FilesFromAListOrStandardInputOneANameOrNulSeparated) {
  test_support::TempDir dir;
  const fs::path a = dir.path() / "a.bmp", spaced = dir.path() / " b c.bmp";
  WriteFile(a, bmpFile(uprightStroke(), kFrameWidth, kFrameHeight));
  WriteFile(spaced, bmpFile(leaningStroke(), kFrameWidth, kFrameHeight));
  const std::string want = a.string() + ": spacers 0\n" + spaced.string() + ": spacers 0\n";

  const fs::path lines = dir.path() / "list", nul = dir.path() / "list0";
  WriteFile(lines, a.string() + "\n\n" + spaced.string() + "\n");
  WriteFile(nul, a.string() + std::string(1, '\0') + spaced.string() + std::string(1, '\0'));
  const ProgramRun fromFile = runTool({"--files-from", lines.string(), "spacers"});
  EXPECT_EQ(fromFile.exitStatus, 0) << fromFile.err;
  EXPECT_EQ(fromFile.out, want);
  const ProgramRun fromNul = runTool({"--null", "--files-from=" + nul.string(), "spacers"});
  EXPECT_EQ(fromNul.out, want) << fromNul.err;
  // Standard input, as find -print0 | freeze-measure --null --files-from - hands it.
  const ProgramRun fromStdin = test_support::RunProgram(
      "/bin/sh", {"-c", "\"$0\" --null --files-from - spacers < \"$1\"", kTool, nul.string()});
  EXPECT_EQ(fromStdin.exitStatus, 0) << fromStdin.err;
  EXPECT_EQ(fromStdin.out, want);
  // The command line's files come first.
  const ProgramRun both = runTool({"spacers", spaced.string(), "--files-from", lines.string()});
  EXPECT_EQ(both.out, spaced.string() + ": spacers 0\n" + want);

  const ProgramRun empty = runTool({"--files-from", "/dev/null", "spacers"});
  EXPECT_EQ(empty.exitStatus, 2);
  EXPECT_EQ(empty.err, "freeze-measure: --files-from /dev/null: no picture files named\n");
  const ProgramRun missing = runTool({"--files-from", (dir.path() / "none").string(), "spacers"});
  EXPECT_EQ(missing.exitStatus, 2);
  EXPECT_EQ(missing.out, "");
}

TEST(FreezeMeasure, UsageErrorsAndHelp) {
  test_support::TempDir dir;
  const fs::path picture = dir.path() / "p.bmp";
  WriteFile(picture, bmpFile(Bytes(kFrameBytes, 0), kFrameWidth, kFrameHeight));
  const std::string p = picture.string();
  const std::vector<std::string> usageErrors[] = {
      {},
      {"spacers"},
      {"measure", p},
      {"--bogus", "cross", p},
      {"all", p, "--marked"},
      {"--marked", (dir.path() / "no-such-dir").string(), "all", p},
  };
  for (const auto& args : usageErrors) {
    const ProgramRun run = runTool(args);
    EXPECT_EQ(run.exitStatus, 2) << ::testing::PrintToString(args);
    EXPECT_EQ(run.out, "") << ::testing::PrintToString(args);
    EXPECT_NE(run.err, "") << ::testing::PrintToString(args);
  }
  const ProgramRun help = runTool({"--help"});
  EXPECT_EQ(help.exitStatus, 0);
  EXPECT_EQ(help.out.rfind("Usage: freeze-measure", 0), 0u) << help.out;
  const ProgramRun version = runTool({"--version"});
  EXPECT_EQ(version.exitStatus, 0);
  EXPECT_EQ(version.out, "freeze-measure " FREEZE_VERSION "\n");
}

// The pictures are measured by the program alone; watch and verify open its
// module, and a program without one says so instead of failing unseen.
TEST(FreezeMeasure, BatchRunsWithoutTheModuleThatWatchAndVerifyNeed) {
  test_support::TempDir dir;
  const fs::path picture = dir.path() / "p.bmp";
  WriteFile(picture, bmpFile(Bytes(kFrameBytes, 0), kFrameWidth, kFrameHeight));
  fs::create_directory(dir.path() / "tools");
  const std::string alone = (dir.path() / "tools" / "freeze-measure").string();
  fs::copy_file(kTool, alone);
  const ProgramRun reference = runTool({"all", picture.string()});
  const ProgramRun measured = test_support::RunProgram(alone, {"all", picture.string()});
  EXPECT_EQ(measured.exitStatus, 0) << measured.err;
  EXPECT_EQ(measured.out, reference.out);
  const std::vector<std::string> needModule[] = {{"--frames", "1", "watch", "all"}, {"verify", picture.string()}};
  for (const auto& args : needModule) {
    const ProgramRun run = test_support::RunProgram(alone, args);
    EXPECT_EQ(run.exitStatus, 1) << ::testing::PrintToString(args);
    EXPECT_EQ(run.out, "") << ::testing::PrintToString(args);
    EXPECT_EQ(run.err.rfind("freeze-measure: cannot load " + dir.path().string() + "/", 0), 0u) << run.err;
    EXPECT_NE(run.err.find("freeze-measure-station.so"), std::string::npos) << run.err;
  }
}

}  // namespace
