// 8-bit RGB and RGBA PNG files through libpng's simplified reader, which
// keeps its own error handling (no longjmp through our frames).
#include <png.h>

#include "PictureDecoders.h"

namespace cepci32 {

bool decodePng(const uint8_t* data, size_t size, Picture& out, std::string& why) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, data, size)) {
    why = std::string("PNG: ") + image.message;
    return false;
  }
  struct Release {
    png_image& image;
    ~Release() { png_image_free(&image); }
  } release{image};

  const png_uint_32 format = image.format;
  if (!(format & PNG_FORMAT_FLAG_COLOR) || (format & PNG_FORMAT_FLAG_LINEAR) ||
      (format & PNG_FORMAT_FLAG_COLORMAP)) {
    why = "PNG that is not 8-bit RGB or RGBA";
    return false;
  }
  if (!acceptablePictureSize(image.width, image.height, why)) return false;

  // Alpha is dropped, not blended: the colour bytes arrive as the file has them.
  const bool alpha = format & PNG_FORMAT_FLAG_ALPHA;
  image.format = alpha ? PNG_FORMAT_BGRA : PNG_FORMAT_BGR;
  const size_t channels = alpha ? 4 : 3;
  std::vector<uint8_t> pixels(size_t(image.width) * image.height * channels);
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
    why = std::string("PNG: ") + image.message;
    return false;
  }
  out.width = int(image.width);
  out.height = int(image.height);
  if (!alpha) {
    out.bgr = std::move(pixels);
    return true;
  }
  const size_t count = size_t(image.width) * image.height;
  out.bgr.resize(count * 3);
  for (size_t i = 0; i < count; ++i) {
    out.bgr[i * 3] = pixels[i * 4];
    out.bgr[i * 3 + 1] = pixels[i * 4 + 1];
    out.bgr[i * 3 + 2] = pixels[i * 4 + 2];
  }
  return true;
}

}  // namespace cepci32
