#include "ShiftRecord.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <vector>

#include "MeasurementJson.h"
#include "PixelHash.h"
#include "PngFile.h"
#include "ResultLine.h"
#include "SaveHistory.h"
#include "vcl/BmpFile.h"
#include "vcl/FileSystem.h"
#include "vcl/Utf8Text.h"

namespace {

std::string Setting(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

std::string FrameHash(FrameBytes frame) { return PixelSha256(frame.data, frame.size); }

// The history folder as every picture's path in the log names it, so that
// freeze-measure verify finds each one from the log alone: a drive path
// mapped to its host folder exactly as the save maps it (an unmapped drive
// stays, and each save then says so), a relative one taken from the folder
// the station started in.
std::string HistoryFolder(const std::string& setting) {
  String host;
  if (!ResolveProgramPath(setting, host)) return setting;
  return host.empty() || host[0] == '/' ? host : std::filesystem::absolute(host).string();
}

bool IsUtf8(const std::string& text) {
  for (size_t i = 0; i < text.size();) {
    const size_t length = Utf8SequenceLength(text, i);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

// For standard error: bytes that are not UTF-8 as \xNN.
std::string Printable(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    const size_t length = Utf8SequenceLength(text, i);
    if (length > 0) {
      out.append(text, i, length);
      i += length;
    } else {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned char>(text[i++]));
      out += escaped;
    }
  }
  return out;
}

}  // namespace

std::unique_ptr<ShiftRecord> ShiftRecord::FromEnvironment() {
  const std::string logPath = Setting("FREEZE_RESULTS_LOG");
  const std::string setting = Setting("FREEZE_SAVE_HISTORY");
  const std::string historyDir = setting.empty() ? setting : HistoryFolder(setting);
  std::optional<ResultsLog> log;
  if (!logPath.empty()) log.emplace(logPath);
  std::unique_ptr<ShiftRecord> record(new ShiftRecord(std::move(log), historyDir));
  const std::string format = Setting("FREEZE_SAVE_HISTORY_FORMAT");
  record->historyPng_ = format == "png";
  if (!format.empty() && format != "png" && format != "bmp") {
    std::cerr << "freeze: FREEZE_SAVE_HISTORY_FORMAT=" << Printable(format)
              << ": not bmp or png; the history keeps bmp pictures" << std::endl;
  }
  // The log is UTF-8 text: a folder whose name is not (Big5 bytes, say)
  // could only be named in it with replaced bytes, and no reader would find
  // its pictures. It is refused at start, in words the operator can act on,
  // and every save then says that it kept no picture, as for any folder
  // that cannot be written.
  if (!IsUtf8(historyDir)) {
    record->historyRefusal_ = "the folder's name is not UTF-8";
    std::cerr << "freeze: save history " << Printable(historyDir) << ": " << record->historyRefusal_
              << "; no picture is kept (rename the folder or choose another)" << std::endl;
  }
  return record;
}

ShiftRecord::ShiftRecord(std::optional<ResultsLog> log, std::string historyDir)
    : log_(std::move(log)), historyDir_(std::move(historyDir)) {}

std::string ShiftRecord::FrameBefore(FrameBytes frame) const { return log_ ? FrameHash(frame) : std::string(); }

JsonRecord ShiftRecord::LineFor(const char* command, const std::string& time) const {
  return ResultLineStart(command, time);
}

void ShiftRecord::Spacers(FrameBytes frame, const std::string& before, int32_t count, const std::string& text) {
  if (!log_) return;
  JsonRecord line = LineFor("spacers", ClickTimeNow().iso);
  line["spacers"] = SpacerCountJson(count, text);
  Measured(std::move(line), frame, before);
}

void ShiftRecord::Cross(FrameBytes frame, const std::string& before, const CrossResult& result) {
  if (!log_) return;
  JsonRecord line = LineFor("cross", ClickTimeNow().iso);
  line["cross"] = CrossResultJson(result);
  Measured(std::move(line), frame, before);
}

void ShiftRecord::Measured(JsonRecord line, FrameBytes frame, const std::string& before) {
  line["sha256Before"] = before;
  line["sha256After"] = FrameHash(frame);
  Append(std::move(line));
}

JsonRecord ShiftRecord::SaveLine(const ClickTime& time, const String& path, bool frozen) const {
  JsonRecord line = LineFor("save", time.iso);
  line["file"] = path;
  // A frozen picture is the frame the station's last measurement left.
  line["frozen"] = frozen;
  return line;
}

void ShiftRecord::Saved(const ClickTime& time, const String& path, bool frozen, const std::vector<uint8_t>& picture) {
  if (!log_ && historyDir_.empty()) return;
  JsonRecord line = SaveLine(time, path, frozen);
  line["sha256"] = PixelSha256(picture.data() + kBmpHeaderSize, picture.size() - kBmpHeaderSize);
  if (!historyDir_.empty()) {
    std::string why = historyRefusal_;
    const std::string kept = why.empty() ? KeepPicture(time, picture, why) : std::string();
    if (kept.empty()) {
      std::cerr << "freeze: save history "
                << Printable(HistoryPath(historyDir_, time.stamp, 0, historyPng_ ? ".png" : ".bmp")) << ": " << why
                << std::endl;
      line["history"] = nullptr;
      line["historyError"] = why;
    } else {
      line["history"] = kept;
    }
  }
  Append(std::move(line));
}

std::string ShiftRecord::KeepPicture(const ClickTime& time, const std::vector<uint8_t>& picture,
                                     std::string& why) const {
  if (!historyPng_) return KeepInHistory(historyDir_, time.stamp, picture, why);
  // On the scene (a grey panel with sensor noise of +-3 in every pixel) rows
  // left unfiltered compress best: a fifth of the BMP at zlib's level 6 in
  // about 40 ms; level 9 gains a tenth of that for eight times the time.
  // The noise alone (one of 7 values a pixel, log2 7 = 2.8 bits) needs an
  // eighth of the BMP in any lossless form.
  const std::string png = EncodePng(BmpFilePixels(picture), 6, false);
  if (png.empty()) {
    why = "the PNG could not be made";
    return {};
  }
  return KeepInHistory(historyDir_, time.stamp, png.data(), png.size(), why, ".png");
}

// The history holds the pictures that were saved, so a save that failed
// keeps none.
void ShiftRecord::SaveFailed(const ClickTime& time, const String& path, bool frozen, const String& error) {
  if (!log_) return;
  JsonRecord line = SaveLine(time, path, frozen);
  // The exception's message, without the "." its box adds (docs/behaviour.md,
  // "The texts with two dots").
  line["error"] = error;
  Append(std::move(line));
}

void ShiftRecord::Append(JsonRecord line) {
  if (!log_) return;
  std::string why;
  if (!log_->Append(std::move(line), why)) {
    std::cerr << "freeze: results log " << log_->Path() << ": line lost: " << why << std::endl;
  }
}
