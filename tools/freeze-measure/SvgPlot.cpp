#include "SvgPlot.h"

#include <algorithm>
#include <cmath>

#include "vcl/Utf8Text.h"

namespace measure {
namespace {

// The drawing area inside each plot, in SVG user units.
constexpr int kWidth = 760, kHeight = 220;
constexpr int kLeft = 64, kRight = 16, kTop = 28, kBottom = 36;
constexpr int kPlotWidth = kWidth - kLeft - kRight;
constexpr int kPlotHeight = kHeight - kTop - kBottom;
// Outliers drawn one by one; past this many the rest show only in the range.
constexpr size_t kMaxDots = 2000;

std::string num(long long v) { return std::to_string(v); }

struct Scale {
  double lo, hi;
  int from, to;  // output range
  int operator()(double v) const {
    if (hi <= lo) return (from + to) / 2;
    return int(std::lround(from + (v - lo) / (hi - lo) * (to - from)));
  }
};

std::string svgOpen(const std::string& id, const std::string& title) {
  return "<svg id=\"" + id + "\" class=\"plot\" viewBox=\"0 0 " +
         num(kWidth) + " " + num(kHeight) + "\" width=\"" + num(kWidth) + "\" height=\"" + num(kHeight) +
         "\" role=\"img\"><title>" + htmlText(title) + "</title><text class=\"title\" x=\"" + num(kLeft) +
         "\" y=\"18\">" + htmlText(title) + "</text>";
}

std::string label(int x, int y, const std::string& text, const char* anchor) {
  return "<text x=\"" + num(x) + "\" y=\"" + num(y) + "\" text-anchor=\"" + anchor + "\">" + htmlText(text) +
         "</text>";
}

std::string axes() {
  return "<path class=\"axis\" d=\"M" + num(kLeft) + " " + num(kTop) + "V" + num(kTop + kPlotHeight) + "H" +
         num(kLeft + kPlotWidth) + "\"/>";
}

}  // namespace

std::string shortNumber(double value) {
  const long long hundredths = std::llround(value * 100);
  const long long whole = std::llabs(hundredths) / 100, part = std::llabs(hundredths) % 100;
  std::string text = (hundredths < 0 ? "-" : "") + num(whole);
  if (part != 0) {
    text += '.';
    text += char('0' + part / 10);
    if (part % 10) text += char('0' + part % 10);
  }
  return text;
}

std::string htmlText(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    const uint8_t c = static_cast<uint8_t>(text[i]);
    if (c >= 0x80) {
      const size_t length = Utf8SequenceLength(text, i);
      if (length == 0) {
        out += "\xEF\xBF\xBD";  // U+FFFD
        ++i;
      } else {
        out.append(text, i, length);
        i += length;
      }
      continue;
    }
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += (c < 0x20 || c == 0x7f) ? '?' : char(c);
    }
    ++i;
  }
  return out;
}

std::string histogramSvg(const std::string& id, const std::string& title,
                         const std::map<int64_t, int64_t>& counts, int64_t median, int64_t tolerance) {
  std::string svg = svgOpen(id, title) + axes();
  if (counts.empty()) return svg + label(kLeft + kPlotWidth / 2, kTop + kPlotHeight / 2, "no values", "middle") + "</svg>";
  const int64_t lo = counts.begin()->first, hi = counts.rbegin()->first;
  int64_t most = 0;
  for (const auto& [value, n] : counts) most = std::max(most, n);
  const int64_t bars = hi - lo + 1;
  // A few values should not make slabs: bars are at most 40 units wide.
  const double barWidth = std::min(40.0, double(kPlotWidth) / double(bars));
  const Scale y{0, double(most), kTop + kPlotHeight, kTop};
  for (const auto& [value, n] : counts) {
    const int x0 = kLeft + int(std::lround(double(value - lo) * barWidth));
    const int x1 = std::max(x0 + 1, kLeft + int(std::lround(double(value - lo + 1) * barWidth)) - 1);
    const bool off = std::llabs(value - median) > tolerance;
    svg += "<rect class=\"" + std::string(off ? "bar off" : "bar") + "\" x=\"" + num(x0) + "\" y=\"" + num(y(double(n))) +
           "\" width=\"" + num(x1 - x0) + "\" height=\"" + num(kTop + kPlotHeight - y(double(n))) + "\"><title>" +
           num(value) + ": " + num(n) + "</title></rect>";
    // Every value is labelled while there is room; otherwise the ends only.
    if (bars <= 40 || value == lo || value == hi)
      svg += label((x0 + x1) / 2, kTop + kPlotHeight + 16, num(value), "middle");
  }
  svg += label(kLeft - 6, kTop + 4, num(most), "end") + label(kLeft - 6, kTop + kPlotHeight, "0", "end");
  return svg + "</svg>";
}

std::string seriesSvg(const std::string& id, const std::string& title, const std::string& axis,
                      const std::vector<SeriesPoint>& points, double median, double tolerance) {
  std::string svg = svgOpen(id, title) + axes();
  if (points.empty()) return svg + label(kLeft + kPlotWidth / 2, kTop + kPlotHeight / 2, "no values", "middle") + "</svg>";
  double atLo = points.front().at, atHi = points.front().at;
  double lo = median - tolerance, hi = median + tolerance;
  for (const SeriesPoint& p : points) {
    atLo = std::min(atLo, p.at);
    atHi = std::max(atHi, p.at);
    lo = std::min(lo, p.value);
    hi = std::max(hi, p.value);
  }
  const Scale x{atLo, atHi, kLeft, kLeft + kPlotWidth};
  const Scale y{lo, hi, kTop + kPlotHeight, kTop};

  const int bandTop = y(median + tolerance), bandBottom = y(median - tolerance);
  svg += "<rect class=\"band\" x=\"" + num(kLeft) + "\" y=\"" + num(bandTop) + "\" width=\"" + num(kPlotWidth) +
         "\" height=\"" + num(std::max(1, bandBottom - bandTop)) + "\"/>";
  svg += "<path class=\"median\" d=\"M" + num(kLeft) + " " + num(y(median)) + "H" + num(kLeft + kPlotWidth) + "\"/>";

  if (points.size() <= size_t(kPlotWidth) * 2) {
    svg += "<polyline class=\"line\" points=\"";
    for (size_t i = 0; i < points.size(); ++i)
      svg += (i ? " " : "") + num(x(points[i].at)) + "," + num(y(points[i].value));
    svg += "\"/>";
  } else {
    // Each column's lowest and highest value as one vertical stroke.
    std::vector<int> top(kPlotWidth + 1, -1), bottom(kPlotWidth + 1, -1);
    for (const SeriesPoint& p : points) {
      const int column = x(p.at) - kLeft, row = y(p.value);
      if (top[column] < 0 || row < top[column]) top[column] = row;
      if (bottom[column] < 0 || row > bottom[column]) bottom[column] = row;
    }
    svg += "<path class=\"range\" d=\"";
    for (int c = 0; c <= kPlotWidth; ++c)
      if (top[c] >= 0) svg += "M" + num(kLeft + c) + " " + num(top[c] - 1) + "V" + num(bottom[c] + 1);
    svg += "\"/>";
  }
  size_t dots = 0;
  for (const SeriesPoint& p : points) {
    if (!p.off || dots == kMaxDots) continue;
    ++dots;
    svg += "<circle class=\"off\" cx=\"" + num(x(p.at)) + "\" cy=\"" + num(y(p.value)) + "\" r=\"3\"/>";
  }
  svg += label(kLeft - 6, kTop + 4, shortNumber(hi), "end") + label(kLeft - 6, kTop + kPlotHeight, shortNumber(lo), "end");
  svg += label(kLeft, kHeight - 8, shortNumber(atLo), "start") + label(kLeft + kPlotWidth, kHeight - 8, shortNumber(atHi), "end");
  svg += label(kLeft + kPlotWidth / 2, kHeight - 8, axis, "middle");
  return svg + "</svg>";
}

}  // namespace measure
