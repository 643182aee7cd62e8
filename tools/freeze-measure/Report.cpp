#include "Report.h"

#include <QByteArray>

#include <map>

#include "SvgPlot.h"

namespace measure {
namespace {

// Plain colours and sizes; the page must read the same offline and printed.
const char kStyle[] =
    "body{font-family:sans-serif;margin:16px;color:#222;background:#fff}"
    "h1{font-size:20px}h2{font-size:16px;margin:18px 0 4px}"
    ".summary{font-family:monospace;white-space:pre-wrap}"
    ".note{background:#fff4d6;padding:6px 10px;border-left:4px solid #e0a000}"
    "svg.plot{display:block;margin:4px 0;background:#fafafa;border:1px solid #ddd}"
    "svg text{font:11px sans-serif;fill:#333}svg text.title{font-weight:bold}"
    ".axis{stroke:#888;fill:none}.band{fill:#dfe9f5}.median{stroke:#4a78b0;stroke-dasharray:4 3;fill:none}"
    ".line,.range{stroke:#333;fill:none;stroke-width:1}.off{fill:#d00000}"
    ".bar{fill:#4a78b0}.bar.off{fill:#d00000}"
    "table{border-collapse:collapse;margin-top:8px}td,th{border-bottom:1px solid #ddd;padding:4px 8px;"
    "text-align:left;vertical-align:top}"
    "td.results{font-family:monospace}tr.outlier{background:#ffe5e5}tr.failed{background:#eee}"
    "td.why{color:#b00000}img{image-rendering:pixelated;display:block}";

std::string base64(const std::string& bytes) {
  const QByteArray encoded = QByteArray(bytes.data(), qsizetype(bytes.size())).toBase64();
  return std::string(encoded.constData(), size_t(encoded.size()));
}

std::string whyOff(const ResultPoint& p, const Medians& m, uint8_t off) {
  std::string why;
  const auto add = [&](const std::string& what) { why += (why.empty() ? "" : "; ") + what; };
  if (off & kOffCount) add("count " + std::to_string(p.count) + " (median " + std::to_string(m.count) + ")");
  if (off & kOffX) add("X " + std::to_string(p.X) + " (median " + std::to_string(m.X) + ")");
  if (off & kOffY) add("Y " + std::to_string(p.Y) + " (median " + std::to_string(m.Y) + ")");
  if (off & kOffTheta) add("\xCE\xB8 " + shortNumber(p.theta) + " (median " + shortNumber(m.theta) + ")");
  return why;
}

// The results of a row without a kept text, from its numbers.
std::string pointResults(const ResultPoint& p) {
  std::string text;
  if (p.counted) text += "spacers " + std::to_string(p.count);
  if (p.located) {
    if (!text.empty()) text += ' ';
    text += "cross X " + std::to_string(p.X) + " Y " + std::to_string(p.Y);
    text += p.hasTheta ? " \xCE\xB8 " + shortNumber(p.theta) : std::string(" \xCE\xB8=0");
  }
  return text;
}

}  // namespace

Report::Report(Command command, bool watch) : watch_(watch), stats_(command) {}

bool Report::keepsNext(const ResultPoint& point) const {
  if (measured() < kAllRowsLimit) return true;
  return keptOutliers_ < kMaxOutlierThumbnails && offFlags(point, medians_.medians()) != 0;
}

void Report::addMeasured(const std::string& name, const Measurement& m, double at, const std::string& results,
                         const Thumbnail& thumbnail) {
  const ResultPoint point = resultPoint(m, at);
  if (keepsNext(point)) {
    if (measured() >= kAllRowsLimit) ++keptOutliers_;
    Row row;
    row.point = measured();
    row.before = measured();
    row.name = name;
    row.results = results;
    row.png = thumbnailPng(thumbnail);
    rows_.push_back(std::move(row));
  }
  if (!watch_) names_.push_back(name);
  points_.push_back(point);
  medians_.add(point);
  stats_.add(m);
}

void Report::addFailed(const std::string& name, const std::string& why) {
  ++failed_;
  Row row;
  row.before = measured();
  row.name = name;
  row.why = why;
  rows_.push_back(std::move(row));
}

std::string Report::pictureName(const Row& row) const {
  if (!row.name.empty() || row.point < 0) return row.name;
  return watch_ ? "frame " + std::to_string(row.point + 1) : names_[size_t(row.point)];
}

std::string Report::rowHtml(const Row& row, const Medians& medians, uint8_t off) const {
  const bool failed = row.point < 0;
  std::string html = "<tr class=\"picture";
  html += failed ? " failed" : off ? " outlier" : "";
  html += "\"><td>";
  if (!row.png.empty()) {
    html += "<img width=\"" + std::to_string(kThumbnailWidth) + "\" height=\"" + std::to_string(kThumbnailHeight) +
            "\" alt=\"marked frame\" src=\"data:image/png;base64," + base64(row.png) + "\">";
  } else if (!failed) {
    html += "(thumbnail not kept)";
  }
  html += "</td><td class=\"name\">" + htmlText(pictureName(row)) + "</td><td class=\"results\">";
  if (failed) {
    html += "</td><td class=\"why\">could not be measured: " + htmlText(row.why);
  } else {
    const ResultPoint& p = points_[size_t(row.point)];
    if (watch_) html += htmlText(shortNumber(p.at)) + " s: ";
    html += htmlText(row.results.empty() ? pointResults(p) : row.results);
    html += "</td><td class=\"why\">" + htmlText(whyOff(p, medians, off));
  }
  return html + "</td></tr>\n";
}

std::string Report::plotsHtml(const std::vector<ResultPoint>& points, const Medians& medians) const {
  const std::string axis = watch_ ? "seconds since the start" : "picture, in the order given";
  std::string html = "<section id=\"plots\">\n";
  if (stats_.spacers) {
    std::map<int64_t, int64_t> counts;
    for (const ResultPoint& p : points) ++counts[p.count];
    html += histogramSvg("plot-count", "Spacer count: how many " + std::string(watch_ ? "frames" : "pictures") +
                                           " gave each count",
                         counts, medians.count, kCountTolerance) + "\n";
  }
  if (stats_.cross) {
    std::vector<SeriesPoint> x, y, theta;
    for (const ResultPoint& p : points) {
      x.push_back({p.at, double(p.X), (p.off & kOffX) != 0});
      y.push_back({p.at, double(p.Y), (p.off & kOffY) != 0});
      if (p.hasTheta) theta.push_back({p.at, p.theta, (p.off & kOffTheta) != 0});
    }
    html += seriesSvg("plot-x", "Cross X (median " + std::to_string(medians.X) + ", band \xC2\xB1" +
                                    std::to_string(kPositionTolerance) + ")", axis, x, double(medians.X),
                      double(kPositionTolerance)) + "\n";
    html += seriesSvg("plot-y", "Cross Y (median " + std::to_string(medians.Y) + ", band \xC2\xB1" +
                                    std::to_string(kPositionTolerance) + ")", axis, y, double(medians.Y),
                      double(kPositionTolerance)) + "\n";
    html += seriesSvg("plot-theta", "Cross \xCE\xB8 over the " + std::string(watch_ ? "frames" : "pictures") +
                                        " with an angle (median " + shortNumber(medians.theta) + "\xC2\xB0, band \xC2\xB1" +
                                        shortNumber(kThetaTolerance) + "\xC2\xB0)",
                      axis, theta, medians.theta, kThetaTolerance) + "\n";
  }
  return html + "</section>\n";
}

std::string Report::html(const std::string& heading) const {
  const Medians medians = medians_.medians();
  std::vector<ResultPoint> points = points_;
  int64_t outliers = 0;
  for (ResultPoint& p : points) {
    p.off = offFlags(p, medians);
    if (p.off) ++outliers;
  }
  const char* unit = watch_ ? "frames" : "pictures";
  const bool allRows = measured() <= kAllRowsLimit;

  std::string html =
      "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
      "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; img-src data:; style-src 'unsafe-inline'\">"
      "<title>" + htmlText(heading) + "</title><style>" + kStyle + "</style></head><body>\n";
  html += "<h1>" + htmlText(heading) + "</h1>\n";
  std::string summary = summary_;
  if (summary.empty()) {
    summary = std::to_string(measured()) + " " + unit + " measured";
    if (failed_) summary += ", " + std::to_string(failed_) + " could not be measured";
    const std::string stats = statsText(stats_, unit);
    if (!stats.empty()) summary += "; " + stats;
  }
  html += "<p id=\"summary\" class=\"summary\">" + htmlText(summary) + "</p>\n";
  html += "<p id=\"outliers\">" + std::to_string(outliers) + " of " + std::to_string(measured()) + " " + unit +
          " lie outside the band around the median (spacer count \xC2\xB1" + std::to_string(kCountTolerance) +
          ", X and Y \xC2\xB1" + std::to_string(kPositionTolerance) + " pixels, \xCE\xB8 \xC2\xB1" +
          shortNumber(kThetaTolerance) + "\xC2\xB0) and are drawn in red.</p>\n";
  if (!allRows) {
    html += "<p id=\"rows-note\" class=\"note\">Past " + std::to_string(kAllRowsLimit) + " " + unit +
            " this report shows the plots of all " + std::to_string(measured()) +
            " and the rows of the outliers only";
    if (failed_) html += " (and of the files that could not be measured)";
    html += ".";
    if (outliers > kMaxOutlierThumbnails)
      html += " Thumbnails are kept for at most " + std::to_string(kMaxOutlierThumbnails) + " outliers.";
    html += "</p>\n";
  }
  html += plotsHtml(points, medians);

  html += "<h2>" + std::string(allRows ? (watch_ ? "Every frame" : "Every picture") : std::string("Outlying ") + unit) +
          "</h2>\n";
  if (!allRows && outliers == 0 && failed_ == 0) html += "<p id=\"no-rows\">None.</p>\n";
  html += "<table id=\"pictures\"><tr><th>marked frame</th><th>name</th><th>results</th><th>outside the band</th></tr>\n";
  // Rows in the order of the run; an outlier that was not kept (it looked
  // ordinary against the median at its time) still gets its row.
  size_t next = 0;
  for (int64_t i = 0;; ++i) {
    while (next < rows_.size() && rows_[next].point < 0 && rows_[next].before == i)
      html += rowHtml(rows_[next++], medians, 0);
    if (i == measured()) break;
    const uint8_t off = points[size_t(i)].off;
    if (next < rows_.size() && rows_[next].point == i) {
      if (allRows || off) html += rowHtml(rows_[next], medians, off);
      ++next;
    } else if (off) {
      Row row;
      row.point = i;
      html += rowHtml(row, medians, off);
    }
  }
  html += "</table>\n</body></html>\n";
  return html;
}

}  // namespace measure
