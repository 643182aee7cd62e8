// A capture size: unsigned 16-bit width, then height.
#ifndef CAPTURE_TCEYESSIZE_H
#define CAPTURE_TCEYESSIZE_H

#include <cstdint>

struct TCeyesSize {
  uint16_t Width = 0;
  uint16_t Height = 0;
  constexpr TCeyesSize() = default;
  constexpr TCeyesSize(uint16_t width, uint16_t height) : Width(width), Height(height) {}
  friend constexpr bool operator==(TCeyesSize a, TCeyesSize b) { return a.Width == b.Width && a.Height == b.Height; }
};

#endif
