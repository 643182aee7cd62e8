// The scene's frames, whole, against a plain statement of what the scene
// is: each pixel the colour of the topmost object over it plus its noise,
// moved by the framing and through the colour step, at every vector width
// this processor runs and on each way a frame leaves the source (straight
// into a grab's buffer either way up, or as the picture the card samples
// and converts). The renderer's vector kernels are checked on their own
// too, at run lengths and offsets whole frames do not reach.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "FrameOutput.h"
#include "Noise.h"
#include "SceneKernels.h"
#include "SceneLayout.h"
#include "SceneSource.h"
#include "card_support.h"
#include "cepci32/Scene.h"
#include "cepci32/Testing.h"

namespace {

using namespace cepci32;

constexpr int W = kSceneWidth, H = kSceneHeight;
using Pixel = std::array<int, 3>;  // blue, green, red
using Image = std::vector<Pixel>;  // upright, row by row from the top

// What the card's settings do to the picture, as the tests vary them.
struct Look {
  int32_t brightness, contrast, hue, saturation, horzCentre, vertCentre, input;
};

std::string describe(const Look& l) {
  return "colour " + std::to_string(l.brightness) + "/" + std::to_string(l.contrast) + "/" +
         std::to_string(l.hue) + "/" + std::to_string(l.saturation) + " framing " + std::to_string(l.horzCentre) +
         "," + std::to_string(l.vertCentre) + (l.input == kVideoSourceSVideo ? " S-Video" : " composite");
}

VideoSettings settingsOf(const Look& l) {
  VideoSettings s;
  s.brightness = l.brightness;
  s.contrast = l.contrast;
  s.hue = l.hue;
  s.saturation = l.saturation;
  s.horzCentre = l.horzCentre;
  s.vertCentre = l.vertCentre;
  s.videoSource = l.input;
  return s;
}

bool inside(int x, int y, int left, int top, int right, int bottom) {
  return x >= left && x <= right && y >= top && y <= bottom;
}

Pixel greyPixel(int level) { return {level, level, level}; }

// The scene before framing and colour: panel, then the strip, the fixture,
// the spacers and the cross, each over what came before, and the pixel's
// noise added to every channel.
Image plainScene(uint32_t seed, uint64_t frame) {
  const SceneLayout layout = planScene(seed);
  const SceneMotion motion = sceneMotion(seed, frame);
  const int dx = motion.driftX, dy = motion.driftY;
  const int cx = kCrossCentreX + dx, cy = kCrossCentreY + dy;
  const double slope = std::tan(motion.leanDegrees * M_PI / 180.0);
  const uint32_t key = frameNoiseKey(seed, frame);
  Image image(size_t(W) * H);
  for (int y = 0; y < H; ++y) {
    for (int x = 0; x < W; ++x) {
      Pixel p = greyPixel(kPanelLevel);
      if (y < kStripRows) {
        const SceneColour& c = kStripColours[x / (W / kStripSegments)];
        p = {c.blue, c.green, c.red};
      }
      if (inside(x, y, kFixtureLeft + dx, kFixtureTop + dy, kFixtureRight + dx, kFixtureBottom + dy))
        p = {kFixtureColour.blue, kFixtureColour.green, kFixtureColour.red};
      for (const PlannedSpacer& s : layout.spacers)
        if (inside(x, y, s.left + dx, s.top + dy, s.left + dx + s.size - 1, s.top + dy + s.size - 1))
          p = greyPixel(s.level);
      // Each row of the arm and each column of the bar is offset by whole pixels.
      const bool arm = std::abs(y - cy) <= kCrossArmHalfLength &&
                       std::abs(x - (cx + int(std::lround((cy - y) * slope)))) <= kCrossHalfThickness;
      const bool bar = std::abs(x - cx) <= kCrossBarHalfLength &&
                       std::abs(y - (cy + int(std::lround((x - cx) * slope)))) <= kCrossHalfThickness;
      if (arm || bar) p = greyPixel(kCrossLevel);
      const int noise = pixelNoise(key, uint32_t(y) * W + uint32_t(x));
      for (int& channel : p) channel = std::min(254, std::max(1, channel + noise));
      image[size_t(y) * W + x] = p;
    }
  }
  return image;
}

// Eight 75 % bars (white, yellow, cyan, green, magenta, red, blue, black)
// over the top two thirds, a grey ramp from 16 to 235 below.
Image plainColourBars() {
  const Pixel bars[8] = {{191, 191, 191}, {16, 191, 191}, {191, 191, 16}, {16, 191, 16},
                         {191, 16, 191},  {16, 16, 191},  {191, 16, 16},  {16, 16, 16}};
  Image image(size_t(W) * H);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x)
      image[size_t(y) * W + x] = y < H * 2 / 3 ? bars[x * 8 / W] : greyPixel(16 + x * (235 - 16) / (W - 1));
  return image;
}

int roundedByte(double v) { return int(std::min(255L, std::max(0L, std::lround(v)))); }

// Framing moves the picture and shows blanking (16) where it uncovers; the
// colour step works on luma (weights 77, 150, 29 of 256) and the colour
// differences, and leaves the picture alone at the neutral values.
Image plainLook(const Image& picture, const Look& l) {
  const int shiftX = l.horzCentre - 4, shiftY = l.vertCentre - 2;
  const bool neutral = l.brightness == 50 && l.contrast == 50 && l.hue == 50 && l.saturation == 50;
  const double offset = (l.brightness - 50) * 2.0, gain = l.contrast / 50.0;
  const double angle = (l.hue - 50) * 3.6 * M_PI / 180.0, chroma = l.saturation / 50.0;
  const double cosA = std::cos(angle) * chroma, sinA = std::sin(angle) * chroma;
  Image image(picture.size());
  for (int y = 0; y < H; ++y) {
    for (int x = 0; x < W; ++x) {
      const int sx = x - shiftX, sy = y - shiftY;
      Pixel p = sx >= 0 && sx < W && sy >= 0 && sy < H ? picture[size_t(sy) * W + sx] : greyPixel(16);
      if (!neutral) {
        const int b = p[0], g = p[1], r = p[2];
        const int luma = (77 * r + 150 * g + 29 * b) >> 8;
        const double cb = b - luma, cr = r - luma;
        const double cb2 = cb * cosA - cr * sinA, cr2 = cb * sinA + cr * cosA;
        const double y2 = 128.0 + (luma - 128.0) * gain + offset;
        const double g2 = y2 - (77.0 * cr2 + 29.0 * cb2) / 150.0;
        p = {roundedByte(y2 + cb2), roundedByte(g2), roundedByte(y2 + cr2)};
      }
      image[size_t(y) * W + x] = p;
    }
  }
  return image;
}

// The image as a 24-bit frame: rows bottom row first when upright.
std::vector<uint8_t> frameBytes(const Image& image, bool upright) {
  std::vector<uint8_t> bytes(size_t(W) * H * 3);
  for (int y = 0; y < H; ++y) {
    uint8_t* row = &bytes[size_t(upright ? H - 1 - y : y) * W * 3];
    for (int x = 0; x < W; ++x)
      for (int c = 0; c < 3; ++c) row[3 * x + c] = uint8_t(image[size_t(y) * W + x][c]);
  }
  return bytes;
}

// Where two frames first differ, for the failure message.
std::string firstDifference(const std::vector<uint8_t>& got, const std::vector<uint8_t>& want) {
  if (got.size() != want.size()) return "sizes " + std::to_string(got.size()) + " and " + std::to_string(want.size());
  for (size_t i = 0; i < got.size(); ++i)
    if (got[i] != want[i])
      return "byte " + std::to_string(i) + " (pixel " + std::to_string(i / 3 % W) + " of buffer row " +
             std::to_string(i / 3 / W) + ", channel " + std::to_string(i % 3) + "): " + std::to_string(got[i]) +
             " instead of " + std::to_string(want[i]);
  return "none";
}

// Every width this processor runs, each chosen in turn; the widest again after.
class EachVectorWidth : public testing::Test {
 protected:
  void TearDown() override { useSceneVectorWidth(sceneVectorWidthsRunHere().back()); }
  static std::vector<int> widths() { return sceneVectorWidthsRunHere(); }
};

TEST_F(EachVectorWidth, TheMachineRunsItsWidestVectors) {
  const std::vector<int> w = widths();
  ASSERT_FALSE(w.empty());
  EXPECT_EQ(w.front(), kPlainScene);
#if defined(__x86_64__)
  if (__builtin_cpu_supports("avx2")) {
    EXPECT_NE(std::find(w.begin(), w.end(), 256), w.end());
  }
  if (__builtin_cpu_supports("avx512vbmi")) {
    EXPECT_EQ(w.back(), 512);
  }
#endif
  EXPECT_FALSE(useSceneVectorWidth(128)) << "no kernels of that width";
}

TEST_F(EachVectorWidth, NoiseKernelGivesEachPixelsNoise) {
  struct Span {
    uint32_t key, first;
    int count;
  };
  std::vector<Span> spans = {{0, 0, W}, {frameNoiseKey(1, 7), (H - 1) * W, W}, {0xdeadbeef, 0xffffffffu - 70, 140}};
  for (int count = 0; count <= 130; ++count) spans.push_back({frameNoiseKey(9, uint64_t(count)), 12345u + uint32_t(count), count});
  for (int bits : widths()) {
    ASSERT_TRUE(useSceneVectorWidth(bits));
    for (const Span& s : spans) {
      std::vector<uint8_t> index(size_t(s.count) + 64, 0xee);
      sceneKernels().noise(s.key, s.first, s.count, index.data());
      for (int x = 0; x < s.count; ++x)
        ASSERT_EQ(index[x], pixelNoise(s.key, s.first + uint32_t(x)) + kNoiseAmplitude)
            << bits << " bits, first " << s.first << " count " << s.count << " pixel " << x;
      for (size_t x = size_t(s.count); x < index.size(); ++x)
        ASSERT_EQ(index[x], 0xee) << bits << " bits wrote past " << s.count << " pixels";
    }
  }
}

TEST_F(EachVectorWidth, PaintKernelWritesTheRunAndNothingElse) {
  std::mt19937 random(5);
  std::vector<uint8_t> index(300);
  for (uint8_t& i : index) i = uint8_t(random() % 7);
  // A colour, and a grey (the same on every channel, as most of the scene).
  RunColours colour{}, grey{};
  for (int c = 0; c < 3; ++c) {
    for (int i = 0; i < 7; ++i) {
      colour.value[c][i] = uint8_t(1 + 40 * c + 5 * i);
      grey.value[c][i] = uint8_t(130 + i);
    }
  }
  constexpr size_t kMargin = 64;
  for (int bits : widths()) {
    ASSERT_TRUE(useSceneVectorWidth(bits));
    for (const RunColours* colours : {&colour, &grey}) {
      for (int offset : {0, 1, 37}) {
        for (int count = 0; count <= 200; ++count) {
          std::vector<uint8_t> out(kMargin + 3 * 200 + kMargin, 0xee);
          sceneKernels().paint(index.data() + offset, count, *colours, out.data() + kMargin);
          for (size_t b = 0; b < out.size(); ++b) {
            const bool inRun = b >= kMargin && b < kMargin + 3 * size_t(count);
            const size_t x = (b - kMargin) / 3;
            const uint8_t want = inRun ? colours->value[(b - kMargin) % 3][index[offset + x]] : 0xee;
            ASSERT_EQ(out[b], want) << bits << " bits, " << (colours == &grey ? "grey" : "colour") << ", offset "
                                    << offset << " count " << count << " byte " << b;
          }
        }
      }
    }
  }
}

const Look kLooks[] = {
    {50, 50, 50, 1, 4, 2, kVideoSourceComposite},     // the station's
    {50, 50, 50, 50, 4, 2, kVideoSourceComposite},    // neutral
    {60, 40, 70, 20, 4, 2, kVideoSourceComposite},
    {0, 100, 0, 100, 0, 0, kVideoSourceComposite},    // clipped at 0 and 255, moved left and up
    {100, 0, 100, 0, 8, 4, kVideoSourceComposite},    // moved right and down
    {50, 50, 50, 1, 2, 3, kVideoSourceComposite},
    {50, 50, 50, 50, 7, 1, kVideoSourceComposite},
    {50, 50, 80, 90, 4, 2, kVideoSourceSVideo},
    {40, 60, 50, 50, 0, 4, kVideoSourceSVideo},
};

TEST_F(EachVectorWidth, FramesAreThePlainScene) {
  const uint32_t seeds[] = {0, 1, 77, 4294967295u};
  const uint64_t frames[] = {0, 95, 277, 450, 899};  // across the drift and lean cycles
  const Image bars = plainColourBars();
  for (uint32_t seed : seeds) {
    for (uint64_t frame : frames) {
      const Image scene = plainScene(seed, frame);
      for (const Look& look : kLooks) {
        SCOPED_TRACE("seed " + std::to_string(seed) + " frame " + std::to_string(frame) + " " + describe(look));
        const Image want = plainLook(look.input == kVideoSourceSVideo ? bars : scene, look);
        const std::vector<uint8_t> wantUpright = frameBytes(want, true), wantUpsideDown = frameBytes(want, false);
        const VideoSettings settings = settingsOf(look);
        for (int bits : widths()) {
          ASSERT_TRUE(useSceneVectorWidth(bits));
          SceneSource source(seed);
          std::vector<uint8_t> got(size_t(W) * H * 3);
          const bool straight = look.input != kVideoSourceSVideo;
          for (bool upright : {true, false}) {
            EXPECT_EQ(source.writeFrame(frame, settings, W, H, kFormat24, upright, got.data()), straight);
            if (!straight) continue;
            const auto& expected = upright ? wantUpright : wantUpsideDown;
            ASSERT_TRUE(got == expected) << bits << " bits, written straight, upright " << upright << ": "
                                         << firstDifference(got, expected);
          }
          FrameOutput().write(source.picture(frame, settings), W, H, kFormat24, true, got.data());
          ASSERT_TRUE(got == wantUpright) << bits << " bits, as a picture: " << firstDifference(got, wantUpright);
        }
      }
    }
  }
}

// Through the card itself: its grabs are the plain scene of the frame it
// says it delivered, at each width.
TEST_F(EachVectorWidth, CardGrabsAreThePlainScene) {
  for (int bits : widths()) {
    ASSERT_TRUE(useSceneVectorWidth(bits));
    cardtest::CardSession card({{"CEPCI32_SEED", "31"}});
    ASSERT_EQ(card.initResult(), 0);
    for (const Look& look : {kLooks[0], kLooks[3]}) {
      for (int32_t flip : {1, 0}) {
        ceSetBCHS(look.brightness, look.contrast, look.hue, look.saturation);
        ceSetVideoFraming(look.horzCentre, look.vertCentre);
        ceSetImageFlip(flip);
        int32_t result = -1;
        const std::vector<uint8_t> got = cardtest::grabFrame(&result);
        ASSERT_EQ(result, 0);
        const std::vector<uint8_t> want =
            frameBytes(plainLook(plainScene(31, currentFrameNumber()), look), flip != 0);
        EXPECT_TRUE(got == want) << bits << " bits, " << describe(look) << " flip " << flip << ": "
                                 << firstDifference(got, want);
      }
    }
  }
}

}  // namespace
