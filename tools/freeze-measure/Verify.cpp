#include "Verify.h"

#include <iostream>
#include <map>
#include <optional>

#include "FrameFile.h"
#include "JsonLine.h"
#include "LogLines.h"
#include "Output.h"
#include "PixelHash.h"

namespace measure {
namespace {

// What a field holds on a line the station wrote.
enum class Holds { Text, TextOrNull, Flag, Integer, IntegerOrText, LineCount, Object };

struct Field {
  const char* key;
  Holds holds;
  bool required;
};

// The fields verify reads or the station always writes in one form; any
// other field is left alone, so lines that carry more still check.
const Field kEveryLine[] = {
    {"time", Holds::Text, false},    {"command", Holds::Text, true},        {"id", Holds::Text, false},
    {"station", Holds::Text, false}, {"source", Holds::Text, false},        {"seed", Holds::IntegerOrText, false},
    {"frame", Holds::Integer, false}, {"lost", Holds::LineCount, false},
};
// The station's own lines name their process: saves are chained to the
// measurements of the same station and pid only.
const Field kStationLine[] = {{"pid", Holds::Integer, true}};
const Field kMeasurementLine[] = {
    {"spacers", Holds::Object, false},
    {"cross", Holds::Object, false},
    {"sha256Before", Holds::Text, false},
    {"sha256After", Holds::Text, true},
};
const Field kSaveLine[] = {
    {"file", Holds::Text, true},          {"frozen", Holds::Flag, true},      {"sha256", Holds::Text, false},
    {"error", Holds::Text, false},        {"history", Holds::TextOrNull, false},
    {"historyError", Holds::Text, false},
};

bool holds(const JsonRecord& value, Holds kind) {
  switch (kind) {
    case Holds::Text: return value.is_string();
    case Holds::TextOrNull: return value.is_string() || value.is_null();
    case Holds::Flag: return value.is_boolean();
    case Holds::Integer: return value.is_number_integer();
    case Holds::IntegerOrText: return value.is_number_integer() || value.is_string();
    // Non-negative whole numbers up to 2^64 - 1 read as unsigned; a larger
    // one, a fraction or an exponent reads as a double and is no count.
    case Holds::LineCount: return value.is_number_unsigned();
    case Holds::Object: return value.is_object();
  }
  return false;
}

const char* expected(Holds kind) {
  switch (kind) {
    case Holds::Text: return "a string";
    case Holds::TextOrNull: return "a string or null";
    case Holds::Flag: return "true or false";
    case Holds::Integer: return "a whole number";
    case Holds::IntegerOrText: return "a whole number or a string";
    case Holds::LineCount: return "a count of lines";
    case Holds::Object: return "an object";
  }
  return "";
}

// A value as a finding shows it: short ones as written, others by kind.
std::string shown(const JsonRecord& value) {
  if (value.is_object()) return "an object";
  if (value.is_array()) return "an array";
  const std::string text = value.dump();
  return text.size() <= 40 ? text : "a string of " + std::to_string(value.get_ref<const std::string&>().size()) + " bytes";
}

const JsonRecord* field(const JsonRecord& line, const char* key) {
  const auto it = line.find(key);
  return it == line.end() ? nullptr : &*it;
}

// The last measurement of each station (a log may be shared), whose frame a
// frozen save must hold; none when that line could not be read as the
// station writes it.
struct Measured {
  size_t line = 0;
  std::optional<std::string> after;
};

class LogCheck {
 public:
  explicit LogCheck(std::string log) : log_(std::move(log)) {}

  Verified run() {
    LogLines lines;
    std::string why;
    if (!lines.open(log_, why)) return unreadable(why);
    std::string text;
    size_t number = 0;
    while (!outputFailed_) {
      switch (lines.next(text, why)) {
        case LogLines::Next::Line:
          check(++number, text);
          break;
        case LogLines::Next::TooLong:
          fail(where(number + 1) + ": longer than any line the station writes (over " +
               std::to_string(kLongestLogLine) + " bytes); the rest of the log is not read");
          return outcome();
        case LogLines::Next::Failed:
          return unreadable(number == 0 ? why : why + " after line " + std::to_string(number));
        case LogLines::Next::End:
          return number == 0 ? unreadable("holds no line") : outcome();
      }
    }
    return outcome();
  }

 private:
  void check(size_t number, const std::string& text) {
    const JsonRecord line = JsonRecord::parse(text, nullptr, false);
    if (line.is_discarded() || !line.is_object() || !line.contains("command")) {
      fail(where(number) + ": not a whole line of the results log");
      return;
    }
    bool sound = fieldsHold(number, line, kEveryLine, "");
    if (const JsonRecord* lost = field(line, "lost"); lost && holds(*lost, Holds::LineCount) && *lost > 0u) {
      fail(where(number) + ": " + lost->dump() + " line(s) lost before this one");
    }
    const JsonRecord& commandField = line["command"];
    const std::string command = commandField.is_string() ? commandField.get<std::string>() : "";
    // A watch's frame lines (they carry "frame") hold no frame a save
    // could have kept, and lines of other commands no picture either.
    const bool measurement = (command == "spacers" || command == "cross") && !line.contains("frame");
    if (!measurement && command != "save") return;

    sound = fieldsHold(number, line, kStationLine, command) && sound;
    // Two stations on two hosts may run under one pid.
    const JsonRecord* stationField = field(line, "station");
    const JsonRecord* pidField = field(line, "pid");
    const std::string stationKey =
        (stationField ? stationField->dump() : std::string()) + " " + (pidField ? pidField->dump() : std::string());
    if (measurement) {
      sound = fieldsHold(number, line, kMeasurementLine, command) && sound;
      measured_[stationKey] = {number, sound ? std::optional(line["sha256After"].get<std::string>()) : std::nullopt};
      return;
    }
    sound = fieldsHold(number, line, kSaveLine, command) && sound;
    sound = saveConsistent(number, line) && sound;
    // A line that is not as the station writes it says so above; its
    // picture is not taken on the word of that line.
    if (sound) checkSave(number, line, stationKey);
  }

  // Each field of `fields` that is missing (when the station always writes
  // it) or of another kind is a finding of its own.
  template <size_t N>
  bool fieldsHold(size_t number, const JsonRecord& line, const Field (&fields)[N], const std::string& command) {
    bool all = true;
    for (const Field& f : fields) {
      const JsonRecord* value = field(line, f.key);
      if (!value) {
        if (f.required) {
          fail(where(number) + ": no \"" + f.key + "\" on a " + command + " line");
          all = false;
        }
      } else if (!holds(*value, f.holds)) {
        fail(where(number) + ": \"" + f.key + "\" is " + shown(*value) + ", not " + expected(f.holds));
        all = false;
      }
    }
    return all;
  }

  // What the station writes together: a failed save names no picture, a
  // good one its hash, and a history error stands beside no history path.
  bool saveConsistent(size_t number, const JsonRecord& line) {
    bool consistent = true;
    if (line.contains("error")) {
      for (const char* key : {"sha256", "history", "historyError"}) {
        if (!line.contains(key)) continue;
        fail(where(number) + ": a save that failed (\"error\") with \"" + key + "\"");
        consistent = false;
      }
      return consistent;
    }
    if (!line.contains("sha256")) {
      fail(where(number) + ": no \"sha256\" on a save line");
      consistent = false;
    }
    if (line.contains("historyError") && !(line.contains("history") && line["history"].is_null())) {
      fail(where(number) + ": \"historyError\" without \"history\": null");
      consistent = false;
    }
    return consistent;
  }

  void checkSave(size_t number, const JsonRecord& line, const std::string& stationKey) {
    // A save that failed showed its error box and saved no picture.
    if (line.contains("error")) return;
    const JsonRecord history = line.value("history", JsonRecord());
    if (!history.is_string()) {
      const std::string why = line.value("historyError", "the station kept no picture history");
      fail(where(number) + ": " + line["file"].get<std::string>() + " was kept in no history: " + why);
      return;
    }
    const std::string path = history.get<std::string>();
    std::string why;
    if (!reader_.readRegularFile(path, why)) {
      fail(path + ": " + why);
      return;
    }
    const std::string hash = PixelSha256(reader_.frame().data(), reader_.frame().size());
    if (hash != line["sha256"].get<std::string>()) {
      fail(path + ": its pixels are not those the log holds for it (" + where(number) + ")");
      return;
    }
    if (line["frozen"].get<bool>()) {
      const auto last = measured_.find(stationKey);
      if (last == measured_.end()) {
        fail(path + ": a frozen picture, but no measurement of its frame is logged before " + where(number));
        return;
      }
      if (!last->second.after) {
        fail(path + ": a frozen picture, but the measurement before it on " + where(last->second.line) +
             " cannot be checked");
        return;
      }
      if (*last->second.after != hash) {
        fail(path + ": not the frame the measurement on " + where(last->second.line) + " left");
        return;
      }
    }
    say(path + ": ok");
  }

  std::string where(size_t number) const { return log_ + ":" + std::to_string(number); }

  void fail(const std::string& text) {
    good_ = false;
    say(text);
  }

  // Every line printed is one line, whatever the log's names and texts hold.
  void say(const std::string& text) {
    if (outputFailed_) return;
    std::string why;
    if (!writeStandardOutput(printableName(text) + "\n", why)) {
      std::cerr << "freeze-measure: standard output: " << why << std::endl;
      outputFailed_ = true;
    }
  }

  Verified unreadable(const std::string& why) {
    std::cerr << "freeze-measure: " << printableName(log_) << ": " << why << std::endl;
    good_ = false;
    return outcome();
  }

  Verified outcome() const {
    if (outputFailed_) return Verified::OutputFailed;
    return good_ ? Verified::Holds : Verified::DoesNotHold;
  }

  std::string log_;
  bool good_ = true;
  bool outputFailed_ = false;
  std::map<std::string, Measured> measured_;  // by station and pid
  FrameReader reader_;
};

}  // namespace

Verified verifyLogs(const std::vector<std::string>& logs) {
  Verified all = Verified::Holds;
  for (const std::string& log : logs) {
    const Verified one = LogCheck(log).run();
    if (one == Verified::OutputFailed) return one;
    if (one == Verified::DoesNotHold) all = one;
  }
  return all;
}

}  // namespace measure
