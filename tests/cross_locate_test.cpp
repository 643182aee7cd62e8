// The cross mark search over an in-memory frame: what it finds, which
// markers it paints and when it repaints, and the texts it shows.
#include "CrossLocate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "cross_picture.h"
#include "vcl/SysUtils.h"

namespace {

using Call = CrossPicture::Call;

const TCeyesColor kWhite{0xFFFFFFu};
const TCeyesColor kRed = cross::kMarkerColor;
const std::string kUprightMessage = "\xCE\xB8=0";  // θ=0

Call Write(int x, int y) { return Call{Call::Write, x, y, kRed}; }
Call Draw() { return Call{Call::Draw}; }

TCeyesColor Rgb(uint8_t red, uint8_t green, uint8_t blue) {
  return TCeyesColor(uint32_t(red) | uint32_t(green) << 8 | uint32_t(blue) << 16);
}

// The upright stroke the station is usually shown: columns 440..450, rows
// 280..420.
void PaintUprightStroke(CrossPicture& picture, TCeyesColor color = kWhite) {
  picture.Fill(440, 280, 450, 420, color);
}

void ExpectUpright(const CrossResult& r, int x, int y) {
  EXPECT_TRUE(r.upright);
  EXPECT_EQ(r.X, x);
  EXPECT_EQ(r.Y, y);
  EXPECT_EQ(r.xText, std::to_string(x));
  EXPECT_EQ(r.yText, std::to_string(y));
  EXPECT_EQ(r.thetaText, "");
  EXPECT_EQ(r.message, kUprightMessage);
}

TEST(CrossLocate, BlackFrameReadsTheWholeAreaAndMarksTheOrigin) {
  CrossPicture picture;
  const CrossResult r = LocateCross(picture);
  EXPECT_EQ(r.Y1, 0);
  EXPECT_EQ(r.X1, 0);
  EXPECT_EQ(r.Y2, 0);
  EXPECT_EQ(r.X2, 0);
  EXPECT_EQ(r.L, 0);
  ExpectUpright(r, 0, 0);
  EXPECT_EQ(picture.calls(), (std::vector<Call>{Write(0, 0), Draw()}));
  // 221 rows down and 231 rows up, 301 columns each.
  EXPECT_EQ(picture.reads(), 136052);
}

TEST(CrossLocate, OnlyGreenDecidesBrightness) {
  struct Case {
    const char* name;
    TCeyesColor color;
    bool bright;
  } cases[] = {
      {"green 146", Rgb(0, 146, 0), true},
      {"green 145", Rgb(0, 145, 0), false},
      {"magenta with green 100", Rgb(255, 100, 255), false},
      {"red and blue full, green 145", Rgb(255, 145, 255), false},
      {"green 255 alone", Rgb(0, 255, 0), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CrossPicture picture;
    PaintUprightStroke(picture, c.color);
    const CrossResult r = LocateCross(picture);
    if (c.bright) {
      EXPECT_EQ(r.Y1, 280);
      EXPECT_EQ(r.Y2, 420);
      ExpectUpright(r, 445, 350);
    } else {
      EXPECT_EQ(r.Y1, 0);
      EXPECT_EQ(r.Y2, 0);
      ExpectUpright(r, 0, 0);
    }
  }
}

TEST(CrossLocate, UprightStrokeMarksBothEndsAndTheCentre) {
  CrossPicture picture;
  PaintUprightStroke(picture);
  picture.Fill(360, 345, 560, 355, kWhite);  // the cross bar does not disturb the arm
  const CrossResult r = LocateCross(picture);
  EXPECT_EQ(r.Y1, 280);
  EXPECT_EQ(r.X1, 445);
  EXPECT_EQ(r.Y2, 420);
  EXPECT_EQ(r.X2, 445);
  EXPECT_EQ(r.L, 440);
  ExpectUpright(r, 445, 350);
  // The top marker shows at once, the bottom one with the centre's repaint.
  EXPECT_EQ(picture.calls(),
            (std::vector<Call>{Write(445, 290), Draw(), Write(445, 410), Write(445, 350), Draw()}));
  EXPECT_EQ(picture.At(445, 290), kRed);
  EXPECT_EQ(picture.At(445, 410), kRed);
  EXPECT_EQ(picture.At(445, 350), kRed);
}

TEST(CrossLocate, SecondClickReadsTheFirstClicksMarkersAsDark) {
  CrossPicture picture;
  PaintUprightStroke(picture);
  LocateCross(picture);
  picture.ClearCalls();
  const CrossResult r = LocateCross(picture);
  // The markers at column 445 end the measured runs at 444: (444 + 440) / 2.
  EXPECT_EQ(r.X1, 442);
  EXPECT_EQ(r.X2, 442);
  ExpectUpright(r, 442, 350);
  EXPECT_EQ(picture.calls(),
            (std::vector<Call>{Write(442, 290), Draw(), Write(442, 410), Write(442, 350), Draw()}));
}

TEST(CrossLocate, RunCentresDropTheOddHalf) {
  CrossPicture picture;
  picture.Fill(440, 280, 449, 420, kWhite);
  const CrossResult r = LocateCross(picture);
  EXPECT_EQ(r.X1, 444);
  EXPECT_EQ(r.X2, 444);
  ExpectUpright(r, 444, 350);
}

TEST(CrossLocate, RunLongerThanTheWindowIsNotMeasured) {
  CrossPicture picture;
  picture.Fill(380, 280, 450, 420, kWhite);
  const CrossResult r = LocateCross(picture);
  EXPECT_EQ(r.Y1, 280);
  EXPECT_EQ(r.Y2, 420);
  EXPECT_EQ(r.X1, 0);
  EXPECT_EQ(r.X2, 0);
  ExpectUpright(r, 0, 350);
  EXPECT_EQ(picture.calls(), (std::vector<Call>{Write(0, 350), Draw()}));
}

TEST(CrossLocate, WindowStartingInsideARunTakesTheEarlierLeftEdge) {
  CrossPicture picture;
  // Top: a wide block whose measuring row rises at 342 and runs past the window.
  picture.Fill(342, 250, 420, 270, kWhite);
  // Bottom: the end row is hit at 580, so the window (560..600) on row 450
  // starts inside the run 540..587 and sees no rising edge of its own.
  picture.Fill(540, 440, 587, 459, kWhite);
  picture.Fill(580, 460, 587, 460, kWhite);
  const CrossResult r = LocateCross(picture);
  EXPECT_EQ(r.Y1, 250);
  EXPECT_EQ(r.X1, 0);
  EXPECT_EQ(r.Y2, 460);
  EXPECT_EQ(r.X2, (587 + 342) / 2);
  EXPECT_EQ(r.X2, 464);
  EXPECT_EQ(r.L, 342);
  EXPECT_EQ(r.X, 232);
  EXPECT_EQ(r.Y, 355);
  // X1 != X2, but 210 / -464 truncates to 0: an angle of 0 shown with "ok".
  EXPECT_FALSE(r.upright);
  EXPECT_EQ(r.q, 0);
  EXPECT_EQ(r.thetaText, "0");
  EXPECT_EQ(r.message, "ok");
  EXPECT_EQ(picture.calls(), (std::vector<Call>{Write(464, 450), Write(232, 355), Draw()}));
}

TEST(CrossLocate, ShapeOnTheLastRowIsSeenOnlyFromBelow) {
  CrossPicture picture;
  picture.Fill(500, 470, 520, 470, kWhite);
  const CrossResult r = LocateCross(picture);
  EXPECT_EQ(r.Y1, 0);
  EXPECT_EQ(r.Y2, 470);
  EXPECT_EQ(r.X2, 0);
  ExpectUpright(r, 0, 235);
  EXPECT_EQ(picture.calls(), (std::vector<Call>{Write(0, 235), Draw()}));
}

TEST(CrossLocate, RunAtTheRightBorderClosesOutsideTheFrame) {
  CrossPicture picture;
  picture.Fill(620, 280, 639, 420, kWhite);
  const CrossResult r = LocateCross(picture);
  EXPECT_EQ(r.X1, 629);
  EXPECT_EQ(r.X2, 629);
  ExpectUpright(r, 629, 350);
}

// Two short upright segments 11 columns wide: the top one centred on
// topCentre with its top row at topRow, the bottom one centred on
// bottomCentre with its bottom row at bottomRow.
void PaintEnds(CrossPicture& picture, int topRow, int topCentre, int bottomRow, int bottomCentre) {
  picture.Fill(topCentre - 5, topRow, topCentre + 5, topRow + 15, kWhite);
  picture.Fill(bottomCentre - 5, bottomRow - 15, bottomCentre + 5, bottomRow, kWhite);
}

TEST(CrossLocate, LeaningArmGivesTheAngleOfTheWholeQuotient) {
  struct Case {
    int topRow, topCentre, bottomRow, bottomCentre;
    int q;
    const char* theta;
  } cases[] = {
      {280, 505, 420, 445, 2, "63.4349488146391"},   // top 60 columns right
      {280, 385, 420, 445, -2, "116.565051185361"},  // top 60 columns left
      {280, 446, 420, 445, 140, "89.5907513802669"},
      {280, 444, 420, 445, -140, "90.4092486197331"},
      {300, 500, 340, 400, 0, "0"},  // flatter than 45 degrees truncates to 0
      {300, 400, 340, 500, 0, "0"},
      {250, 460, 450, 360, 2, "63.4349488146391"},  // 200 / 100
      {250, 461, 450, 360, 1, "44.9999999941242"},  // 200 / 101 truncates to 1
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "q " << c.q << " top " << c.topCentre << " bottom "
                                      << c.bottomCentre);
    CrossPicture picture;
    PaintEnds(picture, c.topRow, c.topCentre, c.bottomRow, c.bottomCentre);
    const CrossResult r = LocateCross(picture);
    EXPECT_EQ(r.Y1, c.topRow);
    EXPECT_EQ(r.X1, c.topCentre);
    EXPECT_EQ(r.Y2, c.bottomRow);
    EXPECT_EQ(r.X2, c.bottomCentre);
    EXPECT_FALSE(r.upright);
    EXPECT_EQ(r.q, c.q);
    EXPECT_EQ(r.thetaText, c.theta);
    EXPECT_EQ(r.message, "ok");
    const int x = (c.topCentre + c.bottomCentre) / 2;
    const int y = (c.topRow + c.bottomRow) / 2;
    EXPECT_EQ(r.xText, std::to_string(x));
    EXPECT_EQ(r.yText, std::to_string(y));
    EXPECT_EQ(picture.calls(),
              (std::vector<Call>{Write(c.topCentre, c.topRow + 10), Draw(),
                                 Write(c.bottomCentre, c.bottomRow - 10), Write(x, y), Draw()}));
  }
}

TEST(CrossAngleDegrees, ShowsTheExtendedPrecisionDigits) {
  struct Case {
    int32_t q;
    const char* text;
  } cases[] = {
      {0, "0"},
      {1, "44.9999999941242"},
      {2, "63.4349488146391"},
      {5, "78.690067515705"},
      {140, "89.5907513802669"},
      {-1, "135.000000005876"},
      {-2, "116.565051185361"},
      {-140, "90.4092486197331"},
      // Double-only arithmetic would give 90.146162397512 here.
      {-392, "90.1461623975119"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.q);
    const double theta = CrossAngleDegrees(c.q);
    EXPECT_EQ(FloatToStr(theta, '.'), c.text);
    EXPECT_GE(theta, 0.0);
    EXPECT_LT(theta, 180.0);
  }
}

// A frame in memory searched a run of a row at a time (it offers RunAt), as
// freeze-measure searches a loaded picture, recording its calls as
// CrossPicture does.
struct RunPicture : FramePixels {
  explicit RunPicture(uint8_t* bits) : FramePixels(bits, kFrameBytes) {}
  void WritePixel(int x, int y, TCeyesColor color) {
    calls.push_back(Call{Call::Write, x, y, color});
    FramePixels::WritePixel(x, y, color);
  }
  void DrawImage() { calls.push_back(Call{Call::Draw}); }
  std::vector<Call> calls;
};
static_assert(cross::HasRuns<RunPicture>::value && !cross::HasRuns<CrossPicture>::value,
              "one picture is searched by runs, the other pixel by pixel");

// Random frames with a few bright or nearly bright patches (green 145 or 146
// and up, in any column, the first and last of the search area and the
// runs' last, partial group among them): the search by runs finds what the
// search pixel by pixel finds, paints the same markers and repaints alike.
TEST(CrossLocate, RunsOfARowFindWhatPixelReadsFind) {
  std::mt19937 random(20261225);
  const auto pick = [&random](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
  for (int round = 0; round < 200; ++round) {
    SCOPED_TRACE(round);
    CrossPicture pixels;
    const int patches = pick(0, 6);
    for (int n = 0; n < patches; ++n) {
      const int left = pick(0, 3) == 0 ? (pick(0, 1) ? 320 : 620) - pick(0, 2) : pick(280, 639);
      const int top = pick(200, 479), width = pick(1, 40), height = pick(1, 200);
      const uint8_t green = uint8_t(pick(0, 1) ? pick(144, 147) : pick(0, 255));
      pixels.Fill(left, top, std::min(639, left + width - 1), std::min(479, top + height - 1),
                  Rgb(uint8_t(pick(0, 255)), green, uint8_t(pick(0, 255))));
    }
    std::vector<uint8_t> frame(pixels.bits(), pixels.bits() + kFrameBytes);
    RunPicture runs(frame.data());
    const CrossResult byPixel = LocateCross(pixels);
    const CrossResult byRun = LocateCross(runs);
    EXPECT_EQ(byRun.Y1, byPixel.Y1);
    EXPECT_EQ(byRun.X1, byPixel.X1);
    EXPECT_EQ(byRun.Y2, byPixel.Y2);
    EXPECT_EQ(byRun.X2, byPixel.X2);
    EXPECT_EQ(byRun.L, byPixel.L);
    EXPECT_EQ(byRun.message, byPixel.message);
    EXPECT_EQ(runs.calls, pixels.calls());
    ASSERT_TRUE(std::equal(frame.begin(), frame.end(), pixels.bits()));
  }
}

}  // namespace

// Each way of finding a run's first bright pixel that the processor runs
// finds what looking pixel by pixel finds: runs of every length the search
// area's row can hold, with 145 and 146 on green and on the other two bytes
// (which never count), the first bright pixel anywhere or nowhere.
TEST(CrossLocate, EachRunWidthFindsTheFirstBrightPixel) {
  std::mt19937 random(251225);
  const auto pick = [&random](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
  constexpr int kRowPixels = cross::kLastColumn - cross::kFirstColumn + 1;
  for (int width : {1, 16, 64}) {
    if (!cross::RunWidthRunsHere(width)) continue;
    SCOPED_TRACE(width);
    for (int count = 0; count <= kRowPixels; ++count) {
      std::vector<uint8_t> run(3 * std::size_t(count));
      for (int i = 0; i < count; ++i) {
        run[3 * i] = uint8_t(pick(0, 1) ? 146 : pick(0, 255));
        run[3 * i + 1] = uint8_t(pick(0, 1) ? 145 : pick(0, 145));
        run[3 * i + 2] = uint8_t(pick(0, 1) ? 255 : pick(0, 255));
      }
      const int first = count > 0 && pick(0, 3) != 0 ? pick(0, count - 1) : count;
      if (first < count) run[3 * first + 1] = uint8_t(pick(146, 255));
      if (first + 1 < count && pick(0, 1)) run[3 * pick(first + 1, count - 1) + 1] = 146;
      EXPECT_EQ(cross::FirstBrightInRunAtWidth(width, run.data(), count), first) << "count " << count;
    }
  }
}
