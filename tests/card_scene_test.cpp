// The synthetic scene: deterministic, equal to what the card delivers at the
// station's settings, and drawn so that both measurements can be exact.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "card_support.h"
#include "cepci32/Scene.h"
#include "cepci32/Testing.h"

using namespace cardtest;
using cepci32::renderSceneFrame;
using cepci32::sceneTruth;

namespace {

// Checks the synthetic scene against its own description: frames are rendered for a seed and frame
// number, then compared with the geometry reported for the same pair, with frames grabbed through
// an open card, and with recorded checksums. Pixel buffers are bottom-up, blue first, while the
// reported geometry counts rows from the top, so each comparison of the two must flip the row.
// Most tests call the renderer directly and need no card. The grab and checksum tests open a
// session first and then write the settings they rely on.
constexpr int W = 640, H = 480;
constexpr size_t kFrameBytes = size_t(W) * H * 3;

std::vector<uint8_t> scene(uint32_t seed, uint64_t frame) {
  std::vector<uint8_t> bytes(kFrameBytes);
  renderSceneFrame(seed, frame, bytes.data());
  return bytes;
}

// Byte of pixel (X, Y) in picture coordinates (Y from the top) of a
// bottom-up 640 x 480 frame; channel 0 blue, 1 green, 2 red.
uint8_t at(const std::vector<uint8_t>& f, int x, int y, int channel) {
  // Picture row 0 is the last row in the buffer: pixel (0, 0) starts at byte 479 * 640 * 3 =
  // 919680.
  return f[(size_t(H - 1 - y) * W + x) * 3 + channel];
}

TEST(CardScene, IsDeterministicForSeedAndFrame) {
  EXPECT_EQ(scene(1, 100), scene(1, 100));
  EXPECT_NE(scene(1, 100), scene(1, 101)) << "sensor noise should change from frame to frame";
  EXPECT_NE(scene(1, 100), scene(2, 100));
  // The lean is compared as an exact floating-point value, since the same inputs must repeat the
  // same calculation bit for bit.
  const auto a = sceneTruth(5, 40), b = sceneTruth(5, 40);
  EXPECT_EQ(a.countableSpacers, b.countableSpacers);
  EXPECT_EQ(a.spacers.size(), b.spacers.size());
  EXPECT_EQ(a.crossLeanDegrees, b.crossLeanDegrees);
}

TEST(CardScene, GrabAtStationSettingsEqualsRenderedFrame) {
  for (const char* seed : {"1", "77"}) {
    for (const char* pacing : {"off", "on"}) {
      // A session per combination: the constructor sets the environment before it calls ceInit,
      // and the destructor closes the card before the next combination changes the variables.
      CardSession card({{"CEPCI32_SEED", seed}, {"CEPCI32_PACING", pacing}});
      ASSERT_EQ(card.initResult(), 0);
      applyStationSettings();
      EXPECT_EQ(cepci32::currentSeed(), uint32_t(std::stoul(seed)));
      for (int i = 0; i < 3; ++i) {
        int32_t result = -1;
        const auto grabbed = grabFrame(&result);
        ASSERT_EQ(result, 0);
        // Read after the grab, so that it names the frame just delivered. Asking the card instead
        // of counting keeps the comparison independent of how pacing advances the number.
        const uint64_t frame = cepci32::currentFrameNumber();
        EXPECT_TRUE(grabbed == scene(uint32_t(std::stoul(seed)), frame))
            << "seed " << seed << " pacing " << pacing << " frame " << frame;
      }
    }
  }
}

// The rung the spacer marking picks for a block's maximum blue value.
int markingThreshold(int maximum) {
  // Rungs must stay in ascending order, because the loop has no break and keeps the last rung
  // reached. A maximum of 138 passes the rung at 135 but not 140, giving 122. Below 105 the result
  // stays 255, which no panel pixel can exceed, so the caller's panel check would fail.
  static const std::pair<int, int> ladder[] = {
      {105, 97},  {110, 100}, {120, 104}, {126, 117}, {131, 120}, {135, 122}, {140, 124}, {144, 130},
      {151, 136}, {154, 140}, {158, 142}, {162, 146}, {170, 154}, {174, 160}, {180, 164}};
  int threshold = 255;
  for (const auto& rung : ladder)
    if (maximum >= rung.first) threshold = rung.second;
  return threshold;
}

// Both edges belong to the box, which is why a side is right - left + 1.
bool insideBox(const cepci32::SceneSpacer& s, int x, int y) {
  return x >= s.left && x <= s.right && y >= s.top && y <= s.bottom;
}

// Frames spread over the drift and lean cycles.
const uint64_t kFrames[] = {0, 1, 95, 180, 277, 361, 450, 600, 899, 1234, 5000};

TEST(CardScene, SpacersAreSeparatedAndInsideTheCountedRectangle) {
  for (uint32_t seed = 0; seed < 40; ++seed) {
    for (uint64_t frame : kFrames) {
      const auto truth = sceneTruth(seed, frame);
      int countable = 0;
      for (size_t i = 0; i < truth.spacers.size(); ++i) {
        const auto& s = truth.spacers[i];
        const int side = s.right - s.left + 1;
        EXPECT_TRUE(side >= 3 && side <= 5 && s.bottom - s.top + 1 == side);
        if (s.countable) {
          ++countable;
          EXPECT_TRUE(s.left >= 26 && s.right <= 314 && s.top >= 95 && s.bottom <= 393)
              << "seed " << seed << " frame " << frame << " spacer " << i;
        } else {
          // One side must clear the marked area (columns 20..325, rows 85..399) completely; a
          // spacer straddling its border would be partly marked yet not counted.
          EXPECT_TRUE(s.left > 325 || s.right < 20 || s.top > 399 || s.bottom < 85)
              << "a non-countable spacer inside the marked area";
        }
        for (size_t j = i + 1; j < truth.spacers.size(); ++j) {
          const auto& o = truth.spacers[j];
          // The number of empty columns between the two, negative when their columns overlap.
          // Columns 100..103 and 112..115 give 112 - 103 - 1 = 8.
          const int gapX = std::max(o.left - s.right, s.left - o.right) - 1;
          const int gapY = std::max(o.top - s.bottom, s.top - o.bottom) - 1;
          // Eight clear pixels along one axis are enough. The nearest pixels are then nine apart,
          // so a 9 x 9 block cannot touch two spacers.
          EXPECT_GE(std::max(gapX, gapY), 8) << "seed " << seed << " spacers " << i << ", " << j;
        }
      }
      EXPECT_EQ(countable, truth.countableSpacers);
      EXPECT_GT(truth.countableSpacers, 0);
    }
  }
}

// Each 9 x 9 block of the marked area, as the spacer marking sees it: a block
// without a spacer must stay below contrast 14; in a block with one, the
// threshold of its maximum must take every spacer pixel and no panel pixel.
TEST(CardScene, SpacerBlocksMarkExactlyTheSpacerPixels) {
  for (uint32_t seed : {0u, 1u, 2u, 3u, 17u, 99u}) {
    for (uint64_t frame : {uint64_t(1), uint64_t(200), uint64_t(777)}) {
      const auto frameBytes = scene(seed, frame);
      const auto truth = sceneTruth(seed, frame);
      // 35 rows of 34 blocks cover buffer rows 80..394 and columns 20..325.
      for (int k = 0; k < 35; ++k) {
        for (int j = 0; j < 34; ++j) {
          // The -1 doubles as the sign that the block holds no spacer pixel. A spacer is at most 5
          // x 5, so a block always has panel pixels to lower darkestPanel.
          int maximum = 0, minimum = 255, darkestPanel = 255, lightestSpacer = -1;
          for (int y = 80 + 9 * k; y <= 88 + 9 * k; ++y) {
            for (int x = 20 + 9 * j; x <= 28 + 9 * j; ++x) {
              const int blue = frameBytes[(size_t(y) * W + x) * 3];
              maximum = std::max(maximum, blue);
              minimum = std::min(minimum, blue);
              // y is a buffer row here, counted from the bottom, while the spacer boxes count from
              // the top: buffer row 80 is picture row 399.
              const int pictureY = H - 1 - y;
              const bool spacer = std::any_of(truth.spacers.begin(), truth.spacers.end(),
                                              [&](const auto& s) { return insideBox(s, x, pictureY); });
              if (spacer)
                lightestSpacer = std::max(lightestSpacer, blue);
              else
                darkestPanel = std::min(darkestPanel, blue);
            }
          }
          if (lightestSpacer < 0) {
            ASSERT_LT(maximum - minimum, 14) << "seed " << seed << " block " << j << "," << k;
          } else {
            ASSERT_GE(maximum - minimum, 14);
            const int threshold = markingThreshold(maximum);
            // The threshold itself counts as spacer, hence "at most" here and "strictly above" for
            // the panel. With spacers up to 70 and a panel of 132..138, the rungs reached give 120
            // or 122, well between the two.
            ASSERT_LE(lightestSpacer, threshold) << "seed " << seed << " block " << j << "," << k;
            ASSERT_GT(darkestPanel, threshold) << "seed " << seed << " block " << j << "," << k;
          }
        }
      }
    }
  }
}

TEST(CardScene, PanelAndObjectsKeepTheirLevels) {
  for (uint32_t seed : {1u, 8u}) {
    for (uint64_t frame : kFrames) {
      const auto f = scene(seed, frame);
      // Steps over whole pixels, so only the blue byte is held to this rule.
      for (size_t i = 0; i < kFrameBytes; i += 3) {
        ASSERT_TRUE(f[i] != 0 && f[i] != 255) << "blue 0 or 255 at byte " << i;
      }
      const auto truth = sceneTruth(seed, frame);
      for (const auto& s : truth.spacers)
        for (int y = s.top; y <= s.bottom; ++y)
          for (int x = s.left; x <= s.right; ++x)
            for (int ch = 0; ch < 3; ++ch) ASSERT_TRUE(at(f, x, y, ch) >= 30 && at(f, x, y, ch) <= 70);
      // Panel around the spacer field: grey 132..138.
      for (int y = 89; y <= 399; ++y) {
        for (int x = 20; x <= 325; ++x) {
          const bool spacer = std::any_of(truth.spacers.begin(), truth.spacers.end(),
                                          [&](const auto& s) { return insideBox(s, x, y); });
          if (spacer) continue;
          ASSERT_TRUE(at(f, x, y, 0) == at(f, x, y, 1) && at(f, x, y, 1) == at(f, x, y, 2));
          // This range spans 6 levels, which keeps plain panel under the contrast of 14 at which a
          // block counts as holding a spacer.
          ASSERT_TRUE(at(f, x, y, 1) >= 132 && at(f, x, y, 1) <= 138) << x << "," << y;
        }
      }
    }
  }
}

// What the cross search meets: the first and last bright rows of the search
// area are the arm's ends, and the rows 10 inside each end cross only the arm.
TEST(CardScene, CrossArmEndsAndMeasuringRowsAreClean) {
  // Gathered over all seeds and frames and judged only after the loops, since a single frame leans
  // one way at most.
  double leanMin = 1e9, leanMax = -1e9;
  for (uint32_t seed : {1u, 4u, 250u}) {
    for (uint64_t frame : kFrames) {
      const auto f = scene(seed, frame);
      const auto truth = sceneTruth(seed, frame);
      const int cx = int(truth.crossCentreX), cy = int(truth.crossCentreY);
      EXPECT_NEAR(cx, 470, 5);
      EXPECT_NEAR(cy, 355, 5);
      EXPECT_LE(std::fabs(truth.crossLeanDegrees), 1.0);
      leanMin = std::min(leanMin, truth.crossLeanDegrees);
      leanMax = std::max(leanMax, truth.crossLeanDegrees);

      auto bright = [&](int x, int y) { return at(f, x, y, 1) >= 146; };
      // Start values that fail the checks below if no bright pixel turns up.
      int top = -1, bottom = -1, leftmost = 640, rightmost = -1;
      for (int y = 240; y <= 470; ++y) {
        for (int x = 320; x <= 620; ++x) {
          if (!bright(x, y)) continue;
          // Rows are scanned downwards, so top keeps the first bright row while bottom is
          // overwritten until the last.
          if (top < 0) top = y;
          bottom = y;
          leftmost = std::min(leftmost, x);
          rightmost = std::max(rightmost, x);
          // Nothing may lie between 146 and 199: a pixel is either clearly bright or below the
          // limit, so noise cannot move an edge.
          ASSERT_GE(at(f, x, y, 1), 200);
          ASSERT_LT(at(f, x, y, 0), 255);
        }
      }
      EXPECT_EQ(top, cy - 70) << "seed " << seed << " frame " << frame;
      EXPECT_EQ(bottom, cy + 70);
      EXPECT_GE(leftmost, 330);
      EXPECT_LE(rightmost, 610);

      for (int row : {top + 10, bottom - 10}) {
        std::vector<int> runStarts, runLengths;
        for (int x = 320; x <= 620; ++x) {
          if (!bright(x, row)) continue;
          // Testing for column 320 first makes a run already under way at the border count as a
          // start, without looking at column 319.
          if (x == 320 || !bright(x - 1, row)) {
            runStarts.push_back(x);
            runLengths.push_back(0);
          }
          ++runLengths.back();
        }
        // Has to stop the test on failure, because the next lines index the first run.
        ASSERT_EQ(runStarts.size(), 1u) << "row " << row << " crosses more than the arm";
        EXPECT_EQ(runLengths[0], 11);
        // The middle of an 11-pixel run is 5 past its start. These rows lie 60 from the centre,
        // where a lean of 1 degree shifts the arm by about 60 * tan(1) = 1.05 columns, so 2 leaves
        // room for rounding.
        EXPECT_NEAR(runStarts[0] + 5, cx, 2);
      }
    }
  }
  EXPECT_LT(leanMin, 0);
  EXPECT_GT(leanMax, 0) << "the lean should swing both ways over the frames";
}

TEST(CardScene, DriftsByWholePixelsOverSeconds) {
  int minX = 1000, maxX = -1000;
  for (uint64_t frame = 0; frame < 900; frame += 15) {
    const auto truth = sceneTruth(1, frame);
    minX = std::min(minX, int(truth.crossCentreX));
    maxX = std::max(maxX, int(truth.crossCentreX));
    // Equality with the floor means the centre has no fraction, so the picture moves without
    // resampling its edges.
    EXPECT_EQ(truth.crossCentreX, std::floor(truth.crossCentreX));
  }
  EXPECT_GE(maxX - minX, 2);
  EXPECT_LE(maxX - minX, 8);
}

// The card's frames stay byte for byte what they have been, whatever the
// renderer does to get there: checksums of five grabs at each of a range of
// settings (colour, framing, input, size and format), taken from the first
// renderer. A deliberate change of the scene changes them.
TEST(CardScene, FramesKeepTheirBytesAtEverySetting) {
  struct Setting {
    // The rows below are filled by position, so this order and theirs must change together.
    int32_t brightness, contrast, hue, saturation, horzCentre, vertCentre, videoSource, format;
    uint16_t width, height;
    uint64_t checksum;  // FNV-1a over the five frames' bytes
  };
  const Setting settings[] = {
      {50, 50, 50, 1, 4, 2, 0, 4, 640, 480, 0x74571fdb17691a0dull},
      {50, 50, 50, 50, 4, 2, 0, 4, 640, 480, 0xe30b64e56073adbfull},
      {60, 40, 70, 20, 4, 2, 0, 4, 640, 480, 0x1e7c9f5e8a8ef197ull},
      {50, 50, 50, 1, 0, 0, 0, 4, 640, 480, 0xf7f5650acdcd91bbull},
      {50, 50, 50, 1, 8, 4, 0, 4, 640, 480, 0xf5bc72d6abfa2157ull},
      {55, 50, 50, 1, 6, 1, 0, 2, 321, 241, 0xd6faa6fb1888884cull},
      {50, 50, 80, 90, 4, 2, 1, 4, 640, 480, 0xec231371fce1b483ull},
      {50, 50, 50, 1, 2, 3, 0, 9, 640, 480, 0x30b768d9daad3514ull},
      {50, 50, 30, 1, 7, 2, 0, 4, 640, 480, 0x527e9646580b19bdull},
  };
  // With no variables given, the seed is cleared and pacing is off; the recorded checksums belong
  // to that setup. One session serves all rows, so anything the card carries from grab to grab
  // also passes between rows, and their order matters.
  CardSession card;
  ASSERT_EQ(card.initResult(), 0);
  for (const Setting& s : settings) {
    SCOPED_TRACE(testing::Message() << s.brightness << " " << s.contrast << " " << s.hue << " " << s.saturation
                                    << " framing " << s.horzCentre << "," << s.vertCentre << " input "
                                    << s.videoSource << " " << s.width << " x " << s.height << " format "
                                    << s.format);
    ceSetBCHS(s.brightness, s.contrast, s.hue, s.saturation);
    ceSetVideoFraming(s.horzCentre, s.vertCentre);
    ceSetVideoSource(s.videoSource);
    ceSetCaptureSize(s.width, s.height);
    ceSetImageFormat(s.format);
    // Must agree with the format set above, as it sizes the buffer: 321 x 241 at 2 bytes is 154722
    // bytes, with no padding between rows.
    const int bytesPerPixel = s.format == 2 ? 2 : s.format == 9 ? 4 : 3;
    std::vector<uint8_t> frame(size_t(s.width) * s.height * bytesPerPixel);
    // Started once per row and carried through all five grabs, so the order of the frames counts
    // as well as their content. The multiplication wraps modulo 2^64.
    uint64_t checksum = 1469598103934665603ull;
    for (int k = 0; k < 5; ++k) {
      ASSERT_EQ(ceGrabImage(frame.data()), 0);
      for (uint8_t b : frame) checksum = (checksum ^ b) * 1099511628211ull;
    }
    EXPECT_EQ(checksum, s.checksum);
  }
}

}  // namespace
