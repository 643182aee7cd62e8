// What each video setting does to the scene the card delivers, against the
// rendered frame at the station's settings.
#include <gtest/gtest.h>

#include "card_support.h"
#include "cepci32/Scene.h"
#include "cepci32/Testing.h"

using namespace cardtest;

namespace {

// Changes settings on a freshly opened card, grabs one frame and compares it with the scene
// rendered directly for the same seed and frame number. Every test goes through grabWith, which
// applies the station's settings first so that the change under test is the only difference. The
// rendered side stays 640 x 480 at 24 bits, while the grabbed side takes whatever size and format
// the change selects.
constexpr int W = 640, H = 480;

struct Pixel {
  // Declared in the byte order of the frame, which pixelAt relies on when it fills the fields by
  // position.
  int b, g, r;
  bool operator==(const Pixel& o) const { return b == o.b && g == o.g && r == o.r; }
  bool grey() const { return b == g && g == r; }
};

// Pixel (X, Y), Y from the top, of a bottom-up 24-bit frame `width` wide.
Pixel pixelAt(const std::vector<uint8_t>& f, int width, int height, int x, int y) {
  const uint8_t* p = &f[(size_t(height - 1 - y) * width + x) * 3];
  return {p[0], p[1], p[2]};
}

// The card at the station's settings with `change` applied, one grab, and
// the frame the scene renders for the same frame number.
struct Grabbed {
  std::vector<uint8_t> frame, reference;
};

Grabbed grabWith(const std::function<void()>& change) {
  CardSession card;
  applyStationSettings();
  // Runs after the station's settings, so its values are the ones in force for the grab.
  change();
  Grabbed g;
  int32_t result = -1;
  g.frame = grabFrame(&result);
  // Only EXPECT works here: the ASSERT macros return without a value, which a function returning
  // Grabbed cannot do.
  EXPECT_EQ(result, 0);
  g.reference.resize(size_t(W) * H * 3);
  // Follows the grab, so the number is that of the frame delivered.
  cepci32::renderSceneFrame(cepci32::currentSeed(), cepci32::currentFrameNumber(), g.reference.data());
  return g;
}

// A strip pixel (coloured) and a panel pixel (grey) of the rendered scene.
constexpr int kStripX = 40, kStripY = 4, kPanelX = 200, kPanelY = 60;

TEST(CardSettings, SettingsWithoutAVisibleEffectLeaveTheFrameAlone) {
  const auto g = grabWith([] {
    ceSetAcqInterlace(1);
    ceSetAdaptSourceSize(0);
    ceSetCaptureMode(0);
    ceSetErrorDiffusion(1);
    ceSetField(1);
    ceSetHorizontalFilter(-1);
    ceSetVideoRect(10, 10, 20, 20);
  });
  EXPECT_TRUE(g.frame == g.reference);
}

TEST(CardSettings, SaturationAndHueChangeColourButNeverGrey) {
  struct Case {
    const char* name;
    int32_t hue, saturation;
  };
  // A -1 stands for a setting the case does not vary. The hue cases also raise saturation from the
  // station's 1.
  for (const Case& c : {Case{"saturation 50", -1, 50}, Case{"saturation 100", -1, 100},
                        Case{"saturation 0", -1, 0}, Case{"hue 0", 0, 50}, Case{"hue 80", 80, 30}}) {
    const auto g = grabWith([&] { ceSetBCHS(-1, -1, c.hue, c.saturation); });
    size_t greyPixels = 0;
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        const Pixel ref = pixelAt(g.reference, W, H, x, y);
        if (!ref.grey()) continue;
        ++greyPixels;
        ASSERT_TRUE(pixelAt(g.frame, W, H, x, y) == ref) << c.name << " changed grey at " << x << "," << y;
      }
    // More than 153600 pixels must have been compared, so the loop cannot pass by finding hardly
    // any grey.
    EXPECT_GT(greyPixels, size_t(W) * H / 2);
    EXPECT_FALSE(pixelAt(g.frame, W, H, kStripX, kStripY) == pixelAt(g.reference, W, H, kStripX, kStripY))
        << c.name << " left the coloured strip as it was";
  }
}

TEST(CardSettings, BrightnessAndContrastMoveTheGreyLevels) {
  {
    const auto g = grabWith([] { ceSetBCHS(70, -1, -1, -1); });
    const Pixel ref = pixelAt(g.reference, W, H, kPanelX, kPanelY);
    // Twenty steps above the station's 50 add 40 levels, two per step: 135 becomes 175.
    EXPECT_EQ(pixelAt(g.frame, W, H, kPanelX, kPanelY).g, ref.g + 40);
  }
  {
    const auto g = grabWith([] { ceSetBCHS(-1, 100, -1, -1); });
    const Pixel ref = pixelAt(g.reference, W, H, kPanelX, kPanelY);
    // Contrast 100 doubles the distance from 128, so 135 becomes 142; contrast 0 below collapses
    // it to 128.
    EXPECT_EQ(pixelAt(g.frame, W, H, kPanelX, kPanelY).g, 128 + (ref.g - 128) * 2);
  }
  {
    const auto g = grabWith([] { ceSetBCHS(-1, 0, -1, -1); });
    EXPECT_EQ(pixelAt(g.frame, W, H, kPanelX, kPanelY).g, 128);
  }
}

TEST(CardSettings, FramingShiftsThePicture) {
  const auto g = grabWith([] { ceSetVideoFraming(6, 1); });  // 2 columns right, 1 row up
  // The limits keep x + 2 and y + 1 inside the frame. Columns 0 and 1 and the bottom row have no
  // source and are checked separately.
  for (int y = 0; y < H - 1; ++y)
    for (int x = 0; x < W - 2; ++x)
      ASSERT_TRUE(pixelAt(g.frame, W, H, x + 2, y) == pixelAt(g.reference, W, H, x, y + 1))
          << x << "," << y;
  EXPECT_EQ(pixelAt(g.frame, W, H, 0, 100).g, 16) << "uncovered columns show blanking";
  EXPECT_EQ(pixelAt(g.frame, W, H, 100, H - 1).g, 16) << "uncovered rows show blanking";
}

TEST(CardSettings, ImageFlipFalseDeliversThePictureUpsideDown) {
  const auto g = grabWith([] { ceSetImageFlip(0); });
  EXPECT_TRUE(g.frame == flipRows(g.reference, W * 3));
}

TEST(CardSettings, SVideoInputShowsColourBars) {
  const auto bars = grabWith([] { ceSetVideoSource(1); });
  EXPECT_TRUE(pixelAt(bars.frame, W, H, 10, 10) == (Pixel{191, 191, 191}));
  EXPECT_TRUE(pixelAt(bars.frame, W, H, 600, 10) == (Pixel{16, 16, 16}));
  // Going to the bars and back must leave no trace in the next frame.
  const auto back = grabWith([] {
    ceSetVideoSource(1);
    ceSetVideoSource(0);
  });
  EXPECT_TRUE(back.frame == back.reference);
}

TEST(CardSettings, OtherCaptureSizesSampleTheSceneAtTheNearestPixel) {
  // One size divides evenly, one does not, and one exceeds the source. Integer division rounds
  // down: at width 100, column 99 reads column 633; at 1024, columns 0 and 1 both read column 0.
  for (const auto& size : {std::pair<int, int>{320, 240}, {100, 70}, {1024, 1024}}) {
    const auto g = grabWith([&] { ceSetCaptureSize(uint16_t(size.first), uint16_t(size.second)); });
    // Checked before pixelAt computes indexes from the requested size.
    ASSERT_EQ(g.frame.size(), size_t(size.first) * size.second * 3);
    for (int y = 0; y < size.second; ++y)
      for (int x = 0; x < size.first; ++x)
        ASSERT_TRUE(pixelAt(g.frame, size.first, size.second, x, y) ==
                    pixelAt(g.reference, W, H, x * W / size.first, y * H / size.second))
            << size.first << "x" << size.second << " at " << x << "," << y;
  }
}

TEST(CardSettings, ThirtyTwoBitFramesCarryTheSamePicture) {
  const auto g = grabWith([] { ceSetImageFormat(9); });
  ASSERT_EQ(g.frame.size(), size_t(W) * H * 4);
  // Both buffers hold their rows in the same order, so one index serves both.
  for (size_t i = 0; i < size_t(W) * H; ++i) {
    ASSERT_EQ(g.frame[i * 4], g.reference[i * 3]);
    ASSERT_EQ(g.frame[i * 4 + 1], g.reference[i * 3 + 1]);
    ASSERT_EQ(g.frame[i * 4 + 2], g.reference[i * 3 + 2]);
    // grabFrame fills the buffer with 0xA5 beforehand, so a fourth byte left unwritten would fail
    // here.
    ASSERT_EQ(g.frame[i * 4 + 3], 0);
  }
}

}  // namespace
