#include "ResultsLog.h"

#include <exception>
#include <string>

#include "vcl/AppendingFile.h"

bool ResultsLog::Append(JsonRecord line, std::string& why) {
  std::string text;
  try {
    if (lost_ > 0) line["lost"] = lost_;
    // Written as freeze-measure writes its lines, so a result reads the same in both.
    text = JsonLineText(line) + "\n";
  } catch (const std::exception& e) {  // out of memory, say: the click itself goes on
    why = e.what();
    ++lost_;
    return false;
  }
  const AppendResult appended = AppendLine(path_, text);
  if (appended.whole) {
    lost_ = 0;
    return true;
  }
  why = appended.why;
  ++lost_;
  return false;
}
