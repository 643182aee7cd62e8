// The report's plots as inline SVG: plain shapes with whole-number
// coordinates, so a page is the same bytes in every locale and needs no
// script to draw.
#ifndef FREEZE_MEASURE_SVGPLOT_H
#define FREEZE_MEASURE_SVGPLOT_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace measure {

// Bars of how often each whole value occurred; bars farther than
// `tolerance` from `median` are drawn as outliers. `id` names the element.
std::string histogramSvg(const std::string& id, const std::string& title,
                         const std::map<int64_t, int64_t>& counts, int64_t median, int64_t tolerance);

struct SeriesPoint {
  double at;     // along the axis: picture number or seconds
  double value;
  bool off;      // an outlier: drawn as a red dot
};

// A value in the order of the pictures (or of time), the band of
// `median` +- `tolerance` shaded behind it. Past a few points per column the
// line becomes each column's range, so a shift of frames stays a small page.
std::string seriesSvg(const std::string& id, const std::string& title, const std::string& axis,
                      const std::vector<SeriesPoint>& points, double median, double tolerance);

// `value` rounded to two decimals, trailing zeros dropped ("89.18", "12").
std::string shortNumber(double value);

// Text for HTML content and attribute values: & < > " ' escaped, control
// characters shown as '?', bytes that are not UTF-8 as U+FFFD.
std::string htmlText(const std::string& text);

}  // namespace measure

#endif
