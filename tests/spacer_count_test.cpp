// Spacer count on hand-built frames. Every expected count and pixel below was
// worked out from the marking and sweep rules by hand; the comment at each
// case says how. Unless said otherwise spots are blue 50 on grey 150: their
// blocks span 100 (max 150 -> threshold 130), so exactly the spot is marked.
#include "SpacerCount.h"
#include "SpacerCountReference.h"
#include "spacer_frames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

using Paint = void (*)(SpacerFrame&);

// Each vector width the count is built in and this processor runs, by name.
struct Width {
  SpacerVectors vectors;
  const char* name;
};
std::vector<Width> WidthsRun() {
  std::vector<Width> widths;
  for (const Width width : {Width{SpacerVectors::k16Bytes, "16-byte vectors"},
                            Width{SpacerVectors::k32Bytes, "32-byte vectors"},
                            Width{SpacerVectors::k64Bytes, "64-byte vectors"},
                            Width{SpacerVectors::k64BytesGathered, "64-byte vectors, blue bytes gathered"}})
    if (SpacerVectorsRun(width.vectors)) widths.push_back(width);
  return widths;
}

struct CountCase {
  const char* name;
  uint8_t background;
  Paint paint;     // the captured frame, on top of the background
  int32_t count;
  Paint expected;  // what the count changes in the captured frame
};

void Nothing(SpacerFrame&) {}

// Block (10, 10) covers x 110..118, y 170..178.
constexpr int kBlockX = 110;
constexpr int kBlockY = 170;

const CountCase kCases[] = {
    // No block has contrast: nothing marked, nothing found.
    {"UniformGrey", 150, Nothing, 0, Nothing},

    // The 5 x 5 square above the start pixel (112,172) holds the whole spot.
    {"Spot3x3", 150, [](SpacerFrame& f) { f.Fill(112, 172, 3, 3, Grey(50)); }, 1,
     [](SpacerFrame& f) { f.Fill(112, 172, 3, 3, kSquareCleared); }},

    // Start (111,171): square takes columns 111..113 of rows 171..175 (15);
    // left column 109 is grey, so L = start - 2; upward rows 176, 177 take
    // columns 111..113 (6), row 178 is empty (M = 7); right sweep takes
    // columns 114..117 of rows 171..177 (28) and stops at column 118.
    {"Spot7x7", 150, [](SpacerFrame& f) { f.Fill(111, 171, 7, 7, Grey(50)); }, 1,
     [](SpacerFrame& f) {
       f.Fill(111, 171, 3, 5, kSquareCleared);
       f.Fill(111, 176, 3, 2, kUpCleared);
       f.Fill(114, 171, 4, 7, kSideCleared);
     }},

    // Start (112,172): the square takes the 3 x 3 spot, left column 110 is
    // grey (L = start - 2), so the upward segments run x 111..114 and take the
    // arm (111,177), (111,178) one column left of the square's start pixel.
    {"UpwardSweepFromRightOfL", 150,
     [](SpacerFrame& f) {
       f.Fill(112, 172, 3, 3, Grey(50));
       f.Fill(111, 177, 1, 2, Grey(50));
     },
     1,
     [](SpacerFrame& f) {
       f.Fill(112, 172, 3, 3, kSquareCleared);
       f.Fill(111, 177, 1, 2, kUpCleared);
     }},

    // On grey 100 (below every rung, threshold 255) contrast alone decides:
    // 13 leaves the block untouched, 14 marks all of it, wiped as a 9 x 9
    // square.
    {"Contrast13", 100, [](SpacerFrame& f) { f.Fill(112, 172, 2, 2, Grey(87)); }, 0, Nothing},
    {"Contrast14", 100, [](SpacerFrame& f) { f.Fill(112, 172, 2, 2, Grey(86)); }, 1,
     [](SpacerFrame& f) { ExpectWipedSquare9(f, kBlockX, kBlockY); }},
    // Contrast 14 passes, but 136 lies above the threshold 130 for max 150.
    {"Contrast14AboveThreshold", 150,
     [](SpacerFrame& f) { f.Fill(112, 172, 2, 2, Grey(136)); }, 0, Nothing},
    {"JustAboveThreshold", 150, [](SpacerFrame& f) { f.Fill(112, 172, 2, 2, Grey(131)); }, 0,
     Nothing},
    // 130 is the threshold itself: marked; the square holds the 2 x 2 spot.
    {"AtThreshold", 150, [](SpacerFrame& f) { f.Fill(112, 172, 2, 2, Grey(130)); }, 1,
     [](SpacerFrame& f) { f.Fill(112, 172, 2, 2, kSquareCleared); }},

    // Max 80 is below every rung: threshold 255, all 81 pixels marked; the
    // neighbouring blocks are uniform and stay.
    {"BlockBelowLadder", 150,
     [](SpacerFrame& f) {
       for (int y = kBlockY; y < kBlockY + 9; ++y)
         for (int x = kBlockX; x < kBlockX + 9; ++x) f.Set(x, y, Grey((x + y) % 2 ? 60 : 80));
     },
     1, [](SpacerFrame& f) { ExpectWipedSquare9(f, kBlockX, kBlockY); }},

    // A dark square filling one block exactly: every block is uniform.
    {"Square9x9OnGrid", 150, [](SpacerFrame& f) { f.Fill(kBlockX, kBlockY, 9, 9, Grey(50)); },
     0, Nothing},
    // Shifted by 3 and 3 it shares four blocks, each with contrast 100, so
    // all 81 pixels are marked and wiped as one 9 x 9 white square.
    {"Square9x9Shifted", 150,
     [](SpacerFrame& f) { f.Fill(kBlockX + 3, kBlockY + 3, 9, 9, Grey(50)); }, 1,
     [](SpacerFrame& f) { ExpectWipedSquare9(f, kBlockX + 3, kBlockY + 3); }},

    // The 255 pixel lifts its block's max to 255 (threshold 164): all 80
    // grey 164 pixels are marked, the 255 one (green 10, red 20) is white as
    // captured; the block is wiped as a 9 x 9 square, and the captured pixel
    // at offset (4, 4) falls to the right sweep, which keeps its red byte.
    {"White255On164", 164, [](SpacerFrame& f) { f.Set(kBlockX + 4, kBlockY + 4, {255, 10, 20}); },
     1,
     [](SpacerFrame& f) {
       ExpectWipedSquare9(f, kBlockX, kBlockY);
       f.Set(kBlockX + 4, kBlockY + 4, {0, 0, 20});
     }},
    // On 170 (above 164) only that pixel is white; the square clears its blue.
    {"White255On170", 170, [](SpacerFrame& f) { f.Set(kBlockX + 4, kBlockY + 4, {255, 10, 20}); },
     1, [](SpacerFrame& f) { f.Set(kBlockX + 4, kBlockY + 4, {0, 10, 20}); }},

    // Columns 17..19 lie outside the marking region and keep 50; the marked
    // part x 20..22 fits the square of (20,200); left column 18 is grey 50.
    {"AcrossLeftEdge", 150, [](SpacerFrame& f) { f.Fill(17, 200, 6, 5, Grey(50)); }, 1,
     [](SpacerFrame& f) { f.Fill(20, 200, 3, 5, kSquareCleared); }},
    // Rows 77..79 keep 50; marked rows 80..82: square takes x 100..102, the
    // right sweep x 103, 104 (its columns run up to row 85, M = 5).
    {"AcrossBottomEdge", 150, [](SpacerFrame& f) { f.Fill(100, 77, 5, 6, Grey(50)); }, 1,
     [](SpacerFrame& f) {
       f.Fill(100, 80, 3, 3, kSquareCleared);
       f.Fill(103, 80, 2, 3, kSideCleared);
     }},
    // Marked (rows 392..394, resp. columns 322..325) but never scanned.
    {"AboveScanRegion", 150, [](SpacerFrame& f) { f.Fill(100, 392, 5, 5, Grey(50)); }, 0,
     [](SpacerFrame& f) { f.Fill(100, 392, 5, 3, kWhitePixel); }},
    {"RightOfScanRegion", 150, [](SpacerFrame& f) { f.Fill(322, 200, 6, 5, Grey(50)); }, 0,
     [](SpacerFrame& f) { f.Fill(322, 200, 4, 5, kWhitePixel); }},

    // Line pixel i at (150 - i, 150 + i). From a start at i0 the square takes
    // i0..i0+2, the left sweep i0+3 and i0+4 (column of i0+5 holds nothing in
    // rows i0..i0+4, no white above): spots start at i = 0, 5, 10, 15, 20.
    {"DiagonalUpperLeft", 150,
     [](SpacerFrame& f) {
       for (int i = 0; i <= 20; ++i) f.Set(150 - i, 150 + i, Grey(50));
     },
     5,
     [](SpacerFrame& f) {
       for (int i = 0; i <= 20; ++i) f.Set(150 - i, 150 + i, i % 5 < 3 ? kSquareCleared : kSideCleared);
     }},
    // Line pixel i at (150 + i, 150 + i): the square takes i0..i0+2, the right
    // sweep (rows up to i0 + 5) takes i0+3..i0+5: starts at 0, 6, 12, 18.
    {"DiagonalUpperRight", 150,
     [](SpacerFrame& f) {
       for (int i = 0; i <= 20; ++i) f.Set(150 + i, 150 + i, Grey(50));
     },
     4,
     [](SpacerFrame& f) {
       for (int i = 0; i <= 20; ++i) f.Set(150 + i, 150 + i, i % 6 < 3 ? kSquareCleared : kSideCleared);
     }},

    // Black x 0..18 of rows 200..204 left of the marked pixel (20,200), black
    // x 600..639 of row 199: the left sweep wraps past x 0 into columns based
    // on row 199 and ends at (599,199), clearing the white (620,203) on the
    // way; the upward segment for m = 5 runs (600,204)..(22,205) and clears
    // (630,204), m = 6 is empty. (598,203) lies beyond L and stays white.
    {"LeftSweepWrapsIntoRowBelow", 150,
     [](SpacerFrame& f) {
       f.Set(20, 200, Grey(50));
       f.Fill(0, 200, 19, 5, Grey(0));
       f.Fill(600, 199, 40, 1, Grey(0));
       f.Set(620, 203, kWhitePixel);
       f.Set(630, 204, kWhitePixel);
       f.Set(598, 203, kWhitePixel);
     },
     1,
     [](SpacerFrame& f) {
       f.Set(20, 200, kSquareCleared);
       f.Set(620, 203, kSideCleared);
       f.Set(630, 204, kUpCleared);
     }},

    // The left sweep from (20,80) runs through black to pixel index 0 (every
    // column below row 80 has a black bottom pixel) and clears the white
    // there; it ends with L = -1. Upward segment 5 (3200..54422) holds no
    // white, the right sweep meets grey.
    {"LeftSweepToFirstPixel", 150,
     [](SpacerFrame& f) {
       f.Fill(0, 0, kFrameWidth, 80, Grey(0));
       f.Fill(0, 80, 20, 5, Grey(0));
       f.SetIndex(0, kWhitePixel);
       f.Set(20, 80, Grey(50));
     },
     1,
     [](SpacerFrame& f) {
       f.SetIndex(0, kSideCleared);
       f.Set(20, 80, kSquareCleared);
     }},

    // Grey 200 (above threshold 164 of the blocks holding white), rows
    // 391..479 white, spot at x 100..102, y 388..390. The square takes the
    // spot and x 98..102 of rows 391, 392. The left sweep's columns from rows
    // 388 and 387 hold white or black and clear row 391 and x 0..97 of row
    // 392; the column based at (639,386) is grey: L = (639,386). Segment m
    // then runs (0,387+m)..(102,388+m) and clears the rest up to (102,479);
    // m = 92 would pass the end of the data, so M = 92 and the right sweep's
    // first column (top at row 480) is already outside: row 479 x 103..639
    // stays white.
    {"UpwardSweepToTopOfData", 200,
     [](SpacerFrame& f) {
       f.Fill(0, 391, kFrameWidth, 89, kWhitePixel);
       f.Fill(100, 388, 3, 3, Grey(50));
     },
     1,
     [](SpacerFrame& f) {
       f.Fill(0, 391, kFrameWidth, 1, kSideCleared);
       f.Fill(0, 392, 98, 1, kSideCleared);
       f.FillIndexes(SpacerFrame::Index(103, 392), SpacerFrame::Index(102, 479), kUpCleared);
       f.Fill(100, 388, 3, 3, kSquareCleared);
       f.Fill(98, 391, 5, 2, kSquareCleared);
     }},

    // Marked pixel (100,200) on grey 200; everything from (103,200) on is
    // white except x 0..102 of rows 201..205, so the square and the upward
    // segment (row 205) find nothing else and M = 5. Every right-sweep column
    // has a white top pixel, so the sweep clears all from (103,200) to the
    // last pixel and stops before column 304000, whose top would lie past it.
    {"RightSweepToLastPixel", 200,
     [](SpacerFrame& f) {
       f.FillIndexes(SpacerFrame::Index(103, 200), kFramePixelCount - 1, kWhitePixel);
       f.Fill(0, 201, 103, 5, Grey(200));
       f.Set(100, 200, Grey(50));
     },
     1,
     [](SpacerFrame& f) {
       f.FillIndexes(SpacerFrame::Index(103, 200), kFramePixelCount - 1, kSideCleared);
       f.Fill(0, 201, 103, 5, Grey(200));
       f.Set(100, 200, kSquareCleared);
     }},

    // White everywhere, no block has contrast. Start (20,80), index 51220:
    // the square takes x 18..22 of rows 80..84; the left sweep clears every
    // column down to pointer 0, i.e. indexes 0..53778, and ends with L = -1;
    // segment m = 0 + 640m .. 51222 + 640m clears 640 new pixels each up to
    // m = 399 (top 306582); m = 400 would pass the end, M = 400, and the right
    // sweep has no column inside the data. Indexes 306583.. stay white.
    {"WhiteAllOver", 255, Nothing, 1,
     [](SpacerFrame& f) {
       f.FillIndexes(0, 53778, kSideCleared);
       f.FillIndexes(53779, 306582, kUpCleared);
       f.Fill(18, 80, 5, 5, kSquareCleared);
     }},
};

class SpacerCountCase : public ::testing::TestWithParam<CountCase> {};

TEST_P(SpacerCountCase, CountsAndMarksTheFrame) {
  const CountCase& c = GetParam();
  SpacerFrame captured(c.background);
  c.paint(captured);
  SpacerFrame expected = captured;
  c.expected(expected);

  SpacerFrame frame = captured;
  EXPECT_EQ(CountSpacers(frame.data()), c.count);
  EXPECT_TRUE(SameFrame(frame, expected));
  for (const Width& width : WidthsRun()) {
    SCOPED_TRACE(width.name);
    frame = captured;
    EXPECT_EQ(CountSpacersWith(width.vectors, frame.data()), c.count);
    EXPECT_TRUE(SameFrame(frame, expected));
  }
}

INSTANTIATE_TEST_SUITE_P(Frames, SpacerCountCase, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<CountCase>& info) {
                           return std::string(info.param.name);
                         });

// The threshold ladder, rung by rung, through the top right block (x 317..325,
// y 386..394). Its probe pixels sit in the marked but unscanned rows, so a
// marked probe stays white and nothing is counted: probe A at the expected
// threshold must turn white, probe B one above must not. A black pixel gives
// the block its contrast, a pixel at `maximum` its maximum; the rest is grey,
// at most 200 so it lies above every threshold.
struct Rung {
  int maximum;
  int threshold;
};

class SpacerThresholdRung : public ::testing::TestWithParam<Rung> {};

TEST_P(SpacerThresholdRung, MarksUpToTheThresholdOnly) {
  const Rung rung = GetParam();
  SpacerFrame frame(uint8_t(rung.maximum < 200 ? rung.maximum : 200));
  frame.Set(321, 392, Grey(uint8_t(rung.maximum)));
  frame.Set(322, 392, Grey(uint8_t(rung.threshold)));
  frame.Set(323, 392, Grey(uint8_t(rung.threshold + 1)));
  frame.Set(324, 392, Grey(0));
  SpacerFrame expected = frame;
  expected.Set(322, 392, kWhitePixel);
  expected.Set(324, 392, kWhitePixel);

  EXPECT_EQ(CountSpacers(frame.data()), 0);
  EXPECT_TRUE(SameFrame(frame, expected));
}

// Both sides of every rung boundary.
INSTANTIATE_TEST_SUITE_P(
    Ladder, SpacerThresholdRung,
    ::testing::Values(Rung{105, 97}, Rung{109, 97}, Rung{110, 100}, Rung{115, 100},
                      Rung{116, 100}, Rung{119, 100}, Rung{120, 104}, Rung{121, 104},
                      Rung{122, 104}, Rung{125, 104}, Rung{126, 117}, Rung{130, 117},
                      Rung{131, 120}, Rung{134, 120}, Rung{135, 122}, Rung{139, 122},
                      Rung{140, 124}, Rung{143, 124}, Rung{144, 130}, Rung{150, 130},
                      Rung{151, 136}, Rung{153, 136}, Rung{154, 140}, Rung{157, 140},
                      Rung{158, 142}, Rung{161, 142}, Rung{162, 146}, Rung{169, 146},
                      Rung{170, 154}, Rung{173, 154}, Rung{174, 160}, Rung{179, 160},
                      Rung{180, 164}, Rung{255, 164}),
    [](const ::testing::TestParamInfo<Rung>& info) {
      return "Max" + std::to_string(info.param.maximum);
    });

// Below the lowest rung every pixel of the block is marked, including the
// scanned ones: the whole top right block is wiped as one 9 x 9 square from
// (317,386), its upward sweep reaching into the unscanned rows 391..394 and
// its right sweep into the unscanned columns 321..325. 14 is the smallest
// maximum a block with a black pixel can have and still pass the contrast.
TEST(SpacerThresholdBelowLadder, MarksTheWholeBlock) {
  for (const int maximum : {104, 14}) {
    SCOPED_TRACE(maximum);
    SpacerFrame frame{uint8_t(maximum)};
    frame.Set(324, 392, Grey(0));
    SpacerFrame expected = frame;
    ExpectWipedSquare9(expected, 317, 386);

    EXPECT_EQ(CountSpacers(frame.data()), 1);
    EXPECT_TRUE(SameFrame(frame, expected));
  }
}

// Measuring the frozen frame again: the first run's cleared pixels are black,
// fall under every threshold and are marked again, so well separated spots
// come back exactly as the first run left them.
TEST(SpacerCountTwice, SecondRunOnTheSameFrameRepeatsTheFirst) {
  struct Spots {
    const char* name;
    std::vector<std::vector<int>> squares;  // x, y, size
    int32_t count;
  };
  const Spots frames[] = {
      {"3x3", {{112, 172, 3}}, 1},
      {"7x7", {{111, 171, 7}}, 1},
      // Each 4 x 4: square takes 12 pixels, the right sweep column x + 3.
      {"six 4x4",
       {{40, 100, 4}, {100, 100, 4}, {160, 100, 4}, {40, 200, 4}, {100, 200, 4}, {160, 200, 4}},
       6},
  };
  for (const Spots& spots : frames) {
    SCOPED_TRACE(spots.name);
    SpacerFrame frame(150);
    for (const std::vector<int>& s : spots.squares) frame.Fill(s[0], s[1], s[2], s[2], Grey(50));

    EXPECT_EQ(CountSpacers(frame.data()), spots.count);
    const SpacerFrame afterFirst = frame;
    EXPECT_EQ(CountSpacers(frame.data()), spots.count);
    EXPECT_TRUE(SameFrame(frame, afterFirst));
  }
}

// The count in `width` against the tests' own plain statement of the rule on
// `frame`, counted twice (the second time on the first one's marks).
::testing::AssertionResult SameAsReference(const Width& width, SpacerFrame counted) {
  for (int run = 0; run < 2; ++run) {
    SpacerFrame reference = counted;
    const int32_t expected = spacer_reference::CountSpacersReference(reference.data());
    const int32_t count = CountSpacersWith(width.vectors, counted.data());
    if (count != expected)
      return ::testing::AssertionFailure() << width.name << ", run " << run << ": count " << count
                                           << ", the reference's " << expected;
    const ::testing::AssertionResult same = SameFrame(counted, reference);
    if (!same) return ::testing::AssertionFailure() << width.name << ", run " << run << ": " << same.message();
  }
  return ::testing::AssertionSuccess();
}

// The count against the tests' own plain statement of the rule, on random
// frames built to reach every path: grey or tinted backgrounds with noise,
// dark and bright blobs of every size up to whole block rows, pure black and
// pure white patches that start sweeps across rows and to either end of the
// data, strewn black and white pixels, and a second run on the marked frame.
// Every vector width this processor runs is checked; CountSpacers runs the
// widest, so the other tests see that one.
TEST(SpacerCountDifferential, MatchesTheReferenceByteForByteOnRandomFrames) {
  std::mt19937 random(20261222);
  auto pick = [&random](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    SpacerFrame frame(uint8_t(pick(0, 255)));
    const int noise = pick(0, 1) ? pick(0, 20) : 0;
    uint8_t* bytes = frame.data();
    for (std::size_t b = 0; noise && b < kFrameBytes; ++b)
      bytes[b] = uint8_t(std::clamp(bytes[b] + pick(-noise, noise), 0, 255));
    const int blobs = pick(0, 60);
    for (int n = 0; n < blobs; ++n) {
      const int kind = pick(0, 9);
      const uint8_t level = kind == 0 ? 0 : kind == 1 ? 255 : uint8_t(pick(0, 255));
      const int big = pick(0, 7) == 0;
      const int w = big ? pick(1, 640) : pick(1, 12), h = big ? pick(1, 200) : pick(1, 12);
      frame.Fill(pick(0, 639 - std::min(w, 639)), pick(0, 479 - std::min(h, 479)), w, h,
                 {level, uint8_t(kind < 2 ? level : pick(0, 255)), uint8_t(kind < 2 ? level : pick(0, 255))});
    }
    // Pure black and white single pixels strewn about: sweeps that stop and
    // go on at every few pixels.
    const int speckle = pick(0, 3) * 10;  // percent of the pixels
    for (std::size_t p = 0; speckle && p < std::size_t(kFramePixelCount); ++p) {
      if (pick(0, 99) >= speckle) continue;
      const uint8_t level = pick(0, 1) ? 255 : 0;
      bytes[3 * p] = level;
      if (pick(0, 1)) bytes[3 * p + 1] = bytes[3 * p + 2] = level;
    }
    // Each vector width on the same frame.
    for (const Width& width : WidthsRun()) ASSERT_TRUE(SameAsReference(width, frame));
  }
}

// The frames that drive the sweeps furthest, where a vector step over long
// runs could go wrong at a run's or the data's end: the left sweep through
// black to the first pixel from many spots, the upward sweep over whole rows
// to the last pixel, and the right sweep along long white columns.
TEST(SpacerCountDifferential, MatchesTheReferenceOnTheFramesThatSweepFurthest) {
  struct Sweeping {
    const char* name;
    uint8_t background;
    void (*paint)(SpacerFrame&);
  };
  const Sweeping frames[] = {
      {"white all over", 255, [](SpacerFrame&) {}},
      // Grey specks in black whole blocks: each speck's block turns white and
      // its spot's left sweep runs through the black to the first pixel.
      {"black lower part with grey specks", 150,
       [](SpacerFrame& f) {
         f.Fill(0, 0, kFrameWidth, 233, Grey(0));
         for (int speck = 0; speck < 40; ++speck)
           f.Set(24 + 9 * ((speck * 7) % 34), 84 + 9 * ((speck * 5) % 17), Grey(150));
       }},
      // White from a spot near the region's top up to the last pixel, with
      // dead pixels here and there in the white that end runs early.
      {"white upper part with holes", 200,
       [](SpacerFrame& f) {
         f.Fill(0, 380, kFrameWidth, 100, kWhitePixel);
         for (int n = 0; n < 30; ++n) f.Set((n * 97) % kFrameWidth, 381 + (n * 31) % 99, Grey(200));
         f.Fill(100, 370, 3, 3, Grey(50));
       }},
      // A spot on a black band, white above it: the left sweep crosses rows
      // through the black, so the upward runs are longer than a row and
      // clear one stretch of the index up into the white, which the scan
      // then passes over; the white left of where the runs begin, right of
      // where the last one ends, and above a grey row must still be found.
      {"black band under white, runs longer than a row", 170,
       [](SpacerFrame& f) {
         f.Fill(0, 196, kFrameWidth, 9, Grey(0));
         f.Fill(0, 205, kFrameWidth, 120, kWhitePixel);
         f.Fill(0, 290, kFrameWidth, 1, Grey(170));
         f.Fill(150, 198, 3, 3, Grey(150));
         f.Fill(30, 150, 3, 3, Grey(40));
         for (int y = 326; y < 346; ++y) f.Set(300, y, kWhitePixel);
       }},
      // Columns of white, some reaching the top of the data, right of spots.
      {"white stripes", 170,
       [](SpacerFrame& f) {
         for (int x = 30; x < kFrameWidth; x += 23) f.Fill(x, 100 + x % 90, 1 + x % 9, 380 - x % 90, kWhitePixel);
         for (int n = 0; n < 12; ++n) f.Fill(25 + 24 * n, 90 + 20 * n, 4, 4, Grey(40));
       }},
  };
  for (const Sweeping& sweeping : frames) {
    SCOPED_TRACE(sweeping.name);
    SpacerFrame frame(sweeping.background);
    sweeping.paint(frame);
    for (const Width& width : WidthsRun()) EXPECT_TRUE(SameAsReference(width, frame));
  }
}

}  // namespace
