#include "cepci32/PictureFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "PictureDecoders.h"

namespace cepci32 {
namespace {

constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
// A file larger than the largest picture at 4 bytes a pixel plus generous
// headers cannot be one we take.
constexpr int64_t kMaxFileBytes = kMaxPicturePixels * 4 + (int64_t(1) << 20);
constexpr size_t kPageBytes = 4096;

// Emptied, keeping the pixel storage: a caller decoding many pictures of one
// size allocates once.
void clearPicture(Picture& picture) {
  picture.width = 0;
  picture.height = 0;
  picture.bgr.clear();
}

// The rows in the other order, in place.
void flipRows(Picture& picture) {
  const size_t rowBytes = size_t(picture.width) * 3;
  std::vector<uint8_t> row(rowBytes);
  for (int top = 0, bottom = picture.height - 1; top < bottom; ++top, --bottom) {
    uint8_t* a = &picture.bgr[size_t(top) * rowBytes];
    uint8_t* b = &picture.bgr[size_t(bottom) * rowBytes];
    std::memcpy(row.data(), a, rowBytes);
    std::memcpy(a, b, rowBytes);
    std::memcpy(b, row.data(), rowBytes);
  }
}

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

bool decodePicture(const uint8_t* data, size_t size, Picture& out, std::string& why, RowOrder order) {
  // The decoders size the pixels themselves; a size kept from the last
  // picture is not filled again.
  out.width = 0;
  out.height = 0;
  bool ok = false;
  if (data && size >= 2 && data[0] == 'B' && data[1] == 'M') {
    ok = decodeBmp(data, size, out, why, order);
  } else if (data && size >= sizeof kPngSignature &&
             std::memcmp(data, kPngSignature, sizeof kPngSignature) == 0) {
    ok = decodePng(data, size, out, why);
    if (ok && order == RowOrder::BottomFirst) flipRows(out);
  } else {
    why = "not a BMP or PNG picture";
  }
  if (!ok) clearPicture(out);
  return ok;
}

bool loadPictureFile(const std::string& path, std::vector<uint8_t>& bytes, Picture& out, std::string& why,
                     RowOrder order) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    clearPicture(out);
    why = std::strerror(errno);
    return false;
  }
  const bool loaded = readPictureFile(fd, bytes, out, why, order);
  close(fd);
  return loaded;
}

bool readPictureFile(int fd, std::vector<uint8_t>& bytes, Picture& out, std::string& why, RowOrder order) {
  const auto fail = [&](std::string reason) {
    clearPicture(out);
    why = std::move(reason);
    return false;
  };
  // One read of the whole file when its size is known: room for one byte
  // more shows the end. A file that grows meanwhile, or one without a size
  // (a pipe), is read on in larger steps.
  struct stat st;
  const bool sized = fstat(fd, &st) == 0 && st.st_size > 0;
  if (sized && st.st_size > kMaxFileBytes) return fail("file too large for a picture");
  size_t room = sized ? size_t(st.st_size) + 1 : size_t(1) << 20;
  size_t start = 0;  // where the file's first byte lies in `bytes`
  size_t got = 0;
  while (true) {
    if (int64_t(got) > kMaxFileBytes) return fail("file too large for a picture");
    room = std::min(room, size_t(kMaxFileBytes) + 1 - got);
    // Room for the aligned start whatever it turns out to be: a buffer kept
    // from a smaller file may hold this one only from a start it never had.
    if (bytes.size() < kPageBytes + got + room) bytes.resize(kPageBytes + got + room);
    // The bytes land at the start of a page: the kernel copies into a
    // buffer a few bytes past a page boundary (as a fresh allocation is)
    // several times slower than into an aligned one.
    const size_t aligned = (kPageBytes - reinterpret_cast<uintptr_t>(bytes.data()) % kPageBytes) % kPageBytes;
    if (aligned != start) {
      std::memmove(bytes.data() + aligned, bytes.data() + start, got);
      start = aligned;
    }
    const ssize_t n = read(fd, bytes.data() + start + got, room);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(std::strerror(errno));  // a folder: "Is a directory"
    if (n == 0) break;
    got += size_t(n);
    room = start + got < bytes.size() ? bytes.size() - start - got : got;
  }
  return decodePicture(bytes.data() + start, got, out, why, order);
}

bool loadPictureFile(const std::string& path, Picture& out, std::string& why) {
  std::vector<uint8_t> bytes;
  return loadPictureFile(path, bytes, out, why);
}

}  // namespace cepci32
