// Picture files for the card's file source: 24-bit uncompressed BMP and PNG
// of any colour type and depth (expanded to 8-bit colour, alpha dropped).
// The decoder takes arbitrary bytes (it is fuzzed), so every header field is
// checked before it is used.
#ifndef CEPCI32_PICTUREFILE_H
#define CEPCI32_PICTUREFILE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace cepci32 {

// Largest picture accepted, per side and in all: anything bigger is taken as
// a damaged or hostile header rather than a picture to scale down.
constexpr int kMaxPictureSide = 8192;
constexpr int64_t kMaxPicturePixels = int64_t(16) << 20;

// A decoded picture: width x height pixels, top row first (or bottom row
// first when asked for), 3 bytes a pixel in the order blue, green, red, rows
// packed without padding.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> bgr;
};

// The order of the rows in Picture::bgr. Bottom row first is the layout of a
// frame buffer and of a bottom-up BMP, which then decodes in one copy.
enum class RowOrder { TopFirst, BottomFirst };

// Decodes a BMP or PNG held in memory. On failure returns false, leaves `out`
// empty and says why in `why`. The storage of `out` is reused.
bool decodePicture(const uint8_t* data, size_t size, Picture& out, std::string& why,
                   RowOrder order = RowOrder::TopFirst);

// Reads and decodes the file at `path`.
bool loadPictureFile(const std::string& path, Picture& out, std::string& why);

// The same, reading the file with one read into `bytes`, whose storage is
// kept for the next file: a caller reading many pictures allocates once.
bool loadPictureFile(const std::string& path, std::vector<uint8_t>& bytes, Picture& out, std::string& why,
                     RowOrder order = RowOrder::TopFirst);

// The same for a file the caller opened (and closes), read from its start
// to its end.
bool readPictureFile(int fd, std::vector<uint8_t>& bytes, Picture& out, std::string& why,
                     RowOrder order = RowOrder::TopFirst);

}  // namespace cepci32

#endif
