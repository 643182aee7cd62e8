// A pixel colour as the capture control hands it out: from the lowest address
// Red, Green, Blue and a zero byte, the layout of the class library's TColor
// for a plain RGB colour, so TColor constants convert bit for bit.
#ifndef CAPTURE_TCEYESCOLOR_H
#define CAPTURE_TCEYESCOLOR_H

#include <cstdint>

struct TCeyesColor {
  uint8_t Red = 0;
  uint8_t Green = 0;
  uint8_t Blue = 0;
  uint8_t Zero = 0;

  constexpr TCeyesColor() = default;
  // The lowest byte becomes Red, the next Green, the next Blue.
  constexpr explicit TCeyesColor(uint32_t color)
      : Red(static_cast<uint8_t>(color)),
        Green(static_cast<uint8_t>(color >> 8)),
        Blue(static_cast<uint8_t>(color >> 16)),
        Zero(0) {}
  constexpr uint32_t Value() const {
    return uint32_t(Red) | uint32_t(Green) << 8 | uint32_t(Blue) << 16 | uint32_t(Zero) << 24;
  }
  friend constexpr bool operator==(TCeyesColor a, TCeyesColor b) { return a.Value() == b.Value(); }
  friend constexpr bool operator!=(TCeyesColor a, TCeyesColor b) { return !(a == b); }
};
static_assert(sizeof(TCeyesColor) == 4, "TCeyesColor is one 32-bit colour");

#endif
