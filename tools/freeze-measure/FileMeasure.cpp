#include "FileMeasure.h"

#include <algorithm>
#include <cstring>

#include "CrossLocate.h"
#include "cepci32/SpacerRegion.h"

namespace measure {
namespace {

// The count's square and left sweep reach 4 rows above the pixel the scan
// stands on; its marking stays in the marking region.
constexpr int kCountRows = std::max(kSpacerScanTop + 5, kSpacerMarkBottom + kSpacerMarkHeight);
// The cross search's highest stored row is that of its highest measuring
// row in the picture.
constexpr int kCrossRows =
    kFrameHeight - (std::min(cross::kTopScanFirstRow, cross::kBottomScanLastRow) - cross::kMeasuringRowInset);
constexpr int kRows = std::max(kCountRows, kCrossRows);  // a count, and the cross search after it
static_assert(kRows < kFrameHeight, "a white row must fit above the rows read");

uint8_t* rowAt(Frame& frame, int row) { return frame.data() + size_t(row) * kFrameRowBytes; }

// Whether every pixel of the row still has the blue of white, the one byte
// the count looks at to call a pixel white and the first it clears.
bool stillWhite(Frame& frame, int row) {
  const uint8_t* pixel = rowAt(frame, row);
  uint8_t all = 0xFF;
  for (int x = 0; x < kFrameWidth; ++x) all &= pixel[x * kFrameBytesPerPixel];
  return all == 0xFF;
}

}  // namespace

// Why the white row is enough: the upward sweep goes up a row at a time, and
// the first of its runs to reach past the rows read ends in the row above
// them; the right sweep's columns go right a pixel at a time, from below
// that row, and each holds its bottom row up to its top one. So whichever
// sweep first reads past the rows read reads a pixel of the white row, and
// clears it, as both sweeps clear every white pixel they read. The count
// makes pixels white only in its marking region, below that row, so a row
// still white after the count means no sweep read above the rows read, and
// the count went as it goes on the whole picture.
bool FileMeasurer::measure(Command command, const std::string& path, bool wholeFrame, Measurement& m,
                           std::string& why) {
  m = Measurement();
  const bool counts = command != Command::Cross;
  bool whole = true;
  if (!(wholeFrame ? reader_.read(path, why) : reader_.readFirstRows(path, counts ? kRows : kCrossRows, whole, why)))
    return false;
  Frame& frame = reader_.frame();
  if (!whole && counts) std::memset(rowAt(frame, kRows), 0xFF, kFrameRowBytes);
  countSpacersOf(command, frame, m);
  if (!whole && counts && !stillWhite(frame, kRows)) {
    m = Measurement();
    if (!reader_.read(path, why)) return false;
    countSpacersOf(command, frame, m);
  }
  locateCrossOf(command, frame, m);
  return true;
}

}  // namespace measure
