// PNG files of every colour type and bit depth, through libpng's transforms:
// palette and grey expand to colour, 16-bit samples scale to 8 bits, alpha
// (and palette transparency) is dropped rather than blended, so the colour
// bytes arrive as the file has them. No gamma is applied.
//
// libpng reports errors by longjmp. It only ever jumps back into the two
// small functions below that call setjmp; they hold nothing that needs
// destroying, and everything that does lives in their caller.
#include <png.h>

#include <csetjmp>
#include <cstring>

#include "PictureDecoders.h"

namespace cepci32 {
namespace {

struct PngRead {
  png_structp png = nullptr;
  png_infop info = nullptr;
  const uint8_t* data = nullptr;
  size_t size = 0;
  size_t position = 0;
  char message[128] = "";
  png_uint_32 width = 0, height = 0;
  int bitDepth = 0, colourType = 0, interlace = 0;
  ~PngRead() { png_destroy_read_struct(&png, &info, nullptr); }
};

void readFromMemory(png_structp png, png_bytep out, size_t length) {
  auto* read = static_cast<PngRead*>(png_get_io_ptr(png));
  if (length > read->size - read->position) png_error(png, "the data ends inside the file");
  std::memcpy(out, read->data + read->position, length);
  read->position += length;
}

void keepError(png_structp png, png_const_charp message) {
  auto* read = static_cast<PngRead*>(png_get_error_ptr(png));
  std::strncpy(read->message, message, sizeof read->message - 1);
  png_longjmp(png, 1);
}

// Warnings (an unknown chunk, a bad ancillary CRC) do not stop the picture.
void ignoreWarning(png_structp, png_const_charp) {}

// The picture needs only the header, the palette, its transparency and the
// image data; every other chunk is skipped unread. Parsing them gains
// nothing and costs: a suggested-palette chunk that claims two gigabytes
// made libpng allocate and free its way through 2 GB of memory for a
// 114-byte file.
constexpr png_byte kSkippedChunks[] =
    "bKGD\0cHRM\0eXIf\0gAMA\0hIST\0iCCP\0iTXt\0oFFs\0pCAL\0pHYs\0sBIT\0sCAL\0sPLT\0sRGB\0tEXt\0tIME\0zTXt";
constexpr int kSkippedChunkCount = sizeof kSkippedChunks / 5;

// Reads the header and asks for 8-bit blue, green, red rows.
bool readHeader(PngRead& r) {
  if (setjmp(png_jmpbuf(r.png))) return false;
  png_set_read_fn(r.png, &r, readFromMemory);
  png_set_keep_unknown_chunks(r.png, PNG_HANDLE_CHUNK_NEVER, kSkippedChunks, kSkippedChunkCount);
  png_read_info(r.png, r.info);
  png_get_IHDR(r.png, r.info, &r.width, &r.height, &r.bitDepth, &r.colourType, &r.interlace, nullptr, nullptr);
  if (r.colourType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(r.png);
  if (!(r.colourType & PNG_COLOR_MASK_COLOR)) {
    if (r.bitDepth < 8) png_set_expand_gray_1_2_4_to_8(r.png);
    png_set_gray_to_rgb(r.png);
  }
  if (r.bitDepth == 16) png_set_scale_16(r.png);
  // Expanding a palette turns its transparency into an alpha channel too.
  if ((r.colourType & PNG_COLOR_MASK_ALPHA) || png_get_valid(r.png, r.info, PNG_INFO_tRNS)) {
    png_set_strip_alpha(r.png);
  }
  png_set_bgr(r.png);
  png_set_interlace_handling(r.png);
  png_read_update_info(r.png, r.info);
  return true;
}

bool readRows(PngRead& r, png_bytepp rows) {
  if (setjmp(png_jmpbuf(r.png))) return false;
  png_read_image(r.png, rows);
  png_read_end(r.png, nullptr);
  return true;
}

}  // namespace

bool decodePng(const uint8_t* data, size_t size, Picture& out, std::string& why) {
  PngRead r;
  r.data = data;
  r.size = data ? size : 0;
  r.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &r, keepError, ignoreWarning);
  if (r.png) r.info = png_create_info_struct(r.png);
  if (!r.png || !r.info) {
    why = "PNG: out of memory";
    return false;
  }
  if (!readHeader(r)) {
    why = std::string("PNG: ") + r.message;
    return false;
  }
  if (!acceptablePictureSize(r.width, r.height, why)) return false;
  const size_t rowBytes = size_t(r.width) * 3;
  if (png_get_rowbytes(r.png, r.info) != rowBytes) {
    why = "PNG whose colour type and depth do not expand to 8-bit colour";
    return false;
  }
  std::vector<uint8_t> pixels(rowBytes * r.height);
  std::vector<png_bytep> rows(r.height);
  for (png_uint_32 y = 0; y < r.height; ++y) rows[y] = pixels.data() + y * rowBytes;
  if (!readRows(r, rows.data())) {
    why = std::string("PNG: ") + r.message;
    return false;
  }
  out.width = int(r.width);
  out.height = int(r.height);
  out.bgr = std::move(pixels);
  return true;
}

}  // namespace cepci32
