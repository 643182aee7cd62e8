/*
 * Builds the SVG text of two kinds of plot, a histogram of whole values and a series along an
 * axis, by appending elements to one string. Both first find the bulk of the data with a median
 * and a fence around it, fix the axis ranges from that, and then map values to coordinates through
 * Scale. What lies beyond the bulk is drawn at the plot's edge instead of stretching the axis.
 * Elements are appended back to front, since SVG paints later ones over earlier ones: band, then
 * data, then ticks and labels.
 */
#include "SvgPlot.h"

#include <algorithm>
#include <cmath>

#include "vcl/Utf8Text.h"

namespace measure {
namespace {

// The drawing area inside each plot, in SVG user units.
constexpr int kWidth = 760, kHeight = 220;
constexpr int kLeft = 64, kRight = 16, kTop = 28, kBottom = 36;
// 760 - 64 - 16 leaves 680 units across and 220 - 28 - 36 leaves 156 down, so the drawing area
// runs from x 64 to 744 and y 28 to 184.
constexpr int kPlotWidth = kWidth - kLeft - kRight;
constexpr int kPlotHeight = kHeight - kTop - kBottom;
// Outliers drawn one by one; past this many the rest show only in the range.
constexpr size_t kMaxDots = 2000;

// For whole numbers only: a double passed here would lose its fraction without a word, so round it
// first.
std::string num(long long v) { return std::to_string(v); }

struct Scale {
  double lo, hi;
  int from, to;  // output range
  int operator()(double v) const {
    // An empty range would divide by zero; everything then sits in the middle.
    if (hi <= lo) return (from + to) / 2;
    return int(std::lround(from + (v - lo) / (hi - lo) * (to - from)));
  }
};

// Leaves the svg element open: the caller must end it with "</svg>", on its early returns too.
// `id` goes in unescaped, so it must already be fit for an attribute.
std::string svgOpen(const std::string& id, const std::string& title) {
  return "<svg id=\"" + id + "\" class=\"plot\" viewBox=\"0 0 " +
         num(kWidth) + " " + num(kHeight) + "\" width=\"" + num(kWidth) + "\" height=\"" + num(kHeight) +
         "\" role=\"img\"><title>" + htmlText(title) + "</title><text class=\"title\" x=\"" + num(kLeft) +
         "\" y=\"18\">" + htmlText(title) + "</text>";
}

// `text` is escaped here, so callers pass it plain; escaping it before would show the entities.
// `y` is the text's baseline, and `anchor` says which part of the text sits at `x`.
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
  // Working in whole hundredths keeps the decimal point free of the locale and never gives "-0":
  // -0.004 rounds to 0 hundredths and so loses its sign. 0.05 gives part 5, written as '0' then
  // '5'; 12.5 gives part 50, whose last zero is dropped.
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
        // Skips one byte only, so a valid character right after a broken one is still kept.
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

std::vector<double> niceTicks(double lo, double hi, int wanted, double least) {
  // Written as a negation so that a NaN end also stops here, before the logarithm.
  if (!(hi > lo)) return {lo};
  // With 0 to 10 and 4 wanted, rough is 2.5 and power 1; the factors 1 and 2 fall short, 5 is
  // taken, and the ticks are 0, 5, 10. As the step is never chosen below rough, it respects
  // `least` too.
  const double rough = std::max((hi - lo) / std::max(1, wanted), least);
  const double power = std::pow(10.0, std::floor(std::log10(rough)));
  double step = power;
  for (double factor : {1.0, 2.0, 5.0, 10.0}) {
    step = factor * power;
    if (step >= rough) break;
  }
  std::vector<double> ticks;
  // The slack of a billionth of a step keeps a tick that rounding puts just outside either end,
  // and turns a near-zero sum into a plain 0.
  for (double t = std::ceil(lo / step - 1e-9) * step; t <= hi + step * 1e-9; t += step)
    ticks.push_back(std::fabs(t) < step * 1e-9 ? 0 : t);
  return ticks;
}

namespace {

// The y position of a band's ends on `y`, open ends at the plot's edges.
void bandRect(std::string& svg, const PlotBand& band, const Scale& y) {
  if (!band.hasLow && !band.hasHigh) return;
  // The band's high end gives the rectangle's top, as y runs downwards. Clamping keeps a limit far
  // off the axis from drawing outside the plot.
  const int top = band.hasHigh ? std::max(kTop, std::min(kTop + kPlotHeight, y(band.high))) : kTop;
  const int bottom = band.hasLow ? std::max(kTop, std::min(kTop + kPlotHeight, y(band.low))) : kTop + kPlotHeight;
  if (bottom < top) return;
  svg += "<rect class=\"band\" x=\"" + num(kLeft) + "\" y=\"" + num(top) + "\" width=\"" + num(kPlotWidth) +
         "\" height=\"" + num(std::max(1, bottom - top)) + "\"/>";
}

std::string tickMark(int x1, int y1, int x2, int y2) {
  return "<path class=\"tick\" d=\"M" + num(x1) + " " + num(y1) + "L" + num(x2) + " " + num(y2) + "\"/>";
}

// The median of the values that are there.
double medianOf(std::vector<double> values) {
  // Sorts its own copy, so the caller's order stays. `values` must not be empty, or the index
  // below wraps round. With an even count it takes the lower of the two middle values, so the
  // result is always one of the data.
  std::sort(values.begin(), values.end());
  return values[(values.size() - 1) / 2];
}

}  // namespace

std::string histogramSvg(const std::string& id, const std::string& title,
                         const std::map<int64_t, int64_t>& counts, const PlotBand& band) {
  std::string svg = svgOpen(id, title) + axes();
  if (counts.empty()) return svg + label(kLeft + kPlotWidth / 2, kTop + kPlotHeight / 2, "no values", "middle") + "</svg>";
  // The bulk, as for the series: the values within a wide fence around the
  // median of all the pictures, set by their median absolute deviation.
  std::vector<double> values;
  // Each value goes in as often as it occurred, so the median is over pictures and not over
  // distinct values. At least one count must be positive.
  for (const auto& [value, n] : counts) values.insert(values.end(), size_t(n), double(value));
  const double centre = medianOf(values);
  std::vector<double> deviations;
  for (double v : values) deviations.push_back(std::fabs(v - centre));
  // 1.4826 scales the median absolute deviation to a standard deviation for normally distributed
  // data. When more than half the values are equal it is 0, and the floor of 1 keeps the fence
  // open: around 3 it runs from -5 to 11, and a 50 goes to the shared bar.
  const double spread = std::max(1.4826 * medianOf(deviations), 1.0);
  const double fenceLo = centre - 8 * spread, fenceHi = centre + 8 * spread;
  int64_t lo = int64_t(centre), hi = int64_t(centre);
  for (const auto& [value, n] : counts)
    if (double(value) >= fenceLo && double(value) <= fenceHi) lo = std::min(lo, value), hi = std::max(hi, value);
  // The limits are rounded inwards to the outermost whole values the band holds, so 2.3 as a low
  // end counts as 3. A limit beyond the fence is left out, lest it stretch the axis.
  for (const auto& [has, end] : {std::pair{band.hasLow, std::ceil(band.low)}, std::pair{band.hasHigh, std::floor(band.high)}})
    if (has && end >= fenceLo && end <= fenceHi) lo = std::min(lo, int64_t(end)), hi = std::max(hi, int64_t(end));
  // Values beyond the bulk share one bar at each edge, a slot apart from it.
  int64_t below = 0, above = 0, most = 0;
  int64_t belowLo = 0, belowHi = 0, aboveLo = 0, aboveHi = 0;
  // The map runs in ascending order, so the first value met on each side is its lowest and the
  // last its highest.
  for (const auto& [value, n] : counts) {
    if (value < lo) {
      if (below == 0) belowLo = value;
      belowHi = value;
      below += n;
    } else if (value > hi) {
      if (above == 0) aboveLo = value;
      aboveHi = value;
      above += n;
    } else {
      most = std::max(most, n);
    }
  }
  // The shared bars count towards the scale as well, or a tall one would rise out of the plot.
  most = std::max({most, below, above});
  // With lo at 3, the shared bar takes slot 1 and slot 2 stays blank.
  const int64_t first = below ? lo - 2 : lo, last = above ? hi + 2 : hi;
  const int64_t slots = last - first + 1;
  // A few values should not make slabs: bars are at most 40 units wide.
  const double barWidth = std::min(40.0, double(kPlotWidth) / double(slots));
  const Scale y{0, double(most), kTop + kPlotHeight, kTop};
  // Rounds the whole offset, not the width of one bar, so rounding errors do not add up across
  // many slots.
  const auto left = [&](int64_t slot) { return kLeft + int(std::lround(double(slot - first) * barWidth)); };
  const auto outside = [&](int64_t value) {
    return (band.hasLow && double(value) < band.low) || (band.hasHigh && double(value) > band.high);
  };
  // The band as columns behind the bulk's bars it holds.
  const double bandFrom = band.hasLow ? std::max(double(lo), std::ceil(band.low)) : double(lo);
  const double bandTo = band.hasHigh ? std::min(double(hi), std::floor(band.high)) : double(hi);
  // Fails when the band holds no whole value of the bulk: 2.2 to 2.8 becomes 3 to 2.
  if ((band.hasLow || band.hasHigh) && bandFrom <= bandTo) {
    const int x0 = left(int64_t(bandFrom)), x1 = left(int64_t(bandTo) + 1);
    svg += "<rect class=\"band\" x=\"" + num(x0) + "\" y=\"" + num(kTop) + "\" width=\"" + num(std::max(1, x1 - x0)) +
           "\" height=\"" + num(kPlotHeight) + "\"/>";
  }
  const auto bar = [&](int64_t slot, int64_t n, bool off, const std::string& what, bool labelled) {
    // Leaves a gap of one unit before the next bar, but never lets a narrow bar vanish.
    const int x0 = left(slot), x1 = std::max(x0 + 1, left(slot + 1) - 1);
    std::string text = "<rect class=\"" + std::string(off ? "bar off" : "bar") + "\" x=\"" + num(x0) + "\" y=\"" +
                       num(y(double(n))) + "\" width=\"" + num(x1 - x0) + "\" height=\"" +
                       num(kTop + kPlotHeight - y(double(n))) + "\"><title>" + htmlText(what) + ": " + num(n) +
                       "</title></rect>";
    if (labelled) text += label((x0 + x1) / 2, kTop + kPlotHeight + 16, what, "middle");
    return text;
  };
  for (const auto& [value, n] : counts) {
    // Every value is labelled while there is room; otherwise the ends only.
    if (value >= lo && value <= hi)
      svg += bar(value, n, outside(value), num(value), slots <= 40 || value == lo || value == hi);
  }
  // The bar is marked as an outlier if either end of its range is outside the band.
  const auto edge = [&](int64_t slot, int64_t n, int64_t from, int64_t to) {
    const std::string what = from == to ? num(from) : num(from) + "\xE2\x80\x93" + num(to);  // "0–5"
    svg += "<g class=\"clipped\">" + bar(slot, n, outside(from) || outside(to), what, true) + "</g>";
  };
  if (below) edge(first, below, belowLo, belowHi);
  if (above) edge(last, above, aboveLo, aboveHi);
  for (double t : niceTicks(0, double(most), 4, 1))
    svg += tickMark(kLeft - 4, y(t), kLeft, y(t)) + label(kLeft - 6, y(t) + 4, shortNumber(t), "end");
  return svg + "</svg>";
}

std::string seriesSvg(const std::string& id, const std::string& title, const std::string& axis,
                      const std::vector<SeriesPoint>& points, const PlotBand& band, double median, double step,
                      bool wholeSteps) {
  std::string svg = svgOpen(id, title) + axes();
  std::vector<double> values;
  for (const SeriesPoint& p : points)
    if (!std::isnan(p.value)) values.push_back(p.value);
  if (values.empty()) return svg + label(kLeft + kPlotWidth / 2, kTop + kPlotHeight / 2, "no values", "middle") + "</svg>";

  // The bulk: values within a wide fence around the data's own median, its
  // width set by their median absolute deviation.
  const double centre = medianOf(values);
  std::vector<double> deviations;
  for (double v : values) deviations.push_back(std::fabs(v - centre));
  // `step` is the least spread, so a constant series still gets a fence; it should be above zero.
  const double spread = std::max(1.4826 * medianOf(deviations), step);
  const double fenceLo = centre - 8 * spread, fenceHi = centre + 8 * spread;
  double lo = centre, hi = centre;
  for (double v : values)
    if (v >= fenceLo && v <= fenceHi) lo = std::min(lo, v), hi = std::max(hi, v);
  // The band's ends and the median where they lie near the bulk.
  for (const auto& [has, end] : {std::pair{band.hasLow, band.low}, std::pair{band.hasHigh, band.high},
                                 std::pair{!std::isnan(median), median}})
    if (has && end >= fenceLo && end <= fenceHi) lo = std::min(lo, end), hi = std::max(hi, end);
  // A flat series at 5 with a step of 1 gets an axis from 4 to 6, and its line runs through the
  // middle.
  const double pad = std::max((hi - lo) * 0.08, step);
  lo -= pad;
  hi += pad;

  // Points without a value count here too, so gaps at the start or end keep their place on the
  // axis.
  double atLo = points.front().at, atHi = points.front().at;
  for (const SeriesPoint& p : points) atLo = std::min(atLo, p.at), atHi = std::max(atHi, p.at);
  const Scale x{atLo, atHi, kLeft, kLeft + kPlotWidth};
  const Scale y{lo, hi, kTop + kPlotHeight, kTop};
  const auto clamped = [&](double v) { return std::max(lo, std::min(hi, v)); };

  bandRect(svg, band, y);
  if (!std::isnan(median) && median >= lo && median <= hi)
    svg += "<path class=\"median\" d=\"M" + num(kLeft) + " " + num(y(median)) + "H" + num(kLeft + kPlotWidth) + "\"/>";

  // Up to 1360 points, two a unit of width, are drawn as lines.
  if (points.size() <= size_t(kPlotWidth) * 2) {
    // One polyline a run of pictures with a result: a picture without one
    // is a gap, never a zero.
    bool open = false;
    for (const SeriesPoint& p : points) {
      if (std::isnan(p.value)) {
        if (open) svg += "\"/>";
        open = false;
        continue;
      }
      svg += open ? " " : "<polyline class=\"line\" points=\"";
      open = true;
      svg += num(x(p.at)) + "," + num(y(clamped(p.value)));
    }
    if (open) svg += "\"/>";
  } else {
    // Each column's lowest and highest value as one vertical stroke.
    std::vector<int> top(kPlotWidth + 1, -1), bottom(kPlotWidth + 1, -1);
    for (const SeriesPoint& p : points) {
      if (std::isnan(p.value)) continue;
      // Clamping holds rows within 28 to 184, so -1 is free to mean an empty column, and columns
      // within 0 to 680, hence the one extra entry.
      const int column = x(p.at) - kLeft, row = y(clamped(p.value));
      if (top[column] < 0 || row < top[column]) top[column] = row;
      if (bottom[column] < 0 || row > bottom[column]) bottom[column] = row;
    }
    svg += "<path class=\"range\" d=\"";
    // The stroke is drawn one unit longer at both ends, so a column with a single value still
    // shows.
    for (int c = 0; c <= kPlotWidth; ++c)
      if (top[c] >= 0) svg += "M" + num(kLeft + c) + " " + num(top[c] - 1) + "V" + num(bottom[c] + 1);
    svg += "\"/>";
  }
  size_t dots = 0;
  for (const SeriesPoint& p : points) {
    if (std::isnan(p.value) || dots == kMaxDots) continue;
    const bool above = p.value > hi, below = p.value < lo;
    // Values within the axis that are not outliers are already shown by the line or the range.
    if (!p.off && !above && !below) continue;
    ++dots;
    const int cx = x(p.at);
    if (above || below) {
      // At the edge, pointing the way the value lies, with the value.
      const int edge = above ? kTop : kTop + kPlotHeight, tip = above ? edge - 5 : edge + 5;
      svg += "<g class=\"clipped\"><path class=\"off\" d=\"M" + num(cx) + " " + num(tip) + "L" + num(cx - 5) + " " +
             num(edge) + "H" + num(cx + 5) + "Z\"/>" +
             label(cx + 7, above ? kTop + 10 : kTop + kPlotHeight - 3, shortNumber(p.value), "start") + "</g>";
    } else {
      svg += "<circle class=\"off\" cx=\"" + num(cx) + "\" cy=\"" + num(y(p.value)) + "\" r=\"3\"><title>" +
             shortNumber(p.value) + "</title></circle>";
    }
  }
  // Ticks no closer than the labels' hundredths can tell apart.
  for (double t : niceTicks(lo, hi, 5, 0.01))
    svg += tickMark(kLeft - 4, y(t), kLeft, y(t)) + label(kLeft - 6, y(t) + 4, shortNumber(t), "end");
  for (double t : niceTicks(atLo, atHi, 8, wholeSteps ? 1 : 0.001))
    svg += tickMark(x(t), kTop + kPlotHeight, x(t), kTop + kPlotHeight + 4) +
           label(x(t), kTop + kPlotHeight + 15, shortNumber(t), "middle");
  svg += label(kLeft + kPlotWidth / 2, kHeight - 4, axis, "middle");
  return svg + "</svg>";
}

}  // namespace measure
