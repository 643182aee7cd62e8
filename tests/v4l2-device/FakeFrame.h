// What each frame of the emulated capture device shows, shared by the
// device (which draws it) and the tests (which read it back after the
// pipeline has converted and scaled it).
//
// The picture is a 16 x 16 grid of cells. The first rows hold numbers, one
// bit a cell (black 0, white 1, most significant bit on the left), so they
// survive any scaling and colour conversion; the rows below show a white
// bar that moves one cell a frame over mid grey.
#ifndef TESTS_V4L2_DEVICE_FAKEFRAME_H
#define TESTS_V4L2_DEVICE_FAKEFRAME_H

#include <cstdint>
#include <functional>

namespace fake_v4l2 {

constexpr int kGridCells = 16;

enum FrameRow {
  kRowCheck,         // alternating 1010...: the picture was found and read the right way up
  kRowSequenceHigh,  // the frame's sequence number, bits 31..16
  kRowSequenceLow,   // bits 15..0
  kRowSignal,        // input (bits 15..12), standard (11..8: 1 NTSC, 2 PAL), format (7..4: 0 YUYV, 1 RGB)
  kRowBrightnessContrast,  // brightness (15..8), contrast (7..0)
  kRowSaturationHue,       // saturation (15..8), hue + 128 (7..0)
  kRowFilled,              // buffers filled since STREAMON, bits 15..0 (the sequence also
                           // counts frames the device dropped for want of a buffer)
  kDataRows
};

constexpr uint16_t kCheckPattern = 0xAAAA;

enum FrameStandard { kFrameNtsc = 1, kFramePal = 2 };

struct FrameContent {
  uint32_t sequence = 0;
  uint16_t filled = 0;
  int input = 0;
  int standard = kFrameNtsc;
  int format = 0;  // 0 YUYV, 1 RGB
  int brightness = 0, contrast = 0, saturation = 0, hue = 0;  // the controls' own values
};

// The 16 bits of data row `row`.
inline uint16_t rowBits(const FrameContent& c, int row) {
  switch (row) {
    case kRowCheck: return kCheckPattern;
    case kRowSequenceHigh: return uint16_t(c.sequence >> 16);
    case kRowSequenceLow: return uint16_t(c.sequence);
    case kRowSignal: return uint16_t((c.input & 15) << 12 | (c.standard & 15) << 8 | (c.format & 15) << 4);
    case kRowBrightnessContrast: return uint16_t((c.brightness & 255) << 8 | (c.contrast & 255));
    case kRowSaturationHue: return uint16_t((c.saturation & 255) << 8 | ((c.hue + 128) & 255));
    case kRowFilled: return c.filled;
    default: return 0;
  }
}

// Whether cell (column, row) is white; below the data rows, the bar.
inline bool cellIsWhite(const FrameContent& c, int column, int row) {
  if (row >= kDataRows) return column == int(c.sequence % kGridCells);
  return (rowBits(c, row) >> (kGridCells - 1 - column)) & 1;
}

// Reads the numbers back from any picture of the grid: `white(x, y)` says
// whether the pixel at column x, row y (top row 0) of a width x height
// picture is light. False when the check row is not there.
inline bool readFrame(int width, int height, const std::function<bool(int x, int y)>& white,
                      FrameContent& out) {
  uint16_t rows[kDataRows] = {};
  for (int row = 0; row < kDataRows; ++row)
    for (int column = 0; column < kGridCells; ++column) {
      const int x = (2 * column + 1) * width / (2 * kGridCells);
      const int y = (2 * row + 1) * height / (2 * kGridCells);
      rows[row] = uint16_t(rows[row] << 1 | (white(x, y) ? 1 : 0));
    }
  if (rows[kRowCheck] != kCheckPattern) return false;
  out.sequence = uint32_t(rows[kRowSequenceHigh]) << 16 | rows[kRowSequenceLow];
  out.input = rows[kRowSignal] >> 12;
  out.standard = (rows[kRowSignal] >> 8) & 15;
  out.format = (rows[kRowSignal] >> 4) & 15;
  out.brightness = rows[kRowBrightnessContrast] >> 8;
  out.contrast = rows[kRowBrightnessContrast] & 255;
  out.saturation = rows[kRowSaturationHue] >> 8;
  out.hue = (rows[kRowSaturationHue] & 255) - 128;
  out.filled = rows[kRowFilled];
  return true;
}

}  // namespace fake_v4l2

#endif
