#include "ResultLine.h"

#include <cstdio>

#include "JsonText.h"

namespace measure {
namespace {

// A line per file must stay one line whatever the file is called.
std::string printableName(const std::string& file) {
  std::string name = file;
  for (char& c : name)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  return name;
}

// Enough digits to read back as the very same double.
std::string jsonNumber(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

}  // namespace

std::string textLine(const std::string& file, const Measurement& m) {
  std::string line = printableName(file) + ":";
  if (m.countedSpacers) line += " spacers " + m.countText;
  if (m.locatedCross) {
    const CrossResult& r = m.cross;
    line += " cross X " + r.xText + " Y " + r.yText;
    // The station shows an angle only when it fills the θ label.
    if (!r.upright) line += " \xCE\xB8 " + r.thetaText;  // θ
    line += " " + r.message;
  }
  return line;
}

std::string jsonLine(const std::string& file, const Measurement& m) {
  std::string line = "{\"file\":" + jsonString(file);
  if (m.countedSpacers) {
    line += ",\"spacers\":{\"count\":" + std::to_string(m.count) +
            ",\"text\":" + jsonString(m.countText) + "}";
  }
  if (m.locatedCross) {
    const CrossResult& r = m.cross;
    line += ",\"cross\":{\"X\":" + std::to_string(r.X) + ",\"Y\":" + std::to_string(r.Y) +
            ",\"xText\":" + jsonString(r.xText) + ",\"yText\":" + jsonString(r.yText) +
            ",\"upright\":" + (r.upright ? "true" : "false") + ",\"q\":" + std::to_string(r.q) +
            ",\"theta\":" + (r.upright ? "null" : jsonNumber(r.theta)) +
            ",\"thetaText\":" + (r.upright ? "null" : jsonString(r.thetaText)) +
            ",\"message\":" + jsonString(r.message) + ",\"Y1\":" + std::to_string(r.Y1) +
            ",\"X1\":" + std::to_string(r.X1) + ",\"Y2\":" + std::to_string(r.Y2) +
            ",\"X2\":" + std::to_string(r.X2) + ",\"L\":" + std::to_string(r.L) + "}";
  }
  return line + "}";
}

}  // namespace measure
