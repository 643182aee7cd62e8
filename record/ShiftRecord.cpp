#include "ShiftRecord.h"

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <vector>

#include "MeasurementJson.h"
#include "PixelHash.h"
#include "ResultLine.h"
#include "SaveHistory.h"
#include "vcl/BmpFile.h"

namespace {

std::string Setting(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

std::string FrameHash(FrameBytes frame) { return PixelSha256(frame.data, frame.size); }

}  // namespace

std::unique_ptr<ShiftRecord> ShiftRecord::FromEnvironment() {
  const std::string logPath = Setting("FREEZE_RESULTS_LOG");
  std::string historyDir = Setting("FREEZE_SAVE_HISTORY");
  // The log names history pictures by paths that still hold when the shift
  // is checked from another folder.
  if (!historyDir.empty() && historyDir[0] != '/' && !(historyDir.size() >= 2 && historyDir[1] == ':')) {
    historyDir = std::filesystem::absolute(historyDir).string();
  }
  std::optional<ResultsLog> log;
  if (!logPath.empty()) log.emplace(logPath);
  return std::unique_ptr<ShiftRecord>(new ShiftRecord(std::move(log), std::move(historyDir)));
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
    std::string why;
    const std::string kept = KeepInHistory(historyDir_, time.stamp, picture, why);
    if (kept.empty()) {
      std::cerr << "freeze: save history " << HistoryPath(historyDir_, time.stamp) << ": " << why << std::endl;
      line["history"] = nullptr;
      line["historyError"] = why;
    } else {
      line["history"] = kept;
    }
  }
  Append(std::move(line));
}

// The history holds the pictures that were saved, so a save that failed
// keeps none.
void ShiftRecord::SaveFailed(const ClickTime& time, const String& path, bool frozen, const String& error) {
  if (!log_) return;
  JsonRecord line = SaveLine(time, path, frozen);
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
