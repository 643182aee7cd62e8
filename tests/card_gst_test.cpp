// The card's live sources on real GStreamer pipelines: pixels after the
// pipeline's conversion, row order, renegotiation, video files played at
// the standard's rate and looping, sources that end or vanish and come
// back, folders of pictures, and sources that cannot start.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <set>
#include <thread>

#include "card_support.h"
#include "cepci32/Testing.h"

using namespace cardtest;
using Clock = std::chrono::steady_clock;

namespace {

// Each grab of a live source waits two frame periods at most, so a bounded
// number of tries bounds the whole wait.
constexpr int kGrabTries = 150;

// Grabs until one succeeds, into a buffer with a guard area behind the
// frame; the guard must come back untouched.
bool grabLive(std::vector<uint8_t>& frame) {
  uint16_t w = 0, h = 0;
  ceGetCaptureSize(&w, &h);
  const int32_t format = ceGetImageFormat();
  const size_t bytes = size_t(w) * h * (format == 2 ? 2 : format == 9 ? 4 : 3);
  std::vector<uint8_t> buffer(bytes + 64, 0xA5);
  for (int i = 0; i < kGrabTries; ++i) {
    if (ceGrabImage(buffer.data()) != 0) continue;
    EXPECT_EQ(std::vector<uint8_t>(buffer.begin() + long(bytes), buffer.end()),
              std::vector<uint8_t>(64, 0xA5))
        << "a grab wrote past its frame";
    frame.assign(buffer.begin(), buffer.begin() + long(bytes));
    return true;
  }
  return false;
}

bool makeClip(const std::string& path, const std::string& pattern) {
  const std::string command = "timeout 30 gst-launch-1.0 -q videotestsrc num-buffers=30 pattern=" +
                              pattern +
                              " ! video/x-raw,width=160,height=120,framerate=30/1 ! jpegenc ! "
                              "avimux ! filesink location=" + path + " >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

// ARGB 0xff336699: red 0x33, green 0x66, blue 0x99.
const char* const kSolid = "gst:videotestsrc pattern=solid-color foreground-color=0xff336699";

TEST(CardGst, ConvertsToEachFormatAndSizeWhileLive) {
  CardSession card({{"CEPCI32_SOURCE", kSolid}});
  ASSERT_EQ(card.initResult(), 0);
  struct Case {
    int32_t format;
    std::vector<uint8_t> pixel;
  };
  const Case cases[] = {
      {4, {0x99, 0x66, 0x33}},
      {9, {0x99, 0x66, 0x33, 0x00}},
      {2, {0x33, 0x33}},  // (0x33 >> 3) << 11 | (0x66 >> 2) << 5 | 0x99 >> 3, little-endian
  };
  const std::pair<uint16_t, uint16_t> sizes[] = {{640, 480}, {321, 203}};  // 321: padded rows
  for (const auto& size : sizes) {
    for (const Case& c : cases) {
      ASSERT_EQ(ceSetCaptureSize(size.first, size.second), 0);
      ASSERT_EQ(ceSetImageFormat(c.format), 0);
      std::vector<uint8_t> frame;
      ASSERT_TRUE(grabLive(frame)) << size.first << "x" << size.second << " format " << c.format;
      const size_t bpp = c.pixel.size();
      size_t wrong = 0;
      for (size_t at = 0; at < frame.size(); at += bpp)
        wrong += !std::equal(c.pixel.begin(), c.pixel.end(), frame.begin() + long(at));
      EXPECT_EQ(wrong, 0u) << size.first << "x" << size.second << " format " << c.format;
    }
  }
}

// The test card's picture in BGR, as gst-launch-1.0 gives it at the end of
// `chain` (rows top first, padded to 4 bytes), turned into the card's 24-bit
// frame (packed, bottom row first).
std::vector<uint8_t> referenceFrame(const std::string& chain, int width, int height) {
  const std::string path = temporaryPath("reference.raw");
  const std::string command = "timeout 30 gst-launch-1.0 -q videotestsrc num-buffers=1 pattern=pinwheel ! " + chain +
                              " ! filesink location=" + path + " >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) return {};
  std::vector<uint8_t> raw;
  if (FILE* file = std::fopen(path.c_str(), "rb")) {
    uint8_t chunk[65536];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;) raw.insert(raw.end(), chunk, chunk + n);
    std::fclose(file);
  }
  std::remove(path.c_str());
  const size_t rowBytes = size_t(width) * 3, stride = (rowBytes + 3) / 4 * 4;
  if (raw.size() != stride * size_t(height)) return {};
  std::vector<uint8_t> frame(rowBytes * size_t(height));
  for (int y = 0; y < height; ++y)
    std::copy_n(raw.begin() + long(stride * size_t(y)), rowBytes, frame.begin() + long(rowBytes * size_t(height - 1 - y)));
  return frame;
}

// A 24-bit frame in the card's other formats, by the card's own rules.
std::vector<uint8_t> inFormat(const std::vector<uint8_t>& bgr, int32_t format) {
  if (format == 4) return bgr;
  std::vector<uint8_t> out;
  for (size_t at = 0; at < bgr.size(); at += 3) {
    const uint8_t b = bgr[at], g = bgr[at + 1], r = bgr[at + 2];
    if (format == 9) {
      out.insert(out.end(), {b, g, r, 0});
    } else {
      const unsigned v = unsigned(r >> 3) << 11 | unsigned(g >> 2) << 5 | unsigned(b >> 3);
      out.insert(out.end(), {uint8_t(v & 0xff), uint8_t(v >> 8)});
    }
  }
  return out;
}

// A source that renders any format gives its picture at the capture size
// without scaling; scaled to another size, the picture is scaled from its
// 24-bit pixels (the scaler's edges differ on 32-bit ones), from the first
// frame delivered at that size on, and stays so at each image format.
TEST(CardGst, PictureIsScaledFromItsTwentyFourBitPixels) {
  const std::vector<uint8_t> whole = referenceFrame("video/x-raw,format=BGR,width=640,height=480", 640, 480);
  const std::vector<uint8_t> scaled = referenceFrame(
      "video/x-raw,format=BGR,width=640,height=480 ! videoscale add-borders=false ! "
      "video/x-raw,format=BGR,width=321,height=203,pixel-aspect-ratio=1/1",
      321, 203);
  ASSERT_FALSE(whole.empty());
  ASSERT_FALSE(scaled.empty());
  CardSession card({{"CEPCI32_SOURCE", "gst:videotestsrc pattern=pinwheel is-live=true"}});
  ASSERT_EQ(card.initResult(), 0);
  const struct {
    uint16_t width, height;
    int32_t format;
    const std::vector<uint8_t>& picture;
  } steps[] = {{640, 480, 4, whole}, {321, 203, 4, scaled}, {321, 203, 2, scaled}, {640, 480, 9, whole},
               {640, 480, 4, whole}, {321, 203, 9, scaled}, {321, 203, 4, scaled}, {640, 480, 4, whole}};
  for (const auto& step : steps) {
    SCOPED_TRACE(std::to_string(step.width) + "x" + std::to_string(step.height) + " format " +
                 std::to_string(step.format));
    ASSERT_EQ(ceSetCaptureSize(step.width, step.height), 0);
    ASSERT_EQ(ceSetImageFormat(step.format), 0);
    const std::vector<uint8_t> expected = inFormat(step.picture, step.format);
    for (int grabs = 0; grabs < 3; ++grabs) {
      std::vector<uint8_t> frame;
      ASSERT_TRUE(grabLive(frame));
      ASSERT_EQ(frame.size(), expected.size());
      size_t wrong = 0;
      for (size_t at = 0; at < frame.size(); ++at) wrong += frame[at] != expected[at];
      ASSERT_EQ(wrong, 0u) << "grab " << grabs;
    }
  }
}

// White over black: the card writes the bottom row first when upright.
TEST(CardGst, ImageFlipSetsTheRowOrder) {
  CardSession card({{"CEPCI32_SOURCE",
                     "gst:videotestsrc pattern=solid-color foreground-color=0xffffffff ! "
                     "video/x-raw,width=640,height=240 ! videobox bottom=-240 fill=black"}});
  ASSERT_EQ(card.initResult(), 0);
  for (int32_t flip : {1, 0}) {
    ceSetImageFlip(flip);
    std::vector<uint8_t> frame;
    ASSERT_TRUE(grabLive(frame));
    const uint8_t firstRow = frame[0], lastRow = frame[frame.size() - 1];
    EXPECT_EQ(flip ? firstRow : lastRow, 0) << "flip " << flip;
    EXPECT_EQ(flip ? lastRow : firstRow, 255) << "flip " << flip;
  }
}

TEST(CardGst, VideoFilePlaysAtTheStandardRateAndLoops) {
  const std::string clip = temporaryPath("clip.avi");
  ASSERT_TRUE(makeClip(clip, "ball"));  // 30 frames, 1 s at 30 a second
  CardSession card({{"CEPCI32_SOURCE", "file:" + clip}});
  ASSERT_EQ(card.initResult(), 0);
  struct Case {
    int32_t standard;
    std::chrono::microseconds period;
  };
  const Case cases[] = {{1, std::chrono::microseconds(33367)}, {0, std::chrono::microseconds(40000)}};
  constexpr int kFrames = 50;  // past the clip's end
  for (const Case& c : cases) {
    ceSetVideoStandard(c.standard);
    std::vector<uint8_t> frame, previous;
    // Frames already on their way at the old rate.
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(grabLive(frame));
    std::set<std::vector<uint8_t>> distinct;
    Clock::time_point first{};
    int changes = 0;
    for (int i = 0; i < kFrames; ++i) {
      ASSERT_TRUE(grabLive(frame)) << "standard " << c.standard << " frame " << i;
      if (i == 0) first = cepci32::lastFrameArrival();
      changes += frame != previous;
      distinct.insert(frame);
      previous = frame;
    }
    // 49 frame periods lie between the first frame and the last; a first
    // frame that arrives late (a loaded machine) shortens that by its delay.
    EXPECT_GE(cepci32::lastFrameArrival() - first, (kFrames - 1) * c.period - std::chrono::milliseconds(150))
        << "standard " << c.standard;
    EXPECT_GT(changes, kFrames / 2) << "the picture moves";
    EXPECT_LE(distinct.size(), 30u) << "after its 30 frames the clip starts again";
  }
  std::remove(clip.c_str());
}

// A source that ends is started again; one that cannot be started is tried
// again until it can.
TEST(CardGst, SourceThatEndsOrVanishesComesBack) {
  {
    CardSession card({{"CEPCI32_SOURCE", "gst:videotestsrc num-buffers=10"}});
    ASSERT_EQ(card.initResult(), 0);
    std::vector<uint8_t> frame;
    for (int i = 0; i < 25; ++i) ASSERT_TRUE(grabLive(frame)) << "frame " << i;
    EXPECT_GT(cepci32::currentFrameNumber(), 20u);
  }
  const std::string clip = temporaryPath("vanishing.avi");
  const std::string away = clip + ".away";
  ASSERT_TRUE(makeClip(clip, "snow"));
  // A description, not file:, so its end reopens the file rather than seeking.
  CardSession card({{"CEPCI32_SOURCE", "gst:filesrc location=" + clip + " ! decodebin"}});
  ASSERT_EQ(card.initResult(), 0);
  ASSERT_EQ(std::rename(clip.c_str(), away.c_str()), 0);
  std::vector<uint8_t> frame(640 * 480 * 3);
  bool stopped = false;
  for (int i = 0; i < kGrabTries && !stopped; ++i) stopped = ceGrabImage(frame.data()) != 0;
  ASSERT_TRUE(stopped) << "the clip ends and cannot be reopened";
  const uint64_t before = cepci32::currentFrameNumber();
  ASSERT_EQ(std::rename(away.c_str(), clip.c_str()), 0);
  EXPECT_TRUE(grabLive(frame)) << "frames come back once the file is back";
  EXPECT_GT(cepci32::currentFrameNumber(), before);
  std::remove(clip.c_str());
}

TEST(CardGst, FolderShowsItsPicturesInNameOrderOneAFrame) {
  const std::string folder = temporaryPath("folder");
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  // Written out of order; one grey level per picture, and a file to ignore.
  const std::pair<const char*, uint8_t> pictures[] = {{"b.bmp", 20}, {"c.BMP", 30}, {"a.bmp", 10}};
  for (const auto& p : pictures)
    writeFile(folder + "/" + p.first, makeBmp(2, 2, std::vector<uint8_t>(12, p.second)));
  writeFile(folder + "/notes.txt", {'x'});
  for (const char* pacing : {"off", "on"}) {
    CardSession card({{"CEPCI32_SOURCE", "file:" + folder}, {"CEPCI32_PACING", pacing}});
    ASSERT_EQ(card.initResult(), 0);
    std::vector<uint8_t> shown, expected;
    for (int i = 0; i < 6; ++i) {
      int32_t result = -1;
      const auto frame = grabFrame(&result);
      ASSERT_EQ(result, 0);
      shown.push_back(frame[0]);
      // Frame N shows picture (N - 1) mod 3; paced grabs may skip ticks.
      const uint64_t number = cepci32::currentFrameNumber();
      ASSERT_GT(number, 0u);
      expected.push_back(uint8_t(10 * (1 + (number - 1) % 3)));
    }
    EXPECT_EQ(shown, expected) << pacing;
    if (std::string(pacing) == "off") {
      EXPECT_EQ(shown, std::vector<uint8_t>({10, 20, 30, 10, 20, 30}));
    }
  }
  for (const auto& p : pictures) std::remove((folder + "/" + p.first).c_str());
  std::remove((folder + "/notes.txt").c_str());
  rmdir(folder.c_str());
}

// Every picture of a folder is treated alike: one that does not decode is
// skipped with one line naming it, wherever it stands; the folder is refused
// only when none of its pictures decodes.
TEST(CardGst, FolderSkipsPicturesThatDoNotDecode) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, uint8_t>> pictures;  // level 0: not a picture
    std::vector<uint8_t> shown;                              // empty: refused
    std::vector<std::string> named;                          // on standard error
  } cases[] = {
      {"bad first", {{"a.bmp", 0}, {"b.bmp", 20}, {"c.bmp", 30}}, {20, 30, 20, 30}, {"a.bmp"}},
      {"bad between", {{"a.bmp", 10}, {"b.png", 0}, {"c.bmp", 30}}, {10, 30, 10, 30}, {"b.png"}},
      {"bad last", {{"a.bmp", 10}, {"b.bmp", 20}, {"c.bmp", 0}}, {10, 20, 10, 20}, {"c.bmp"}},
      {"none good", {{"a.bmp", 0}, {"b.png", 0}}, {}, {"a.bmp"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string folder = temporaryPath("folder");
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    for (const auto& [name, level] : c.pictures) {
      writeFile(folder + "/" + name, level == 0 ? std::vector<uint8_t>(64, 'x')
                                                : makeBmp(2, 2, std::vector<uint8_t>(12, level)));
    }
    std::vector<uint8_t> shown;
    int32_t initResult = -1;
    const std::string err = captureStderr([&] {
      CardSession card({{"CEPCI32_SOURCE", "file:" + folder}, {"CEPCI32_PACING", "off"}});
      initResult = card.initResult();
      for (size_t i = 0; initResult == 0 && i < c.shown.size(); ++i) {
        int32_t result = -1;
        const auto frame = grabFrame(&result);
        EXPECT_EQ(result, 0);
        shown.push_back(frame[0]);
      }
    });
    EXPECT_EQ(initResult == 0, !c.shown.empty());
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), long(c.named.size())) << err;
    for (const std::string& name : c.named) EXPECT_NE(err.find(folder + "/" + name), std::string::npos) << err;
    for (const auto& picture : c.pictures) std::remove((folder + "/" + picture.first).c_str());
    rmdir(folder.c_str());
  }
}

// A source that changes its own size from frame to frame (a decoder fed
// pictures of two sizes): every grab is still the capture size, and both
// pictures come through whole.
TEST(CardGst, SourceThatChangesItsOwnSizeIsScaledToTheCaptureSize) {
  const std::string pattern = temporaryPath("sized%d.png");
  const struct {
    const char* colour;  // ARGB
    int width, height;
    std::vector<uint8_t> bgr;
  } pictures[] = {{"0xffff0000", 160, 120, {0, 0, 255}}, {"0xff0000ff", 200, 50, {255, 0, 0}}};
  char path[256];
  for (int i = 0; i < 2; ++i) {
    std::snprintf(path, sizeof path, pattern.c_str(), i);
    const std::string command =
        std::string("timeout 30 gst-launch-1.0 -q videotestsrc num-buffers=1 pattern=solid-color foreground-color=") +
        pictures[i].colour + " ! video/x-raw,width=" + std::to_string(pictures[i].width) +
        ",height=" + std::to_string(pictures[i].height) + " ! pngenc ! filesink location=" + path +
        " >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }
  CardSession card({{"CEPCI32_SOURCE", "gst:multifilesrc location=" + pattern +
                                           " loop=true caps=image/png,framerate=30/1 ! pngdec"}});
  ASSERT_EQ(card.initResult(), 0);
  for (const auto& size : {std::pair<uint16_t, uint16_t>{640, 480}, {321, 203}}) {
    SCOPED_TRACE(std::to_string(size.first) + "x" + std::to_string(size.second));
    ASSERT_EQ(ceSetCaptureSize(size.first, size.second), 0);
    bool seen[2] = {false, false};
    for (int grabs = 0; grabs < 20; ++grabs) {
      std::vector<uint8_t> frame;
      ASSERT_TRUE(grabLive(frame));
      ASSERT_EQ(frame.size(), size_t(size.first) * size.second * 3);
      int which = -1;
      for (int i = 0; i < 2; ++i)
        if (std::equal(pictures[i].bgr.begin(), pictures[i].bgr.end(), frame.begin())) which = i;
      ASSERT_GE(which, 0) << "first pixel " << int(frame[0]) << " " << int(frame[1]) << " " << int(frame[2]);
      size_t wrong = 0;
      for (size_t at = 0; at < frame.size(); at += 3)
        wrong += !std::equal(pictures[which].bgr.begin(), pictures[which].bgr.end(), frame.begin() + long(at));
      EXPECT_EQ(wrong, 0u) << "picture " << which << " not stretched over the whole frame";
      seen[which] = true;
    }
    EXPECT_TRUE(seen[0] && seen[1]) << "both sizes came through";
  }
  for (int i = 0; i < 2; ++i) {
    std::snprintf(path, sizeof path, pattern.c_str(), i);
    std::remove(path);
  }
}

TEST(CardGst, GrabFaultsApplyToLiveSources) {
  CardSession card({{"CEPCI32_SOURCE", kSolid}, {"CEPCI32_FAIL", "grab=2"}});
  ASSERT_EQ(card.initResult(), 0);
  std::vector<uint8_t> frame(640 * 480 * 3, 0xA5);
  int delivered = 0;
  for (int call = 1; call <= 8; ++call) {
    const int32_t result = ceGrabImage(frame.data());
    if (call % 2 == 0) {
      EXPECT_EQ(result, 3) << "call " << call;
    } else {
      // 4: no frame in time, which a loaded machine may cause now and then.
      EXPECT_TRUE(result == 0 || result == 4) << "call " << call << ": " << result;
      delivered += result == 0;
    }
  }
  EXPECT_GT(delivered, 0);
}

TEST(CardGst, SourceThatCannotStartFailsInitWithOneLine) {
  const std::string junk = temporaryPath("junk.avi");
  writeFile(junk, std::vector<uint8_t>(4096, 0x42));
  const std::string emptyFolder = temporaryPath("empty");
  ASSERT_EQ(mkdir(emptyFolder.c_str(), 0700), 0);
  const std::string sources[] = {
      "device:/dev/video99",                 // no such device
      "gst:videotestsrc ! no-such-element",  // a description that does not parse
      "gst:videotestsrc ! !",
      "gst:audiotestsrc",                    // no video at all
      "file:" + temporaryPath("missing.avi"),
      "file:" + junk,                        // neither picture nor video
      "file:" + emptyFolder,
  };
  for (const std::string& source : sources) {
    setCardEnvironment({{"CEPCI32_SOURCE", source}});
    int32_t result = 0;
    const std::string err = captureStderr([&] { result = ceInit(); });
    EXPECT_NE(result, 0) << source;
    EXPECT_EQ(err.rfind("CEPCI32: ", 0), 0u) << source << ": " << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find("CEPCI32_SOURCE"), std::string::npos) << err;
    std::vector<uint8_t> frame(640 * 480 * 3);
    EXPECT_EQ(ceGrabImage(frame.data()), 1) << "the card stays closed";
    ceExit();
  }
  std::remove(junk.c_str());
  rmdir(emptyFolder.c_str());
}

}  // namespace
