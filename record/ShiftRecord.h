// What a shift leaves behind besides the boxes and labels, each part off
// unless set:
//   FREEZE_RESULTS_LOG=FILE   one JSON line a click of 計數spacers, 十字定位
//                             and 儲存影像 (ResultsLog)
//   FREEZE_SAVE_HISTORY=DIR   every saved picture also kept under a name of
//                             its own (SaveHistory)
// A log or history that cannot be written never changes what the window
// does; each such failure is said once on standard error.
#ifndef INSPECT_SHIFTRECORD_H
#define INSPECT_SHIFTRECORD_H

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "CrossLocate.h"
#include "JsonLine.h"
#include "ResultsLog.h"
#include "vcl/System.h"

class TCeyes;

class ShiftRecord {
 public:
  // Null when neither setting is given: the station then does exactly what
  // it does without a record.
  static std::unique_ptr<ShiftRecord> FromEnvironment();

  // The frame's pixel hash before a measurement marks it; empty when no
  // results are logged.
  std::string FrameBefore(const TCeyes& ceyes) const;
  void Spacers(const TCeyes& ceyes, const std::string& before, int32_t count, const std::string& text);
  void Cross(const TCeyes& ceyes, const std::string& before, const CrossResult& result);

  // 儲存影像: the current picture to `path` as the bitmap object writes it,
  // then to the history, then the log line; a failure to write `path` is
  // raised afterwards as it would be without a record.
  void Save(TCeyes& ceyes, const String& path);

 private:
  ShiftRecord(std::optional<ResultsLog> log, std::string historyDir);
  JsonRecord LineFor(const char* command, const std::string& time) const;
  void Measured(JsonRecord line, const TCeyes& ceyes, const std::string& before);
  void Append(JsonRecord line);

  std::optional<ResultsLog> log_;
  std::string historyDir_;  // empty: no history
};

#endif
