#include "ShiftRecord.h"

#include <unistd.h>

#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <vector>

#include "ClickTime.h"
#include "MeasurementJson.h"
#include "PixelHash.h"
#include "SaveHistory.h"
#include "TCeyes.h"
#include "vcl/BmpFile.h"
#include "vcl/Classes.h"

namespace {

std::string Setting(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// The card's source as the operator gave it; the scene is only known by its
// seed as well.
void AddSource(JsonRecord& line) {
  const std::string source = Setting("CEPCI32_SOURCE");
  if (!source.empty() && source != "scene") {
    line["source"] = source;
    return;
  }
  line["source"] = "scene";
  const std::string seed = Setting("CEPCI32_SEED");
  char* end = nullptr;
  const unsigned long long value = seed.empty() ? 1 : std::strtoull(seed.c_str(), &end, 10);
  if (seed.empty() || (end && *end == '\0')) {
    line["seed"] = value;
  } else {
    line["seed"] = seed;
  }
}

std::string FrameHash(const TCeyes& ceyes) {
  return PixelSha256(ceyes.ImageBits, static_cast<size_t>(ceyes.ImageSize()));
}

}  // namespace

std::unique_ptr<ShiftRecord> ShiftRecord::FromEnvironment() {
  const std::string logPath = Setting("FREEZE_RESULTS_LOG");
  std::string historyDir = Setting("FREEZE_SAVE_HISTORY");
  if (logPath.empty() && historyDir.empty()) return nullptr;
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

std::string ShiftRecord::FrameBefore(const TCeyes& ceyes) const { return log_ ? FrameHash(ceyes) : std::string(); }

JsonRecord ShiftRecord::LineFor(const char* command, const std::string& time) const {
  JsonRecord line;
  line["time"] = time;
  line["command"] = command;
  // Tells apart the stations that share one log.
  line["pid"] = static_cast<int64_t>(getpid());
  AddSource(line);
  return line;
}

void ShiftRecord::Spacers(const TCeyes& ceyes, const std::string& before, int32_t count, const std::string& text) {
  if (!log_) return;
  JsonRecord line = LineFor("spacers", ClickTimeNow().iso);
  line["spacers"] = SpacerCountJson(count, text);
  Measured(std::move(line), ceyes, before);
}

void ShiftRecord::Cross(const TCeyes& ceyes, const std::string& before, const CrossResult& result) {
  if (!log_) return;
  JsonRecord line = LineFor("cross", ClickTimeNow().iso);
  line["cross"] = CrossResultJson(result);
  Measured(std::move(line), ceyes, before);
}

void ShiftRecord::Measured(JsonRecord line, const TCeyes& ceyes, const std::string& before) {
  line["sha256Before"] = before;
  line["sha256After"] = FrameHash(ceyes);
  Append(std::move(line));
}

void ShiftRecord::Save(TCeyes& ceyes, const String& path) {
  const ClickTime time = ClickTimeNow();
  JsonRecord line = LineFor("save", time.iso);
  line["file"] = path;
  // A frozen picture is the frame the station's last measurement left.
  line["frozen"] = !ceyes.Preview();

  std::exception_ptr failure;
  std::vector<uint8_t> bytes;
  try {
    bytes = ceyes.SnapshotBitmap()->EncodeBmp();
    WriteFileReplacing(path, bytes.data(), bytes.size());
  } catch (const Exception& e) {
    failure = std::current_exception();
    line["error"] = e.Message();
  }
  if (!failure) line["sha256"] = PixelSha256(bytes.data() + kBmpHeaderSize, bytes.size() - kBmpHeaderSize);

  // The history holds the pictures that were saved, so a save that failed
  // keeps none.
  if (!historyDir_.empty() && !failure) {
    std::string why;
    const std::string kept = KeepInHistory(historyDir_, time.stamp, bytes, why);
    if (kept.empty()) {
      std::cerr << "freeze: save history " << HistoryPath(historyDir_, time.stamp) << ": " << why << std::endl;
      line["history"] = nullptr;
      line["historyError"] = why;
    } else {
      line["history"] = kept;
    }
  }
  Append(std::move(line));
  if (failure) std::rethrow_exception(failure);
}

void ShiftRecord::Append(JsonRecord line) {
  if (!log_) return;
  std::string why;
  if (!log_->Append(std::move(line), why)) {
    std::cerr << "freeze: results log " << log_->Path() << ": line lost: " << why << std::endl;
  }
}
