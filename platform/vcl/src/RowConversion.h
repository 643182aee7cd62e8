// A line of a device-independent bitmap converted to 32-bit pixels, opaque
// 0xAARRGGBB, in the order they lie. Private to the class library; the
// drawing call and its tests use it.
#ifndef VCL_SRC_ROWCONVERSION_H
#define VCL_SRC_ROWCONVERSION_H

#include <QRgb>
#include <QtGlobal>

namespace vcl {

// The ways a 24-bit line can be converted: one pixel at a time, or several
// a step in the processor's vectors. Each gives the same pixels.
enum class BgrConversion { Plain, Ssse3, Avx2 };

// Whether this processor runs `way`.
bool CanConvert(BgrConversion way);

// The widest way this processor runs; what drawing uses.
BgrConversion FastestBgrConversion();

// `count` 24-bit pixels (blue, green, red) from `in` to `out` the given way,
// which the processor must run. Reads no byte past the line's last pixel.
void ConvertBgrRow(BgrConversion way, const uchar* in, int count, QRgb* out);

// `count` pixels of `bitCount` bits (16: 5-6-5; 24; 32: blue, green, red,
// unused) from `in` to `out`, 24-bit lines the fastest way.
void ConvertRow(const uchar* in, int bitCount, int count, QRgb* out);

}  // namespace vcl

#endif
