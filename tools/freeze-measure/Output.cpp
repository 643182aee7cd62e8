#include "Output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>

#include "MeasurementJson.h"
#include "vcl/BmpFile.h"
#include "vcl/ReplacingFile.h"

namespace measure {
namespace {

// ---------------------------------------------------------------------------
// Result lines

// A line per file must stay one line whatever the file is called.
std::string printableName(const std::string& file) {
  std::string name = file;
  for (char& c : name)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  return name;
}

// ---------------------------------------------------------------------------
// Marked pictures

// The station's own file layout: its 54 header bytes, then the frame's rows
// as they are (bottom row first; 1920-byte rows need no padding).
const std::vector<uint8_t>& bmpHeader() {
  static const std::vector<uint8_t> header = [] {
    std::vector<uint8_t> file = NewBmpFile24(kFrameWidth, kFrameHeight);
    file.resize(kBmpHeaderSize);
    return file;
  }();
  return header;
}

// Writes the marked picture to `path` through a temporary file in the same
// directory renamed into place, so a reader never sees a partial picture.
bool writeBmpFile(const std::string& path, const Frame& frame, std::string& why) {
  ReplacingFile file;
  const std::vector<uint8_t>& header = bmpHeader();
  if (file.Open(path) && file.Write(header.data(), header.size()) &&
      file.Write(frame.data(), frame.size()) && file.Commit())
    return true;
  const std::string reason = std::strerror(file.Error());
  switch (file.FailedStep()) {
    case ReplacingFile::Step::Create:
      why = "cannot create a file beside " + path + ": " + reason;
      break;
    case ReplacingFile::Step::Rename:
      why = "cannot rename " + file.TempPath() + " to " + path + ": " + reason;
      break;
    default:
      why = "cannot write " + file.TempPath() + ": " + reason;
  }
  return false;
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
  JsonRecord line;
  line["file"] = file;
  if (m.countedSpacers) line["spacers"] = SpacerCountJson(m.count, m.countText);
  if (m.locatedCross) line["cross"] = CrossResultJson(m.cross);
  return JsonLineText(line);
}

bool writeStandardOutput(const std::string& text, std::string& why) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(STDOUT_FILENO, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      why = std::strerror(n == 0 ? ENOSPC : errno);
      return false;
    }
    done += size_t(n);
  }
  return true;
}

bool standardOutputOpen(std::string& why) {
  if (fcntl(STDOUT_FILENO, F_GETFD) >= 0) return true;
  why = std::strerror(errno);
  return false;
}

std::string markedPath(const std::string& dir, const std::string& input) {
  const std::filesystem::path name = std::filesystem::path(input).filename();
  return (std::filesystem::path(dir) / name.stem()).string() + ".bmp";
}

MarkedOutput::MarkedOutput(std::string dir, const std::vector<std::string>& inputs, bool overwrite)
    : dir_(std::move(dir)), overwrite_(overwrite) {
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
  // lstat: a link, even one to nothing, is a file someone put there.
  if (!overwrite_ && lstat(path.c_str(), &st) == 0) {
    why = "marked picture " + path + " already exists; not written (--overwrite replaces it)";
    return false;
  }
  if (!writeBmpFile(path, frame, why)) return false;
  writtenFor_[path] = input;
  return true;
}

}  // namespace measure
