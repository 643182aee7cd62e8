// freeze-measure, run as the engineers run it: the real binary in a child
// process, on picture files written here. What it prints and the marked
// pictures it writes are compared with the station's own handlers run on the
// same frames in this process.
#include <fcntl.h>
#include <png.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <clocale>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "CrossLocate.h"
#include "MeasurementJson.h"
#include "SpacerCount.h"
#include "cepci32/Scene.h"
#include "cross_picture.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr size_t kFrameBytes = size_t(kWidth) * kHeight * 3;
const std::string kTool = std::string(FREEZE_BINARY_DIR) + "/tools/freeze-measure";
const std::string kTheta = "\xCE\xB8";  // θ

// ---------------------------------------------------------------------------
// The child process, bounded in time.

struct ToolRun {
  int status = -1;  // exit status; -1 when killed or timed out
  bool timedOut = false;
  std::string out, err;
};

ToolRun runTool(const std::vector<std::string>& args, int timeoutMs = 60000) {
  int outPipe[2], errPipe[2];
  if (pipe(outPipe) != 0 || pipe(errPipe) != 0) ADD_FAILURE() << "pipe failed";
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(outPipe[1], 1);
    dup2(errPipe[1], 2);
    close(outPipe[0]);
    close(errPipe[0]);
    close(outPipe[1]);
    close(errPipe[1]);
    std::vector<char*> argv{const_cast<char*>(kTool.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(kTool.c_str(), argv.data());
    _exit(127);
  }
  close(outPipe[1]);
  close(errPipe[1]);

  ToolRun run;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&run.out, &run.err};
  int open = 2;
  while (open > 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      run.timedOut = true;
      break;
    }
    if (poll(fds, 2, int(left.count())) < 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char chunk[65536];
      const ssize_t n = read(fds[i].fd, chunk, sizeof chunk);
      if (n > 0) {
        sinks[i]->append(chunk, size_t(n));
      } else {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
  if (run.timedOut) kill(pid, SIGKILL);
  for (pollfd& f : fds)
    if (f.fd >= 0) close(f.fd);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!run.timedOut && WIFEXITED(status)) run.status = WEXITSTATUS(status);
  return run;
}

// Pictures are 900 kB: a failure names the first differing byte, not all.
::testing::AssertionResult sameBytes(const Bytes& actual, const Bytes& expected) {
  if (actual == expected) return ::testing::AssertionSuccess();
  size_t i = 0;
  while (i < actual.size() && i < expected.size() && actual[i] == expected[i]) ++i;
  return ::testing::AssertionFailure() << actual.size() << " bytes against " << expected.size()
                                       << " expected, first difference at byte " << i;
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// ---------------------------------------------------------------------------
// Picture files, written independently of the tool.

Bytes readBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeBytes(const fs::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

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
  const size_t row = size_t(kWidth) * 3;
  for (int y = 0; y < kHeight; ++y)
    std::memcpy(&flipped[size_t(kHeight - 1 - y) * row], &frame[size_t(y) * row], row);
  return flipped;
}

void writePng(const fs::path& path, const Bytes& frame) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = kWidth;
  image.height = kHeight;
  image.format = PNG_FORMAT_BGR;
  const Bytes topDown = flipRows(frame);
  ASSERT_TRUE(png_image_write_to_file(&image, path.c_str(), 0, topDown.data(), kWidth * 3, nullptr))
      << image.message;
}

// ---------------------------------------------------------------------------
// Frames, and what the station's handlers make of them.

// Picture coordinates: X from the left, Y from the top, as ReadPixel takes them.
struct Painter {
  Bytes frame = Bytes(kFrameBytes, 0);
  void fill(int left, int top, int right, int bottom, uint8_t level) {
    for (int y = top; y <= bottom; ++y)
      for (int x = left; x <= right; ++x) {
        uint8_t* p = &frame[(size_t(kHeight - 1 - y) * kWidth + size_t(x)) * 3];
        p[0] = p[1] = p[2] = level;
      }
  }
};

Bytes sceneFrame(uint32_t seed, uint64_t number) {
  Bytes frame(kFrameBytes);
  cepci32::renderSceneFrame(seed, number, frame.data());
  return frame;
}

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
  p.fill(0, 0, kWidth - 1, kHeight - 1, 140);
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
    writeBytes(files.back(), bmpFile(f.frame, kWidth, kHeight));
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
    const ToolRun run = runTool(args);
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");

    const std::vector<std::string> lines = linesOf(run.out);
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
      EXPECT_TRUE(sameBytes(readBytes(marked / (frames[i].name + ".bmp")), bmpFile(s.frame, kWidth, kHeight)));
    }
  }

  // The texts the station is known to show for the hand-made frames.
  const ToolRun run = runTool({"cross", files[4], files[5], files[6]});
  const std::vector<std::string> lines = linesOf(run.out);
  ASSERT_EQ(lines.size(), 3u) << run.err;
  EXPECT_EQ(lines[0], files[4] + ": cross X 0 Y 0 " + kTheta + "=0");
  EXPECT_EQ(lines[1], files[5] + ": cross X 445 Y 350 " + kTheta + "=0");
  EXPECT_EQ(lines[2], files[6] + ": cross X 480 Y 350 " + kTheta + " 63.4349488146391 ok");

  // "all" must be the cross after the count, not beside it: on this frame
  // the two differ, so a tool measuring each on a fresh copy would fail above.
  const CrossResult alone = station(frames[7].frame, false, true).cross;
  const CrossResult afterCount = station(frames[7].frame, true, true).cross;
  EXPECT_NE(crossText(alone), crossText(afterCount));
}

TEST(FreezeMeasure, PngAndTopDownBmpMeasureLikeTheSavedBmp) {
  test_support::TempDir dir;
  const Bytes frame = sceneFrame(7, 13);
  const fs::path saved = dir.path() / "saved.bmp";
  const fs::path topDown = dir.path() / "topdown.bmp";
  const fs::path png = dir.path() / "other.png";
  writeBytes(saved, bmpFile(frame, kWidth, kHeight));
  writeBytes(topDown, bmpFile(flipRows(frame), kWidth, -kHeight));
  writePng(png, frame);

  const fs::path marked = dir.path() / "marked";
  fs::create_directory(marked);
  const ToolRun run = runTool({"all", "--marked", marked.string(), saved.string(), topDown.string(), png.string()});
  EXPECT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> lines = linesOf(run.out);
  ASSERT_EQ(lines.size(), 3u) << run.err;
  const Station s = station(frame, true, true);
  const std::string expected = ": spacers " + std::to_string(s.count) + " " + crossText(s.cross);
  EXPECT_EQ(lines[0], saved.string() + expected);
  EXPECT_EQ(lines[1], topDown.string() + expected);
  EXPECT_EQ(lines[2], png.string() + expected);
  const Bytes expectedMarked = bmpFile(s.frame, kWidth, kHeight);
  EXPECT_TRUE(sameBytes(readBytes(marked / "saved.bmp"), expectedMarked));
  EXPECT_TRUE(sameBytes(readBytes(marked / "topdown.bmp"), expectedMarked));
  EXPECT_TRUE(sameBytes(readBytes(marked / "other.bmp"), expectedMarked));
}

TEST(FreezeMeasure, BadFilesAreNamedAndTheOthersStillMeasured) {
  test_support::TempDir dir;
  const Bytes good = bmpFile(uprightStroke(), kWidth, kHeight);
  const fs::path first = dir.path() / "first.bmp";
  const fs::path missing = dir.path() / "missing.bmp";
  const fs::path text = dir.path() / "notes.bmp";
  const fs::path truncated = dir.path() / "truncated.bmp";
  const fs::path small = dir.path() / "small.bmp";
  const fs::path last = dir.path() / "last.png";
  writeBytes(first, good);
  writeBytes(text, Bytes{'h', 'e', 'l', 'l', 'o', '\n'});
  writeBytes(truncated, Bytes(good.begin(), good.begin() + good.size() / 2));
  writeBytes(small, bmpFile(Bytes(320 * 240 * 3, 90), 320, 240));
  writePng(last, uprightStroke());

  std::map<fs::path, Bytes> before;
  for (const fs::path& p : {first, text, truncated, small, last}) before[p] = readBytes(p);

  // Marked pictures go beside the inputs: first.bmp would land on itself,
  // last.png on last.bmp, which is no input and may be written.
  const ToolRun run = runTool({"--marked", dir.str(), "spacers", first.string(), missing.string(),
                               text.string(), truncated.string(), small.string(), last.string()});
  ASSERT_FALSE(run.timedOut);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(linesOf(run.out),
            (std::vector<std::string>{first.string() + ": spacers 0", last.string() + ": spacers 0"}));
  const std::vector<std::string> errors = linesOf(run.err);
  ASSERT_EQ(errors.size(), 5u) << run.err;
  const fs::path named[] = {first, missing, text, truncated, small};
  for (size_t i = 0; i < errors.size(); ++i)
    EXPECT_NE(errors[i].find(named[i].string() + ":"), std::string::npos) << errors[i];
  EXPECT_NE(errors[0].find("input"), std::string::npos) << errors[0];
  EXPECT_NE(errors[4].find("320 x 240"), std::string::npos) << errors[4];

  for (const auto& [path, bytes] : before) EXPECT_TRUE(sameBytes(readBytes(path), bytes)) << path;
  EXPECT_TRUE(fs::exists(dir.path() / "last.bmp"));

  // A marked picture must not replace an input measured later in the run
  // either: other.png's would be other.bmp.
  const fs::path otherPng = dir.path() / "other.png";
  const fs::path otherBmp = dir.path() / "other.bmp";
  writePng(otherPng, uprightStroke());
  writeBytes(otherBmp, good);
  const ToolRun clash = runTool({"--marked", dir.str(), "cross", otherPng.string(), otherBmp.string()});
  EXPECT_EQ(clash.status, 1);
  EXPECT_EQ(linesOf(clash.out).size(), 2u);
  EXPECT_TRUE(sameBytes(readBytes(otherBmp), good));
}

TEST(FreezeMeasure, JsonLinesCarryTheTextsAndNumbers) {
  test_support::TempDir dir;
  // A name with every kind of character the escaping has to handle.
  const fs::path odd = dir.path() / ("q\"b\\s\tn\nu" + kTheta + ".bmp");
  const fs::path upright = dir.path() / "upright.bmp";
  writeBytes(odd, bmpFile(leaningStroke(), kWidth, kHeight));
  writeBytes(upright, bmpFile(uprightStroke(), kWidth, kHeight));

  const ToolRun run = runTool({"--json", "all", odd.string(), upright.string()});
  EXPECT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> lines = linesOf(run.out);
  ASSERT_EQ(lines.size(), 2u) << run.out;
  const std::string oddJson = dir.str() + "/q\\\"b\\\\s\\tn\\nu" + kTheta + ".bmp";
  const std::string expectFragments[2][8] = {
      {"{\"file\":\"" + oddJson + "\",", "\"spacers\":{\"count\":0,\"text\":\"0\"}",
       "\"X\":480,\"Y\":350,", "\"upright\":false,\"q\":2,\"theta\":63.434948814639",
       "\"thetaText\":\"63.4349488146391\"", "\"message\":\"ok\"",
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
      "\"theta\":63.434948814639121,\"thetaText\":\"63.4349488146391\",\"message\":\"ok\","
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
  writeBytes(badName, bmpFile(leaningStroke(), kWidth, kHeight));
  const ToolRun badRun = runTool({"--json", "cross", badName.string()});
  EXPECT_EQ(badRun.status, 0) << badRun.err;
  EXPECT_EQ(badRun.out, "{\"file\":\"" + dir.str() +
                            "/b\\ufffd\\u0001\\ufffd\\ufffdx\\ufffd\\ufffd\\ufffd\\ufffd\",\"cross\":{" +
                            crossFields + "}}\n");

  // Plain text keeps one line per file whatever the name.
  const ToolRun textRun = runTool({"spacers", odd.string()});
  EXPECT_EQ(linesOf(textRun.out).size(), 1u) << textRun.out;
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
    if (!setlocale(LC_NUMERIC, locale)) continue;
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

TEST(FreezeMeasure, UsageErrorsAndHelp) {
  test_support::TempDir dir;
  const fs::path picture = dir.path() / "p.bmp";
  writeBytes(picture, bmpFile(Bytes(kFrameBytes, 0), kWidth, kHeight));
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
    const ToolRun run = runTool(args);
    EXPECT_EQ(run.status, 2) << ::testing::PrintToString(args);
    EXPECT_EQ(run.out, "") << ::testing::PrintToString(args);
    EXPECT_NE(run.err, "") << ::testing::PrintToString(args);
  }
  const ToolRun help = runTool({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("Usage: freeze-measure", 0), 0u) << help.out;
  const ToolRun version = runTool({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "freeze-measure " FREEZE_VERSION "\n");
}

}  // namespace
