// The spacer count as it was first written, kept for tests only: a plain,
// obviously per-pixel statement of the marking rules that the station's
// faster count must match byte for byte on any frame.
#include "SpacerCountReference.h"

#include <array>
#include <cstddef>

namespace spacer_reference {
namespace {

using PixelIndex = std::ptrdiff_t;  // 640 * y + x; sweeps step over it

constexpr int kRowPixels = kFrameWidth;
constexpr uint8_t kWhite = 255;
constexpr uint8_t kBlack = 0;
constexpr int kBlueByte = 0;
constexpr int kGreenByte = 1;
constexpr int kRedByte = 2;

// A block whose blue bytes span less than this is plain background.
constexpr int kMinimumContrast = 14;

// The threshold ladder: lower bounds of the block maximum, tested from the
// lowest up; the last one reached gives the threshold. A block darker than
// every rung is marked whole.
struct Rung {
  int lowestMaximum;
  uint8_t threshold;
};
constexpr Rung kLadder[] = {
    {105, 97},  {110, 100}, {116, 100}, {120, 104}, {122, 104}, {126, 117},
    {131, 120}, {135, 122}, {140, 124}, {144, 130}, {151, 136}, {154, 140},
    {158, 142}, {162, 146}, {170, 154}, {174, 160}, {180, 164},
};
constexpr uint8_t kThresholdBelowLadder = 255;

constexpr std::array<uint8_t, 256> BuildThresholds() {
  std::array<uint8_t, 256> thresholds{};
  for (int maximum = 0; maximum < 256; ++maximum) {
    uint8_t threshold = kThresholdBelowLadder;
    for (const Rung& rung : kLadder)
      if (maximum >= rung.lowestMaximum) threshold = rung.threshold;
    thresholds[maximum] = threshold;
  }
  return thresholds;
}
constexpr std::array<uint8_t, 256> kThresholdForMaximum = BuildThresholds();

// Which blocks hold a white pixel once marking is done. Sweeps only ever turn
// white pixels into something else, so the scan can pass over every other
// block without looking: on a typical frame that is nearly all of them.
using WhiteBlocks = std::array<std::array<bool, kSpacerBlocksAcross>, kSpacerBlocksUp>;

uint8_t* PixelAt(uint8_t* frame, PixelIndex p) { return frame + p * kFrameBytesPerPixel; }

// One block row at a time, its 9 pixel rows read left to right, so the frame
// is read in memory order.
void MarkBlockRow(uint8_t* frame, int k, std::array<bool, kSpacerBlocksAcross>& white) {
  std::array<uint8_t, kSpacerBlocksAcross> maxima;
  std::array<uint8_t, kSpacerBlocksAcross> minima;
  maxima.fill(0);
  minima.fill(255);
  const int bottom = kSpacerMarkBottom + kSpacerBlockSize * k;
  for (int y = bottom; y < bottom + kSpacerBlockSize; ++y) {
    const uint8_t* blue = PixelAt(frame, PixelIndex(y) * kRowPixels + kSpacerMarkLeft);
    for (int j = 0; j < kSpacerBlocksAcross; ++j) {
      uint8_t high = maxima[j];
      uint8_t low = minima[j];
      for (int i = 0; i < kSpacerBlockSize; ++i, blue += kFrameBytesPerPixel) {
        const uint8_t value = *blue;
        high = value > high ? value : high;
        low = value < low ? value : low;
      }
      maxima[j] = high;
      minima[j] = low;
    }
  }

  for (int j = 0; j < kSpacerBlocksAcross; ++j) {
    const bool contrasted = maxima[j] - minima[j] >= kMinimumContrast;
    const uint8_t threshold = kThresholdForMaximum[maxima[j]];
    // The darkest pixel is marked exactly when any pixel is.
    const bool marks = contrasted && minima[j] <= threshold;
    white[j] = marks || maxima[j] == kWhite;
    if (!marks) continue;
    const int left = kSpacerMarkLeft + kSpacerBlockSize * j;
    for (int y = bottom; y < bottom + kSpacerBlockSize; ++y) {
      uint8_t* pixel = PixelAt(frame, PixelIndex(y) * kRowPixels + left);
      for (int i = 0; i < kSpacerBlockSize; ++i, pixel += kFrameBytesPerPixel) {
        if (pixel[kBlueByte] <= threshold) {
          pixel[kBlueByte] = kWhite;
          pixel[kGreenByte] = kWhite;
          pixel[kRedByte] = kWhite;
        }
      }
    }
  }
}

// The sweeps walk the pixel index and may cross rows, so on frames with long
// black or white runs they can run to either end of the pixel data; in the
// capture control's buffer a header lies before the first pixel and the
// block ends after the last, so neither may be touched. Each sweep takes a
// whole column (or run) at a time and stops before one that would not lie
// wholly inside the data, as if it were a dead column or a run without
// white: nothing of it is read or written. What follows from that one rule:
//  - left sweep: after column pointer 0 it ends with L = -1, so the upward
//    runs begin at the first pixel of their row (L + 1 = 0);
//  - upward sweep: when the run for m would pass the last pixel it ends with
//    M = m, that run being the first not found to hold white;
//  - right sweep: it ends before the first column whose top pixel
//    (c + 640 * M) would pass the last pixel; after an upward sweep that
//    reached the end of the data, that is already its first column.
// Clipping a column or run to the data instead would judge it by only some
// of its pixels, a different rule for the last few; stopping keeps every
// column and run judged whole, and each ends exactly where the data does.
bool InsideData(PixelIndex lowest, PixelIndex highest) {
  return lowest >= 0 && highest < kFramePixelCount;
}

// The 5 x 5 square above and around the start pixel: whites lose only blue.
void ClearSquare(uint8_t* frame, PixelIndex start) {
  for (int row = 0; row < 5; ++row) {
    for (int dx = -2; dx <= 2; ++dx) {
      uint8_t* pixel = PixelAt(frame, start + dx + PixelIndex(row) * kRowPixels);
      if (pixel[kBlueByte] == kWhite) pixel[kBlueByte] = 0;
    }
  }
}

// Walks left over 5-pixel columns (the square's rows) while a column holds
// black or white; whites lose blue and green. Returns L, the first column
// pointer that ended the sweep.
PixelIndex SweepLeft(uint8_t* frame, PixelIndex start) {
  PixelIndex column = start - 2;
  while (InsideData(column, column + 4 * kRowPixels)) {
    bool live = false;
    for (int row = 0; row < 5; ++row) {
      uint8_t* pixel = PixelAt(frame, column + PixelIndex(row) * kRowPixels);
      if (pixel[kBlueByte] == kWhite) {
        pixel[kBlueByte] = 0;
        pixel[kGreenByte] = 0;
        live = true;
      } else if (pixel[kBlueByte] == kBlack) {
        live = true;
      }
    }
    if (!live) break;
    --column;
  }
  return column;
}

// Walks up over the index runs L + 1 .. start + 2, shifted by 640 * m, from
// m = 5 on, while a run holds white; whites lose blue and red. Returns M, the
// m of the first run without white.
// A run longer than a row (the left sweep crossed rows) overlaps the one
// before it, and that overlap was just cleared of white; only its newest part
// needs looking at. This keeps a sweep up a tall white area at one row per
// step instead of the whole run.
int SweepUp(uint8_t* frame, PixelIndex start, PixelIndex leftEnd) {
  int m = 5;
  PixelIndex looked = -1;  // highest index the runs so far covered
  for (;; ++m) {
    const PixelIndex first = leftEnd + 1 + PixelIndex(m) * kRowPixels;
    const PixelIndex last = start + 2 + PixelIndex(m) * kRowPixels;
    if (!InsideData(first, last)) break;
    const PixelIndex fresh = first > looked ? first : looked + 1;
    looked = last;
    bool anyWhite = false;
    uint8_t* pixel = PixelAt(frame, fresh);
    for (PixelIndex p = fresh; p <= last; ++p, pixel += kFrameBytesPerPixel) {
      if (pixel[kBlueByte] == kWhite) {
        pixel[kBlueByte] = 0;
        pixel[kRedByte] = 0;
        anyWhite = true;
      }
    }
    if (!anyWhite) break;
  }
  return m;
}

// Walks right from one column past the square over columns of rows
// y .. y + M while a column holds white; whites lose blue and green.
void SweepRight(uint8_t* frame, PixelIndex start, int top) {
  for (PixelIndex column = start + 3;
       InsideData(column, column + PixelIndex(top) * kRowPixels); ++column) {
    bool anyWhite = false;
    for (int row = top; row >= 0; --row) {
      uint8_t* pixel = PixelAt(frame, column + PixelIndex(row) * kRowPixels);
      if (pixel[kBlueByte] == kWhite) {
        pixel[kBlueByte] = 0;
        pixel[kGreenByte] = 0;
        anyWhite = true;
      }
    }
    if (!anyWhite) break;
  }
}

void WipeSpot(uint8_t* frame, PixelIndex start) {
  ClearSquare(frame, start);
  const PixelIndex leftEnd = SweepLeft(frame, start);
  const int top = SweepUp(frame, start, leftEnd);
  SweepRight(frame, start, top);
}

// The square around any scanned pixel lies inside the data; only the sweeps
// need the end-of-data checks.
static_assert(kSpacerScanLeft - 2 >= 0 && kSpacerScanRight + 2 < kFrameWidth &&
                  kSpacerScanTop + 4 < kFrameHeight,
              "square around a scanned pixel stays inside the frame");
static_assert(kSpacerScanRight < kSpacerMarkLeft + kSpacerMarkWidth &&
                  kSpacerScanTop < kSpacerMarkBottom + kSpacerMarkHeight,
              "scan region lies inside the marking region");

}  // namespace

int32_t CountSpacersReference(uint8_t* frame) {
  WhiteBlocks whiteBlocks;
  for (int k = 0; k < kSpacerBlocksUp; ++k) MarkBlockRow(frame, k, whiteBlocks[k]);

  int32_t count = 0;
  for (int y = kSpacerScanBottom; y <= kSpacerScanTop; ++y) {
    const int k = (y - kSpacerMarkBottom) / kSpacerBlockSize;
    for (int j = 0; j < kSpacerBlocksAcross; ++j) {
      if (!whiteBlocks[k][j]) continue;
      const int left = kSpacerMarkLeft + kSpacerBlockSize * j;
      const int right = left + kSpacerBlockSize - 1 < kSpacerScanRight
                            ? left + kSpacerBlockSize - 1
                            : kSpacerScanRight;
      for (int x = left; x <= right; ++x) {
        const PixelIndex start = PixelIndex(y) * kRowPixels + x;
        // Read afresh: an earlier spot's sweeps may have wiped this pixel.
        if (PixelAt(frame, start)[kBlueByte] != kWhite) continue;
        ++count;
        WipeSpot(frame, start);
      }
    }
  }
  return count;
}

}  // namespace spacer_reference
