// Locating the bright cross mark ("十字定位") in the frozen picture.
//
// The search runs over any picture offering
//   TCeyesColor ReadPixel(int X, int Y);   // colour 0 outside the frame
//   void WritePixel(int X, int Y, TCeyesColor Color);
//   void DrawImage();
// so the click handler passes the capture control and tests pass an
// in-memory frame. A picture that also offers
//   const uint8_t* RunAt(int FirstX, int LastX, int Y);  // as FramePixels
// has its rows searched for the arms' ends a run at a time, with the same
// result as reading each pixel (a frame in memory, as freeze-measure reads
// it); the capture control has none and is read pixel by pixel. Coordinates are those of ReadPixel: X from the left edge,
// Y from the top edge of the 640 x 480 frame.
#ifndef INSPECT_CROSSLOCATE_H
#define INSPECT_CROSSLOCATE_H

#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>

#include "TCeyesColor.h"

// Everything one click finds, and the texts it shows.
struct CrossResult {
  int32_t Y1 = 0;  // top end row
  int32_t X1 = 0;  // run centre 10 rows below the top end (0: not measured)
  int32_t Y2 = 0;  // bottom end row
  int32_t X2 = 0;  // run centre 10 rows above the bottom end (0: not measured)
  int32_t L = 0;   // latest rising edge seen in either measuring window
  int32_t X = 0;   // centre column
  int32_t Y = 0;   // centre row
  bool upright = true;  // X1 == X2: no angle is computed
  int32_t q = 0;        // truncated whole quotient (Y2 - Y1) / (X1 - X2)
  double theta = 0;     // degrees, 0 <= theta < 180
  std::string xText;      // caption of Label1
  std::string yText;      // caption of Label4
  std::string thetaText;  // caption of Label5; empty when upright (Label5 keeps its caption)
  std::string message;    // "ok", or "θ=0" when upright (UTF-8)
};

namespace cross {

// The search area sits in the lower right quarter of the 640 x 480 frame;
// the constants belong to that frame size and are not derived from the
// capture size.
constexpr int32_t kFirstColumn = 320;
constexpr int32_t kLastColumn = 620;
constexpr int32_t kTopScanFirstRow = 240;
constexpr int32_t kTopScanLastRow = 460;  // the downward scan stops 10 rows short of the bottom scan
constexpr int32_t kBottomScanFirstRow = 470;
constexpr int32_t kBottomScanLastRow = 240;
constexpr int32_t kMeasuringRowInset = 10;
constexpr int32_t kWindowHalfWidth = 20;
constexpr uint8_t kBrightGreen = 146;

// The class library's clRed.
constexpr TCeyesColor kMarkerColor{0x0000FFu};

inline bool IsBright(TCeyesColor color) { return color.Green >= kBrightGreen; }

// Measures the bright run on row `row` in the window hitColumn - 20 ..
// hitColumn + 20. Returns the run's centre, or 0 when no run ends inside the
// window. `leftEdge` carries the latest rising edge across both windows of a
// click, so a window that starts inside a run takes its left edge from
// earlier. The top window repaints at once; the bottom marker waits for the
// repaint after the centre marker.
template <class Picture>
int32_t MeasureRun(Picture& picture, int32_t row, int32_t hitColumn, int32_t& leftEdge,
                   bool repaintMarker) {
  for (int32_t j = hitColumn - kWindowHalfWidth; j <= hitColumn + kWindowHalfWidth; ++j) {
    const bool cur = IsBright(picture.ReadPixel(j, row));
    const bool prev = IsBright(picture.ReadPixel(j - 1, row));
    if (cur && !prev) {
      leftEdge = j;
    } else if (!cur && prev) {
      const int32_t centre = ((j - 1) + leftEdge) / 2;
      picture.WritePixel(centre, row, kMarkerColor);
      if (repaintMarker) picture.DrawImage();
      return centre;
    }
  }
  return 0;
}

// The index of the first of `count` pixels (3 bytes each, blue, green, red)
// that IsBright would call bright, or `count` when none is.
// The widest way the processor runs is taken; the tests call each way by the
// pixels it takes a step (1, 16, or 64 where RunWidthRunsHere says so).
int32_t FirstBrightInRun(const uint8_t* run, int32_t count);
int32_t FirstBrightInRunAtWidth(int pixelsAStep, const uint8_t* run, int32_t count);
bool RunWidthRunsHere(int pixelsAStep);

template <class Picture, class = void>
struct HasRuns : std::false_type {};
template <class Picture>
struct HasRuns<Picture, std::void_t<decltype(std::declval<Picture&>().RunAt(0, 0, 0))>> : std::true_type {};

// The first bright column of row y in the search area, or 0 when none is.
template <class Picture>
int32_t FirstBrightColumn(Picture& picture, int32_t y) {
  if constexpr (HasRuns<Picture>::value) {
    if (const uint8_t* run = picture.RunAt(kFirstColumn, kLastColumn, y)) {
      const int32_t i = FirstBrightInRun(run, kLastColumn - kFirstColumn + 1);
      return i <= kLastColumn - kFirstColumn ? kFirstColumn + i : 0;
    }
  }
  for (int32_t x = kFirstColumn; x <= kLastColumn; ++x)
    if (IsBright(picture.ReadPixel(x, y))) return x;
  return 0;
}
static_assert(kFirstColumn > 0, "column 0 means none was found");

// Fills in upright, q, theta and the texts from the centre and end values.
void FinishCrossResult(CrossResult& result);

}  // namespace cross

// The angle in degrees (0 <= result < 180) of a whole quotient q, computed at
// the extended precision the shown digits depend on.
double CrossAngleDegrees(int32_t q);

template <class Picture>
CrossResult LocateCross(Picture& picture) {
  using namespace cross;
  CrossResult r;  // every working value starts at 0: nothing carries over between clicks

  [&] {
    for (int32_t y = kTopScanFirstRow; y <= kTopScanLastRow; ++y) {
      if (const int32_t x = FirstBrightColumn(picture, y)) {
        r.Y1 = y;
        r.X1 = MeasureRun(picture, y + kMeasuringRowInset, x, r.L, true);
        return;
      }
    }
  }();

  [&] {
    for (int32_t y = kBottomScanFirstRow; y >= kBottomScanLastRow; --y) {
      if (const int32_t x = FirstBrightColumn(picture, y)) {
        r.Y2 = y;
        r.X2 = MeasureRun(picture, y - kMeasuringRowInset, x, r.L, false);
        return;
      }
    }
  }();

  r.Y = (r.Y1 + r.Y2) / 2;
  r.X = (r.X1 + r.X2) / 2;
  picture.WritePixel(r.X, r.Y, kMarkerColor);
  picture.DrawImage();

  FinishCrossResult(r);
  return r;
}

#endif
