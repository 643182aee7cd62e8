#include "Verify.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>

#include "FrameFile.h"
#include "JsonLine.h"
#include "Output.h"
#include "PixelHash.h"

namespace measure {
namespace {

// The last measurement of each station (a log may be shared), whose frame a
// frozen save must hold.
struct Measured {
  size_t line = 0;
  std::string after;
};

class LogCheck {
 public:
  explicit LogCheck(std::string log) : log_(std::move(log)) {}

  bool run() {
    std::ifstream in(log_, std::ios::binary);
    if (!in) {
      std::cerr << "freeze-measure: " << log_ << ": " << std::strerror(errno) << std::endl;
      return false;
    }
    std::string text;
    size_t number = 0;
    while (std::getline(in, text)) check(++number, text);
    return good_;
  }

 private:
  void check(size_t number, const std::string& text) {
    const JsonRecord line = JsonRecord::parse(text, nullptr, false);
    if (line.is_discarded() || !line.is_object() || !line.contains("command")) {
      fail(where(number) + ": not a whole line of the results log");
      return;
    }
    if (line.value("lost", 0) > 0) {
      fail(where(number) + ": " + std::to_string(line.value("lost", 0)) + " line(s) lost before this one");
    }
    const std::string pid = line.contains("pid") ? line["pid"].dump() : std::string();
    const std::string command = line.value("command", "");
    if (command == "spacers" || command == "cross") {
      measured_[pid] = {number, line.value("sha256After", "")};
    } else if (command == "save") {
      checkSave(number, line, pid);
    }
  }

  void checkSave(size_t number, const JsonRecord& line, const std::string& pid) {
    // A save that failed showed its error box and saved no picture.
    if (line.contains("error")) return;
    const JsonRecord history = line.value("history", JsonRecord());
    if (!history.is_string()) {
      const std::string why = line.value("historyError", "the station kept no picture history");
      fail(where(number) + ": " + line.value("file", "") + " was kept in no history: " + why);
      return;
    }
    const std::string path = history.get<std::string>();
    std::string why;
    if (!reader_.read(path, why)) {
      fail(path + ": " + why);
      return;
    }
    const std::string hash = PixelSha256(reader_.frame().data(), reader_.frame().size());
    if (hash != line.value("sha256", "")) {
      fail(path + ": its pixels are not those the log holds for it (" + where(number) + ")");
      return;
    }
    if (line.value("frozen", false)) {
      const auto last = measured_.find(pid);
      if (last == measured_.end()) {
        fail(path + ": a frozen picture, but no measurement of its frame is logged before " + where(number));
        return;
      }
      if (last->second.after != hash) {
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

  void say(const std::string& text) {
    std::string why;
    if (!writeStandardOutput(text + "\n", why)) {
      std::cerr << "freeze-measure: standard output: " << why << std::endl;
      good_ = false;
    }
  }

  std::string log_;
  bool good_ = true;
  std::map<std::string, Measured> measured_;
  FrameReader reader_;
};

}  // namespace

bool verifyLogs(const std::vector<std::string>& logs) {
  bool good = true;
  for (const std::string& log : logs) good = LogCheck(log).run() && good;
  return good;
}

}  // namespace measure
