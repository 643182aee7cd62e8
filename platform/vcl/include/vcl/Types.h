// Plain value types shared by the class library.
#ifndef VCL_TYPES_H
#define VCL_TYPES_H

#include <cstdint>

// Holds integer rectangles and points that start at zero, with sizes derived from the edges.
struct TRect {
  int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
  constexpr TRect() = default;
  constexpr TRect(int32_t l, int32_t t, int32_t r, int32_t b) : Left(l), Top(t), Right(r), Bottom(b) {}
  // Left 10 and Right 30 give 20, excluding column 30; reversed edges give a negative width.
  constexpr int32_t Width() const { return Right - Left; }
  constexpr int32_t Height() const { return Bottom - Top; }
};

struct TPoint {
  int32_t X = 0, Y = 0;
};

#endif
