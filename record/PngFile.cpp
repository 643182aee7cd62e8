/*
 * Encodes pixels as a PNG in memory and reads the pixel layout out of a bitmap file. BmpFilePixels
 * returns a view that EncodePng can take directly; the view points into the caller's vector, which
 * must outlive it. A refused bitmap gives a view with null pixels, for which EncodePng returns an
 * empty string.
 */
#include "PngFile.h"

#include <png.h>

#include <vector>

#include "vcl/BmpFile.h"

namespace {

// libpng calls this repeatedly with pieces of the file; the io pointer is the string Encode passed
// to png_set_write_fn.
void AppendToString(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::string*>(png_get_io_ptr(png));
  out->append(reinterpret_cast<const char*>(data), length);
}

void NoFlush(png_structp) {}

// libpng reports a failure by longjmp, which must not cross a C++ object
// with a destructor: this frame holds only plain values.
bool Encode(png_structp png, png_infop info, const PngPixels& p, png_bytep* rows, int level, bool rowFilters,
            std::string* out) {
  // A libpng error in any call below lands here a second time, now with a nonzero value.
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_write_fn(png, out, AppendToString, NoFlush);
  png_set_IHDR(png, info, png_uint_32(p.width), png_uint_32(p.height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, level);
  if (!rowFilters) png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_write_info(png, info);
  // Has to follow png_write_info; it swaps the bytes as rows are written and leaves the caller's
  // pixels alone.
  if (p.bgr) png_set_bgr(png);
  png_write_image(png, rows);
  png_write_end(png, nullptr);
  return true;
}

}  // namespace

std::string EncodePng(const PngPixels& picture, int level, bool rowFilters) {
  if (!picture.pixels || picture.width <= 0 || picture.height <= 0) return {};
  std::vector<png_bytep> rows(static_cast<size_t>(picture.height));
  for (int y = 0; y < picture.height; ++y) {
    // PNG wants the top row first: with height 3 and bottomUp, y 0 takes stored row 2.
    const int stored = picture.bottomUp ? picture.height - 1 - y : y;
    rows[static_cast<size_t>(y)] = const_cast<png_bytep>(picture.pixels + static_cast<size_t>(stored) * picture.stride);
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return {};
  png_infop info = png_create_info_struct(png);
  std::string out;
  const bool written = info && Encode(png, info, picture, rows.data(), level, rowFilters, &out);
  // Reached after success and failure alike, since Encode returns normally in both cases.
  png_destroy_write_struct(&png, info ? &info : nullptr);
  // Bytes written before a failure are dropped.
  return written ? out : std::string();
}

PngPixels BmpFilePixels(const std::vector<uint8_t>& bmp) {
  PngPixels p;
  if (bmp.size() < kBmpHeaderSize) return p;
  const auto field = [&](size_t at) {
    return int32_t(uint32_t(bmp[at]) | uint32_t(bmp[at + 1]) << 8 | uint32_t(bmp[at + 2]) << 16 |
                   uint32_t(bmp[at + 3]) << 24);
  };
  // Little-endian header fields; the mask keeps the 16-bit depth apart from the field stored after
  // it.
  const int32_t width = field(18), height = field(22), bits = field(28) & 0xffff;
  if (width <= 0 || height <= 0 || bits != 24) return p;
  // Rounds up to a multiple of four: width 5 has 15 bytes of pixels and a stride of 16.
  const size_t stride = (size_t(width) * 3 + 3) / 4 * 4;
  if (bmp.size() != kBmpHeaderSize + stride * size_t(height)) return p;
  p.pixels = bmp.data() + kBmpHeaderSize;
  p.width = width;
  p.height = height;
  p.stride = stride;
  p.bottomUp = true;
  p.bgr = true;
  return p;
}
