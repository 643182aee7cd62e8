// What a shift leaves behind besides the boxes and labels, each part off
// unless set:
//   FREEZE_RESULTS_LOG=FILE   one JSON line a click of 計數spacers, 十字定位
//                             and 儲存影像 (ResultsLog)
//   FREEZE_SAVE_HISTORY=DIR   every saved picture also kept under a name of
//                             its own (SaveHistory)
//   FREEZE_SAVE_HISTORY_FORMAT=png  the history's pictures as PNG (the same
//                             pixels, a fraction of the size); bmp or unset:
//                             the saved file's own bytes
// A log or history that cannot be written never changes what the window
// does; each such failure is said once on standard error.
#ifndef RECORD_SHIFTRECORD_H
#define RECORD_SHIFTRECORD_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ClickTime.h"
#include "CrossLocate.h"
#include "JsonLine.h"
#include "ResultsLog.h"
#include "vcl/System.h"

// A frame's pixel bytes as the capture control holds them.
struct FrameBytes {
  const uint8_t* data;
  size_t size;
};

class ShiftRecord {
 public:
  // Never null. With neither setting given every call does nothing, so the
  // station does exactly what it does without a record.
  static std::unique_ptr<ShiftRecord> FromEnvironment();

  // The frame's pixel hash before a measurement marks it; empty when no
  // results are logged.
  std::string FrameBefore(FrameBytes frame) const;
  void Spacers(FrameBytes frame, const std::string& before, int32_t count, const std::string& text);
  void Cross(FrameBytes frame, const std::string& before, const CrossResult& result);

  // 儲存影像, told after the picture was written to `path` (the bytes of
  // the file, which the history keeps as well) or could not be (`error`,
  // the message of the box that follows). `time` is the click's, `frozen`
  // whether a measurement froze the picture.
  void Saved(const ClickTime& time, const String& path, bool frozen, const std::vector<uint8_t>& picture);
  void SaveFailed(const ClickTime& time, const String& path, bool frozen, const String& error);

 private:
  ShiftRecord(std::optional<ResultsLog> log, std::string historyDir);
  JsonRecord LineFor(const char* command, const std::string& time) const;
  JsonRecord SaveLine(const ClickTime& time, const String& path, bool frozen) const;
  void Measured(JsonRecord line, FrameBytes frame, const std::string& before);
  void Append(JsonRecord line);
  // The history picture of `picture`; empty with `why` on failure.
  std::string KeepPicture(const ClickTime& time, const std::vector<uint8_t>& picture, std::string& why) const;

  std::optional<ResultsLog> log_;
  std::string historyDir_;  // empty: no history
  std::string historyRefusal_;  // not empty: why no picture is kept in historyDir_
  bool historyPng_ = false;     // PNG pictures in the history, not the BMP's bytes
};

#endif
