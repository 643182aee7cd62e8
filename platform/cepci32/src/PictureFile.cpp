#include "cepci32/PictureFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "PictureDecoders.h"

namespace cepci32 {
namespace {

constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
// A file larger than the largest picture at 4 bytes a pixel plus generous
// headers cannot be one we take.
constexpr int64_t kMaxFileBytes = kMaxPicturePixels * 4 + (int64_t(1) << 20);

}  // namespace

bool acceptablePictureSize(int64_t width, int64_t height, std::string& why) {
  if (width < 1 || height < 1) {
    why = "picture size " + std::to_string(width) + " x " + std::to_string(height) + " is empty";
    return false;
  }
  if (width > kMaxPictureSide || height > kMaxPictureSide || width * height > kMaxPicturePixels) {
    why = "picture size " + std::to_string(width) + " x " + std::to_string(height) + " is too large";
    return false;
  }
  return true;
}

bool decodePicture(const uint8_t* data, size_t size, Picture& out, std::string& why) {
  out = Picture();
  bool ok = false;
  if (data && size >= 2 && data[0] == 'B' && data[1] == 'M') {
    ok = decodeBmp(data, size, out, why);
  } else if (data && size >= sizeof kPngSignature &&
             std::memcmp(data, kPngSignature, sizeof kPngSignature) == 0) {
    ok = decodePng(data, size, out, why);
  } else {
    why = "not a BMP or PNG picture";
  }
  if (!ok) out = Picture();
  return ok;
}

bool loadPictureFile(const std::string& path, Picture& out, std::string& why) {
  out = Picture();
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!file) {
    why = std::strerror(errno);
    return false;
  }
  std::vector<uint8_t> bytes;
  uint8_t chunk[65536];
  size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, file.get())) > 0) {
    if (int64_t(bytes.size() + got) > kMaxFileBytes) {
      why = "file too large for a picture";
      return false;
    }
    bytes.insert(bytes.end(), chunk, chunk + got);
  }
  if (std::ferror(file.get())) {
    why = "read error";
    return false;
  }
  return decodePicture(bytes.data(), bytes.size(), out, why);
}

}  // namespace cepci32
