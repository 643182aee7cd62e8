#include "FrameFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "vcl/BmpFile.h"
#include "vcl/FileKind.h"

namespace measure {

namespace {

// The header of a picture saved as the station saves it: a 40-byte info
// header, 640 x 480 rows bottom row first, 24 bits, uncompressed, the rows
// right after it. Its rows are the frame as it is, byte for byte.
bool IsStationHeader(const uint8_t* h) {
  const auto u16 = [h](int at) { return uint32_t(h[at]) | uint32_t(h[at + 1]) << 8; };
  const auto u32 = [&u16](int at) { return u16(at) | u16(at + 2) << 16; };
  return h[0] == 'B' && h[1] == 'M' && u32(10) == kBmpHeaderSize && u32(14) == 40 && u32(18) == kFrameWidth &&
         u32(22) == kFrameHeight && u16(26) == 1 && u16(28) == 24 && u32(30) == 0;
}
static_assert(kFrameRowBytes % 4 == 0, "the station's rows carry no padding");

}  // namespace

// A regular file of exactly a station picture's size is read with one readv:
// its header into a small buffer, its rows straight into the frame, so the
// rows are not copied a second time. Anything else (another header, a file
// that changed size meanwhile) is read again from the start and decoded as
// any picture is, with the same result and the same reasons. Read whole, a
// byte past the rows shows a file that grew since its size was taken; read
// in part, the size taken is what says the rows not read are there.
bool FrameReader::readStationPicture(int fd, const struct stat& st, int rows) {
  if (!S_ISREG(st.st_mode) || st.st_size != off_t(kBmpHeaderSize + kFrameBytes)) return false;
  Frame& frame = picture_.bgr;
  frame.resize(kFrameBytes);
  const size_t rowBytes = size_t(rows) * kFrameRowBytes;
  uint8_t header[kBmpHeaderSize];
  uint8_t past;  // a byte read here means the file grew
  iovec parts[] = {{header, sizeof header}, {frame.data(), rowBytes}, {&past, 1}};
  const int count = rowBytes == kFrameBytes ? 3 : 2;
  ssize_t n;
  do n = readv(fd, parts, count);
  while (n < 0 && errno == EINTR);
  if (n == ssize_t(kBmpHeaderSize + rowBytes) && IsStationHeader(header)) {
    picture_.width = kFrameWidth;
    picture_.height = kFrameHeight;
    return true;
  }
  lseek(fd, 0, SEEK_SET);  // a regular file: back to its start for the plain reading
  return false;
}

bool FrameReader::read(const std::string& path, std::string& why) {
  bool whole;
  return readPath(path, kFrameHeight, whole, why);
}

bool FrameReader::readFirstRows(const std::string& path, int rows, bool& whole, std::string& why) {
  return readPath(path, rows < 0 ? 0 : rows > kFrameHeight ? kFrameHeight : rows, whole, why);
}

// A folder is told from the open file itself, so a picture costs the walk
// along its path once; one that cannot be opened is looked up again only to
// tell a folder from the picture reader's reasons.
bool FrameReader::readPath(const std::string& path, int rows, bool& whole, std::string& why) {
  whole = true;
  const auto folder = [&why](const struct stat& st) {
    if (S_ISDIR(st.st_mode)) why = "is a directory";
    return S_ISDIR(st.st_mode);
  };
  struct stat st;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (stat(path.c_str(), &st) == 0 && folder(st)) return false;
    // As the picture reader answers a file it cannot open.
    return cepci32::loadPictureFile(path, fileBytes_, picture_, why, cepci32::RowOrder::BottomFirst) &&
           checkSize(why);
  }
  const bool known = fstat(fd, &st) == 0;
  bool read = false;
  if (!known || !folder(st)) {
    read = known && readStationPicture(fd, st, rows);
    if (read) {
      whole = rows == kFrameHeight;
    } else {
      read = cepci32::readPictureFile(fd, fileBytes_, picture_, why, cepci32::RowOrder::BottomFirst) &&
             checkSize(why);
    }
  }
  close(fd);
  return read;
}

bool FrameReader::readRegularFile(const std::string& path, std::string& why) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    why = std::strerror(errno);
    return false;
  }
  struct stat st;
  bool read = false;
  if (fstat(fd, &st) != 0) {
    why = std::strerror(errno);
  } else if (!S_ISREG(st.st_mode)) {
    why = NotARegularFile(st.st_mode & S_IFMT);
  } else {
    read = readStationPicture(fd, st, kFrameHeight) ||
           (cepci32::readPictureFile(fd, fileBytes_, picture_, why, cepci32::RowOrder::BottomFirst) &&
            checkSize(why));
  }
  close(fd);
  return read;
}

bool FrameReader::checkSize(std::string& why) const {
  if (picture_.width != kFrameWidth || picture_.height != kFrameHeight) {
    why = "picture is " + std::to_string(picture_.width) + " x " + std::to_string(picture_.height) +
          ", not 640 x 480";
    return false;
  }
  return true;
}

}  // namespace measure
