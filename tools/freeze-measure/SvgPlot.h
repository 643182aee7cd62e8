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

// A shaded range behind a plot: either end may be open (the shading then
// runs to the plot's edge).
struct PlotBand {
  bool hasLow = false, hasHigh = false;
  double low = 0, high = 0;
};

// Bars of how often each whole value occurred; bars outside `band` are drawn
// as outliers, the band shaded behind them. `id` names the element.
std::string histogramSvg(const std::string& id, const std::string& title,
                         const std::map<int64_t, int64_t>& counts, const PlotBand& band);

struct SeriesPoint {
  double at;     // along the axis: picture number or seconds
  double value;  // NaN: no result here, a gap in the line
  bool off;      // an outlier: drawn as a red dot
};

// A value in the order of the pictures (or of time), `band` shaded behind
// it and `median` dashed. The value axis covers the bulk of the data (and
// the band where it lies near): a value beyond it is drawn at the edge as a
// marker with its value, so one far outlier cannot flatten the plot. Both
// axes carry ticks at round numbers; `wholeSteps` keeps the ticks along
// the axis on whole numbers (pictures). Past a few points per column the
// line becomes each column's range, so a shift of frames stays a small page.
std::string seriesSvg(const std::string& id, const std::string& title, const std::string& axis,
                      const std::vector<SeriesPoint>& points, const PlotBand& band, double median,
                      double step, bool wholeSteps);

// Round tick values from `lo` to `hi`, about `wanted` of them, each a
// 1, 2 or 5 times a power of ten apart (at least `least` apart).
std::vector<double> niceTicks(double lo, double hi, int wanted, double least);

// `value` rounded to two decimals, trailing zeros dropped ("89.18", "12").
std::string shortNumber(double value);

// Text for HTML content and attribute values: & < > " ' escaped, control
// characters shown as '?', bytes that are not UTF-8 as U+FFFD.
std::string htmlText(const std::string& text);

}  // namespace measure

#endif
