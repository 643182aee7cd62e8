/*
 * Turns measurements into text, JSON or CSV lines, and writes marked frames, whole files and
 * standard output. resultLine builds a line in the form asked for; csvHeaderLine runs a blank
 * measurement through the same record builders, so the columns match the rows. Both file writers
 * go through replaceFile, and MarkedOutput first checks that a picture would not land on an input
 * or on an earlier picture of its run.
 */
#include "Output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <initializer_list>

#include "Csv.h"
#include "MeasurementJson.h"
#include "vcl/BmpFile.h"
#include "vcl/ReplacingFile.h"

namespace measure {
namespace {

// ---------------------------------------------------------------------------
// Marked pictures

// The station's own file layout: its 54 header bytes, then the frame's rows
// as they are (bottom row first; 1920-byte rows need no padding).
const std::vector<uint8_t>& bmpHeader() {
  // Built on the first call and shared after that; the pixel part is cut off, since the rows come
  // from the frame at each write.
  static const std::vector<uint8_t> header = [] {
    std::vector<uint8_t> file = NewBmpFile24(kFrameWidth, kFrameHeight);
    file.resize(kBmpHeaderSize);
    return file;
  }();
  return header;
}

// Writes `parts` one after another to `path` through the one writer for
// whole files, so a reader never sees a partial file, and only a regular
// file (or the file a link names) is ever replaced. With Existing::Keep the
// name is taken only when free, in the rename itself, so a file that
// appears while this one is written is kept as well.
struct Bytes {
  const void* data;
  size_t size;
};
enum class Existing { Replace, Keep };
bool replaceFile(const std::string& path, std::initializer_list<Bytes> parts, Existing existing,
                 std::string& why) {
  ReplacingFile file;
  bool written = file.Open(path, existing == Existing::Replace ? ReplacingFile::Mode::Replace : ReplacingFile::Mode::New);
  // One failure turns off the later writes and the Commit, so FailedStep is asked about the step
  // that stopped the work.
  for (const Bytes& part : parts) written = written && file.Write(part.data, part.size);
  if (written && file.Commit()) return true;
  const std::string reason = file.Reason();
  switch (file.FailedStep()) {
    case ReplacingFile::Step::Target:
      why = file.WrittenPath() + " " + reason + "; not written";
      break;
    case ReplacingFile::Step::Create:
      why = "cannot create a file beside " + file.WrittenPath() + ": " + reason;
      break;
    case ReplacingFile::Step::Rename:
      if (file.Error() == EEXIST && existing == Existing::Keep) {
        why = "marked picture " + path + " already exists; not written (--overwrite replaces it)";
      } else {
        why = "cannot rename " + file.TempPath() + " to " + file.WrittenPath() + ": " + reason;
      }
      break;
    default:
      why = "cannot write " + file.TempPath() + ": " + reason;
  }
  return false;
}

}  // namespace

// A newline in a file name becomes '?' and cannot split an output line. The cast matters where
// char is signed: the bytes of a UTF-8 letter would be negative there, count as below 0x20 and be
// replaced too.
std::string printableName(const std::string& text) {
  std::string name = text;
  for (char& c : name)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  return name;
}

std::string resultsText(const Measurement& m) {
  std::string text;
  if (m.countedSpacers) text += "spacers " + m.countText;
  if (m.locatedCross) {
    const CrossResult& r = m.cross;
    if (!text.empty()) text += ' ';
    text += "cross X " + r.xText + " Y " + r.yText;
    // The station shows an angle only when it fills the θ label.
    if (!r.upright) text += " \xCE\xB8 " + r.thetaText;  // θ
    text += " " + r.message;
  }
  return text;
}

std::string textLine(const std::string& file, const Measurement& m) {
  return printableName(file) + ": " + resultsText(m);
}

void addResults(JsonRecord& line, const Measurement& m) {
  if (m.countedSpacers) line["spacers"] = SpacerCountJson(m.count, m.countText);
  if (m.locatedCross) line["cross"] = CrossResultJson(m.cross);
}

void addVerdict(JsonRecord& line, const Verdict& verdict) {
  JsonRecord v;
  v["pass"] = verdict.pass;
  // Set before the loop, so a verdict without reasons still has an array here.
  v["reasons"] = JsonRecord::array();
  for (const std::string& reason : verdict.reasons) v["reasons"].push_back(reason);
  line["verdict"] = v;
}

// `label` serves the text form only and `leading` the other two, where this copy grows by the
// results and then the verdict.
std::string resultLine(LineForm form, const std::string& label, JsonRecord leading, const Measurement& m,
                       const Verdict* verdict) {
  if (form == LineForm::Text) {
    const std::string line = textLine(label, m);
    return (verdict ? line + " " + verdictText(*verdict) : line) + "\n";
  }
  addResults(leading, m);
  if (verdict) addVerdict(leading, *verdict);
  return form == LineForm::Json ? JsonLineText(leading) + "\n" : csvRow(leading);
}

// The two flags follow the command as measureFrame does, and the verdict comes last as in
// resultLine; a change to the order of fields there has to be made here too.
std::string csvHeaderLine(const JsonRecord& leading, Command command, bool withVerdict) {
  Measurement every;
  every.countedSpacers = command != Command::Cross;
  every.locatedCross = command != Command::Spacers;
  JsonRecord record = leading;
  addResults(record, every);
  if (withVerdict) addVerdict(record, Verdict());
  return csvHeader(record);
}

bool writeMarkedPicture(const std::string& path, const Frame& frame, bool overwrite, std::string& why) {
  const std::vector<uint8_t>& header = bmpHeader();
  return replaceFile(path, {{header.data(), header.size()}, {frame.data(), frame.size()}},
                     overwrite ? Existing::Replace : Existing::Keep, why);
}

bool writeWholeFile(const std::string& path, const std::string& bytes, std::string& why) {
  return replaceFile(path, {{bytes.data(), bytes.size()}}, Existing::Replace, why);
}

bool writeStandardOutput(const std::string& text, std::string& why) {
  size_t done = 0;
  while (done < text.size()) {
    // May take only part of the text: after 1000 of 4096 bytes the next call starts at byte 1000
    // with 3096 left.
    const ssize_t n = ::write(STDOUT_FILENO, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A result of 0 sets no errno, so a full device is reported for it.
    if (n <= 0) {
      why = std::strerror(n == 0 ? ENOSPC : errno);
      return false;
    }
    done += size_t(n);
  }
  return true;
}

// With descriptor 1 closed, the next file opened could get that number and receive the results.
bool standardOutputOpen(std::string& why) {
  if (fcntl(STDOUT_FILENO, F_GETFD) >= 0) return true;
  why = std::strerror(errno);
  return false;
}

// "a/p.png" and "b/p.bmp" both give "p.bmp" in `dir`; MarkedOutput::write refuses the second. Only
// the last extension goes: "p.1.png" gives "p.1.bmp".
std::string markedPath(const std::string& dir, const std::string& input) {
  const std::filesystem::path name = std::filesystem::path(input).filename();
  return (std::filesystem::path(dir) / name.stem()).string() + ".bmp";
}

MarkedOutput::MarkedOutput(std::string dir, const std::vector<std::string>& inputs, bool overwrite)
    : dir_(std::move(dir)), overwrite_(overwrite) {
  for (const std::string& input : inputs) {
    struct stat st;
    // Device and inode stand for the file itself, whatever its name. An input that stat cannot
    // look up is left out.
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
  // Refused even when overwrite_ is set, which covers files from before the run only.
  if (earlier != writtenFor_.end()) {
    why = "marked picture " + path + " would replace the one of " + earlier->second + "; not written";
    return false;
  }
  if (!writeMarkedPicture(path, frame, overwrite_, why)) return false;
  // Noted only after a successful write, so a failed one does not block the name for a later
  // input.
  writtenFor_[path] = input;
  return true;
}

}  // namespace measure
