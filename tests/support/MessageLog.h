// Reads the message boxes an unattended run wrote to FREEZE_MESSAGE_LOG:
// one line each, "<icon>\t<caption>\t<text>".
#ifndef TESTS_SUPPORT_MESSAGELOG_H
#define TESTS_SUPPORT_MESSAGELOG_H

#include <fstream>
#include <string>
#include <vector>

namespace test_support {

// Splits each log line at its first two tabs into a box; the cursor rereads the whole log on each
// call and skips as many boxes as it saw last time.
struct LoggedBox {
  std::string icon, caption, text;
};

inline std::vector<LoggedBox> ReadMessageLog(const std::string& path) {
  std::vector<LoggedBox> boxes;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    LoggedBox box;
    const size_t a = line.find('\t');
    // With no first tab, b is npos too, so the one check below drops any line with fewer than two
    // tabs.
    const size_t b = a == std::string::npos ? a : line.find('\t', a + 1);
    if (b == std::string::npos) continue;
    box.icon = line.substr(0, a);
    box.caption = line.substr(a + 1, b - a - 1);
    // Further tabs stay in the text.
    box.text = line.substr(b + 1);
    boxes.push_back(box);
  }
  return boxes;
}

// The boxes logged since the last call.
class MessageLogCursor {
 public:
  explicit MessageLogCursor(std::string path) : path_(std::move(path)) {}
  std::vector<LoggedBox> Next() {
    std::vector<LoggedBox> all = ReadMessageLog(path_);
    // The min keeps the start inside the vector if the log shrank: with 3 seen and 1 now there,
    // nothing is returned and seen_ drops to 1.
    std::vector<LoggedBox> fresh(all.begin() + static_cast<long>(std::min(seen_, all.size())), all.end());
    seen_ = all.size();
    return fresh;
  }

 private:
  std::string path_;
  size_t seen_ = 0;
};

}  // namespace test_support

#endif
