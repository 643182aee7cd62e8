#include "Output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "vcl/BmpFile.h"

namespace measure {
namespace {

// ---------------------------------------------------------------------------
// Result lines

// Length of the well-formed UTF-8 sequence starting at `s[i]` (2 to 4), or 0
// when the bytes there are not one: overlong forms, surrogates and values
// above U+10FFFF are not well-formed.
size_t utf8SequenceLength(const std::string& s, size_t i) {
  const auto byte = [&](size_t k) { return static_cast<uint8_t>(s[k]); };
  const uint8_t lead = byte(i);
  size_t length;
  uint8_t low = 0x80, high = 0xBF;  // allowed range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (i + length > s.size()) return 0;
  if (byte(i + 1) < low || byte(i + 1) > high) return 0;
  for (size_t k = 2; k < length; ++k)
    if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
  return length;
}

// `text` as a quoted JSON string. Well-formed UTF-8 passes through as it is;
// quotes, backslashes and control characters are escaped; a byte that is not
// part of well-formed UTF-8 (a file name may hold any bytes) becomes U+FFFD,
// so every line stays valid JSON.
std::string jsonString(const std::string& text) {
  std::string out = "\"";
  for (size_t i = 0; i < text.size();) {
    const uint8_t c = static_cast<uint8_t>(text[i]);
    if (c >= 0x80) {
      const size_t length = utf8SequenceLength(text, i);
      if (length == 0) {
        out += "\\ufffd";
        ++i;
      } else {
        out.append(text, i, length);
        i += length;
      }
      continue;
    }
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
          out += escaped;
        } else {
          out += static_cast<char>(c);
        }
    }
    ++i;
  }
  out += '"';
  return out;
}

// A line per file must stay one line whatever the file is called.
std::string printableName(const std::string& file) {
  std::string name = file;
  for (char& c : name)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  return name;
}

// Enough digits to read back as the very same double.
std::string jsonNumber(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

// ---------------------------------------------------------------------------
// Marked pictures

// The station's own file layout; 1920-byte rows need no padding, so the
// frame's rows (bottom row first) go in as they are.
std::vector<uint8_t> bmpFileBytes(const Frame& frame) {
  std::vector<uint8_t> out = NewBmpFile24(kFrameWidth, kFrameHeight);
  std::copy(frame.begin(), frame.end(), out.begin() + kBmpHeaderSize);
  return out;
}

// Writes `bytes` to `path` through a temporary file in the same directory
// renamed into place, so a reader never sees a partial picture.
bool replaceFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string& why) {
  const std::filesystem::path target(path);
  std::string temp =
      (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
  const int fd = mkstemp(temp.data());
  if (fd < 0) {
    why = "cannot create a file beside " + path + ": " + std::strerror(errno);
    return false;
  }
  // mkstemp makes the file private; a marked picture is as readable as any
  // file the user creates.
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);

  const auto fail = [&](const char* what) {
    why = std::string(what) + " " + temp + ": " + std::strerror(errno);
    close(fd);
    unlink(temp.c_str());
    return false;
  };
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail("cannot write");
    }
    done += size_t(n);
  }
  if (close(fd) != 0) {
    why = "cannot write " + temp + ": " + std::strerror(errno);
    unlink(temp.c_str());
    return false;
  }
  if (rename(temp.c_str(), path.c_str()) != 0) {
    why = "cannot rename " + temp + " to " + path + ": " + std::strerror(errno);
    unlink(temp.c_str());
    return false;
  }
  return true;
}

}  // namespace

std::string textLine(const std::string& file, const Measurement& m) {
  std::string line = printableName(file) + ":";
  if (m.countedSpacers) line += " spacers " + m.countText;
  if (m.locatedCross) {
    const CrossResult& r = m.cross;
    line += " cross X " + r.xText + " Y " + r.yText;
    // The station shows an angle only when it fills the θ label.
    if (!r.upright) line += " \xCE\xB8 " + r.thetaText;  // θ
    line += " " + r.message;
  }
  return line;
}

std::string jsonLine(const std::string& file, const Measurement& m) {
  std::string line = "{\"file\":" + jsonString(file);
  if (m.countedSpacers) {
    line += ",\"spacers\":{\"count\":" + std::to_string(m.count) +
            ",\"text\":" + jsonString(m.countText) + "}";
  }
  if (m.locatedCross) {
    const CrossResult& r = m.cross;
    line += ",\"cross\":{\"X\":" + std::to_string(r.X) + ",\"Y\":" + std::to_string(r.Y) +
            ",\"xText\":" + jsonString(r.xText) + ",\"yText\":" + jsonString(r.yText) +
            ",\"upright\":" + (r.upright ? "true" : "false") + ",\"q\":" + std::to_string(r.q) +
            ",\"theta\":" + (r.upright ? "null" : jsonNumber(r.theta)) +
            ",\"thetaText\":" + (r.upright ? "null" : jsonString(r.thetaText)) +
            ",\"message\":" + jsonString(r.message) + ",\"Y1\":" + std::to_string(r.Y1) +
            ",\"X1\":" + std::to_string(r.X1) + ",\"Y2\":" + std::to_string(r.Y2) +
            ",\"X2\":" + std::to_string(r.X2) + ",\"L\":" + std::to_string(r.L) + "}";
  }
  return line + "}";
}

std::string markedPath(const std::string& dir, const std::string& input) {
  const std::filesystem::path name = std::filesystem::path(input).filename();
  return (std::filesystem::path(dir) / name.stem()).string() + ".bmp";
}

MarkedOutput::MarkedOutput(std::string dir, const std::vector<std::string>& inputs)
    : dir_(std::move(dir)) {
  for (const std::string& input : inputs) {
    struct stat st;
    if (stat(input.c_str(), &st) == 0) inputFiles_.insert({st.st_dev, st.st_ino});
  }
}

bool MarkedOutput::write(const std::string& input, const Frame& frame, std::string& why) {
  const std::string path = markedPath(dir_, input);
  struct stat st;
  // Compared as files, not as names: "./a.bmp", "a.bmp" and a link to it are one file.
  if (stat(path.c_str(), &st) == 0 && inputFiles_.count({st.st_dev, st.st_ino})) {
    why = "marked picture " + path + " would replace an input file; not written";
    return false;
  }
  const auto earlier = writtenFor_.find(path);
  if (earlier != writtenFor_.end()) {
    why = "marked picture " + path + " would replace the one of " + earlier->second + "; not written";
    return false;
  }
  if (!replaceFile(path, bmpFileBytes(frame), why)) return false;
  writtenFor_[path] = input;
  return true;
}

}  // namespace measure
