/*
 * Collects a run's results one picture at a time and renders them at the end as a single HTML
 * page. addMeasured and addFailed append in run order: the numbers go to points_, the spread and
 * the statistics, while rows_ holds the thumbnails and texts that are kept. html leaves the report
 * unchanged: it computes the bands over the whole run, flags a copy of the points and merges rows_
 * with them into the table. A picture's index in points_ ties together its row, name and failed
 * verdict. With limits set, the verdicts decide which pictures stand out; without them the data's
 * own spread does.
 */
#include "Report.h"

#include <nettle/base64.h>

#include <cmath>
#include <limits>
#include <map>

#include "SvgPlot.h"

namespace measure {
namespace {

// Plain colours and sizes; the page must read the same offline and printed.
const char kStyle[] =
    "body{font-family:sans-serif;margin:16px;color:#222;background:#fff}"
    "h1{font-size:20px}h2{font-size:16px;margin:18px 0 4px}"
    ".summary{font-family:monospace;list-style:none;padding:0;margin:6px 0}"
    ".note{background:#fff4d6;padding:6px 10px;border-left:4px solid #e0a000}"
    "svg.plot{display:block;margin:4px 0;background:#fafafa;border:1px solid #ddd}"
    "svg text{font:11px sans-serif;fill:#333}svg text.title{font-weight:bold}"
    ".axis,.tick{stroke:#888;fill:none}.band{fill:#dfe9f5}.median{stroke:#4a78b0;stroke-dasharray:4 3;fill:none}"
    ".line,.range{stroke:#333;fill:none;stroke-width:1}.off{fill:#d00000}"
    ".bar{fill:#4a78b0}.bar.off{fill:#d00000}"
    "table{border-collapse:collapse;margin-top:8px}td,th{border-bottom:1px solid #ddd;padding:4px 8px;"
    "text-align:left;vertical-align:top}"
    "td.results{font-family:monospace}tr.outlier,tr.verdict-fail{background:#ffe5e5}"
    "tr.verdict-pass{background:#e8f6e8}tr.failed{background:#eee}"
    "td.why{color:#b00000}img{image-rendering:pixelated;display:block}";

// NaN marks a missing value, since 0 could be mistaken for a real position or angle.
const double kNoValue = std::numeric_limits<double>::quiet_NaN();

// Nettle's raw encoder writes no terminating zero and the macro gives the exact length with
// padding, so the string needs no trimming: 4 bytes give 8 characters.
std::string base64(const std::string& bytes) {
  std::string encoded(BASE64_ENCODE_RAW_LENGTH(bytes.size()), '\0');
  base64_encode_raw(encoded.data(), bytes.size(), reinterpret_cast<const uint8_t*>(bytes.data()));
  return encoded;
}

// The values are positional: both flags come first, then the two ends they belong to.
PlotBand plotBand(const Band& band) { return {band.hasLow, band.hasHigh, band.low, band.high}; }

// One clause for each flag set in `off`, joined by "; ", with the value, the median and the band
// it fell outside. A cross that was not found has no value to compare, so it bypasses `add`.
std::string whyOff(const ResultPoint& p, const Bands& b, uint8_t off) {
  std::string why;
  const auto add = [&](const std::string& what, double median, const Band& band) {
    why += (why.empty() ? "" : "; ") + what + " (median " + shortNumber(median) + ", band " + bandText(band) + ")";
  };
  if (off & kOffCount) add("count " + std::to_string(p.count), b.countMedian, b.count);
  if (off & kOffNotFound) why += std::string(why.empty() ? "" : "; ") + "cross not found";
  if (off & kOffX) add("X " + std::to_string(p.X), b.XMedian, b.X);
  if (off & kOffY) add("Y " + std::to_string(p.Y), b.YMedian, b.Y);
  if (off & kOffTheta) add("\xCE\xB8 " + shortNumber(p.theta), b.thetaMedian, b.theta);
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

// Escapes its argument, so callers pass plain text and not markup.
std::string li(const std::string& text) { return "<li>" + htmlText(text) + "</li>"; }

}  // namespace

Report::Report(Command command, bool watch, Limits limits)
    : watch_(watch), limits_(std::move(limits)), stats_(command) {}

// Answers for the picture about to be added, so it has to be asked before addMeasured appends it:
// measured() is then that picture's index. Indexes 0 to 299 are all kept. Past those the cap comes
// first, then the verdict or, without limits, the bands of the pictures seen so far. html judges
// again with the final bands, so the two can differ.
bool Report::keepsNext(const Measurement& m) const {
  if (measured() < kAllRowsLimit) return true;
  if (keptOutliers_ >= kMaxOutlierThumbnails) return false;
  if (judged()) return !judge(limits_, m).pass;
  // The time is not known here, so the point is made with 0 in its place.
  return offFlags(resultPoint(m, 0), spread_.bands(limits_)) != 0;
}

void Report::addMeasured(const std::string& name, const Measurement& m, double at, const std::string& results,
                         const Thumbnail& thumbnail) {
  const ResultPoint point = resultPoint(m, at);
  // This test comes before points_ and spread_ grow, so that it repeats the answer the caller got
  // from keepsNext and the picture is not weighed against bands that already include it.
  if (keepsNext(m)) {
    // The first 300 rows do not count towards the cap, so rows_ can hold up to 1300 measured
    // pictures.
    if (measured() >= kAllRowsLimit) ++keptOutliers_;
    Row row;
    // measured() does not count this picture yet, which makes it the index the point gets below.
    row.point = measured();
    row.before = measured();
    row.name = name;
    row.results = results;
    row.png = thumbnailPng(thumbnail);
    rows_.push_back(std::move(row));
  }
  // Failures are stored under that same coming index; a measured point without an entry has
  // passed.
  if (judged()) {
    Verdict verdict = judge(limits_, m);
    if (verdict.pass)
      ++passed_;
    else
      failedVerdicts_[measured()] = std::move(verdict);
  }
  // names_ grows in step with points_, so one index serves both. Watch frames are named from their
  // number instead, which saves a string for each.
  if (!watch_) names_.push_back(name);
  points_.push_back(point);
  spread_.add(point);
  stats_.add(m);
}

// Leaves `point` at -1, which marks the row as failed, and takes no place in points_. A file that
// fails after two measured pictures gets before = 2 and is shown between the second and the third.
// These rows are not capped.
void Report::addFailed(const std::string& name, const std::string& why) {
  ++failed_;
  Row row;
  row.before = measured();
  row.name = name;
  row.why = why;
  rows_.push_back(std::move(row));
}

// A row that html makes for a picture not kept has no name of its own, so the name is found from
// its index. Frames are shown counting from 1: point 16 is "frame 17".
std::string Report::pictureName(const Row& row) const {
  if (!row.name.empty() || row.point < 0) return row.name;
  return watch_ ? "frame " + std::to_string(row.point + 1) : names_[size_t(row.point)];
}

// Builds the four cells in the order of the table header. The verdict lookup is skipped for a
// failed file, whose -1 is no index. With limits the row's class and last cell come from the
// verdict and `off` is not used; without them both come from `off`. Names, results and reasons
// pass through htmlText, because a file name may hold markup characters.
std::string Report::rowHtml(const Row& row, const Bands& bands, uint8_t off) const {
  const bool failed = row.point < 0;
  const auto verdict = failed ? failedVerdicts_.end() : failedVerdicts_.find(row.point);
  std::string html = "<tr class=\"picture";
  if (failed)
    html += " failed";
  else if (judged())
    html += verdict == failedVerdicts_.end() ? " verdict-pass" : " verdict-fail";
  else if (off)
    html += " outlier";
  html += "\"><td>";
  // Only a measured picture gets the note about its thumbnail; a failed file's first cell stays
  // empty.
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
    html += "</td><td class=\"why\">";
    if (judged())
      html += htmlText(verdict == failedVerdicts_.end() ? "pass" : verdictText(verdict->second));
    else
      html += htmlText(whyOff(p, bands, off));
  }
  return html + "</td></tr>\n";
}

// A band open at both ends says nothing and is left out, so the text is empty when no band has an
// end.
std::string Report::bandsText(const Bands& b) const {
  std::string text;
  const auto add = [&](const char* what, const Band& band, const char* unit) {
    if (!band.hasLow && !band.hasHigh) return;
    text += (text.empty() ? "" : ", ") + std::string(what) + " " + bandText(band) + unit;
  };
  if (stats_.spacers) add("spacer count", b.count, "");
  if (stats_.cross) {
    add("X", b.X, "");
    add("Y", b.Y, "");
    add("\xCE\xB8", b.theta, "\xC2\xB0");
  }
  return text;
}

// Expects points whose `off` flags html has just set against these same bands, so that the marked
// points agree with the shaded band.
std::string Report::plotsHtml(const std::vector<ResultPoint>& points, const Bands& b) const {
  const std::string axis = watch_ ? "seconds since the start" : "picture, in the order given";
  const std::string source = b.fromLimits ? "band: the limits" : "band: the data's spread";
  // Adds the median, if there is one, and the band, if it has an end, in brackets after the title.
  // With neither, the title stands alone without empty brackets.
  const auto titled = [&](const std::string& what, bool has, const Band& band, const std::string& median,
                           const char* unit) {
    std::string notes = has ? "median " + median + unit : "";
    if (band.hasLow || band.hasHigh) notes += (notes.empty() ? "" : "; ") + source + " " + bandText(band) + unit;
    return notes.empty() ? what : what + " (" + notes + ")";
  };
  std::string html = "<section id=\"plots\">\n";
  if (stats_.spacers) {
    std::map<int64_t, int64_t> counts;
    for (const ResultPoint& p : points) ++counts[p.count];
    html += histogramSvg("plot-count",
                         titled("Spacer count: how many " + std::string(watch_ ? "frames" : "pictures") + " gave each count",
                                b.hasCount, b.count, shortNumber(b.countMedian), ""),
                         counts, plotBand(b.count)) + "\n";
  }
  if (stats_.cross) {
    std::vector<SeriesPoint> x, y, theta;
    for (const ResultPoint& p : points) {
      // A picture without the result is a gap in its line.
      x.push_back({p.at, p.found ? double(p.X) : kNoValue, (p.off & kOffX) != 0});
      y.push_back({p.at, p.found ? double(p.Y) : kNoValue, (p.off & kOffY) != 0});
      theta.push_back({p.at, p.hasTheta ? p.theta : kNoValue, (p.off & kOffTheta) != 0});
    }
    const double noMedian = kNoValue;
    html += seriesSvg("plot-x", titled("Cross X", b.hasCross, b.X, shortNumber(b.XMedian), ""), axis, x, plotBand(b.X),
                      b.hasCross ? b.XMedian : noMedian, kPositionStep, !watch_) + "\n";
    html += seriesSvg("plot-y", titled("Cross Y", b.hasCross, b.Y, shortNumber(b.YMedian), ""), axis, y, plotBand(b.Y),
                      b.hasCross ? b.YMedian : noMedian, kPositionStep, !watch_) + "\n";
    html += seriesSvg("plot-theta",
                      titled("Cross \xCE\xB8 over the " + std::string(watch_ ? "frames" : "pictures") + " with an angle",
                             b.hasTheta, b.theta, shortNumber(b.thetaMedian), "\xC2\xB0"),
                      axis, theta, plotBand(b.theta), b.hasTheta ? b.thetaMedian : noMedian, kThetaStep, !watch_) + "\n";
  }
  return html + "</section>\n";
}

// Facts set by the caller replace the measured and failed lines; they are not added to them. The
// statistics follow, then the verdict counts. Each measured picture either passes or fails, so the
// failures are the difference.
std::string Report::summaryHtml() const {
  const char* unit = watch_ ? "frames" : "pictures";
  std::vector<std::string> lines = facts_;
  if (lines.empty()) {
    lines.push_back(std::to_string(measured()) + " " + unit + " measured");
    if (failed_) lines.push_back(std::to_string(failed_) + " could not be measured");
  }
  for (const std::string& line : statsLines(stats_, unit)) lines.push_back(line);
  if (judged()) {
    lines.push_back("pass " + std::to_string(passed_));
    lines.push_back("fail " + std::to_string(measured() - passed_));
  }
  std::string html = "<ul id=\"summary\" class=\"summary\">";
  for (const std::string& line : lines) html += li(line);
  return html + "</ul>\n";
}

std::string Report::html(const std::string& heading) const {
  const Bands bands = spread_.bands(limits_);
  std::vector<ResultPoint> points = points_;
  int64_t outliers = 0;
  // The flags go on a copy because the final bands are known only now. A picture that looked
  // ordinary when it was added may be an outlier here, and the reverse.
  for (ResultPoint& p : points) {
    p.off = offFlags(p, bands);
    if (!judged() && p.off) ++outliers;
  }
  if (judged()) outliers = int64_t(failedVerdicts_.size());
  const char* unit = watch_ ? "frames" : "pictures";
  // Agrees with the "<" in keepsNext: the 300th picture is asked about when 299 are measured, so a
  // run of exactly 300 has every row. From 301 on, ordinary rows among the first 300 are held but
  // not shown.
  const bool allRows = measured() <= kAllRowsLimit;

  // The policy lets the browser load only data: images and inline styles, which is what the page
  // uses. A script or a fetched file added later would be blocked until the policy is changed too.
  std::string html =
      "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
      "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; img-src data:; style-src 'unsafe-inline'\">"
      "<title>" + htmlText(heading) + "</title><style>" + kStyle + "</style></head><body>\n";
  html += "<h1>" + htmlText(heading) + "</h1>\n";
  html += summaryHtml();
  const std::string bandList = bandsText(bands);
  if (judged()) {
    html += "<p id=\"outliers\" data-band=\"limits\">" + std::to_string(outliers) + " of " +
            std::to_string(measured()) + " " + unit + " fail the limits (" + htmlText(bandList) +
            "); their rows are red, the others green, and the plots shade the limits.</p>\n";
  } else {
    html += "<p id=\"outliers\" data-band=\"spread\">" + std::to_string(outliers) + " of " +
            std::to_string(measured()) + " " + unit +
            " lie outside the band of the data's own spread and are drawn in red. No limits were given, so each "
            "band is the median \xC2\xB1 " + shortNumber(kSpreadBand) + " robust standard deviations (" +
            shortNumber(kMadToSigma) + " \xC3\x97 the median absolute deviation), at least \xC2\xB1 one step of "
            "the measurement" + (bandList.empty() ? std::string() : ": " + htmlText(bandList)) +
            ". The band says what is usual for this run, not what the line allows.</p>\n";
  }
  if (!allRows) {
    html += "<p id=\"rows-note\" class=\"note\">Past " + std::to_string(kAllRowsLimit) + " " + unit +
            " this report shows the plots of all " + std::to_string(measured()) + " and the rows of the " +
            (judged() ? "failed " + std::string(unit) : std::string("outliers")) + " only";
    if (failed_) html += " (and of the files that could not be measured)";
    html += ".";
    if (outliers > kMaxOutlierThumbnails)
      html += " Thumbnails are kept for at most " + std::to_string(kMaxOutlierThumbnails) + " of them.";
    html += "</p>\n";
  }
  html += plotsHtml(points, bands);

  html += "<h2>" +
          std::string(allRows ? (watch_ ? "Every frame" : "Every picture")
                              : judged() ? std::string("Failed ") + unit : std::string("Outlying ") + unit) +
          "</h2>\n";
  if (!allRows && outliers == 0 && failed_ == 0) html += "<p id=\"no-rows\">None.</p>\n";
  html += "<table id=\"pictures\"><tr><th>marked frame</th><th>name</th><th>results</th><th>" +
          std::string(judged() ? "verdict" : "outside the band") + "</th></tr>\n";
  // Rows in the order of the run; an outlier that was not kept (it looked
  // ordinary against the bands at its time) still gets its row.
  size_t next = 0;
  // Runs one step past the last index, so that files that failed after the last picture still get
  // their rows: with 5 pictures measured those have before = 5. At each step the failed files come
  // ahead of picture i, as they do in rows_.
  for (int64_t i = 0;; ++i) {
    while (next < rows_.size() && rows_[next].point < 0 && rows_[next].before == i)
      html += rowHtml(rows_[next++], bands, 0);
    if (i == measured()) break;
    const uint8_t off = points[size_t(i)].off;
    const bool shown = judged() ? failedVerdicts_.count(i) > 0 : off != 0;
    if (next < rows_.size() && rows_[next].point == i) {
      if (allRows || shown) html += rowHtml(rows_[next], bands, off);
      // Moves on even when the row is not shown. Otherwise the merge would stay on this row, and
      // later failed files would lose their rows and later outliers their thumbnails.
      ++next;
    } else if (shown) {
      // With only the index set, rowHtml takes the name and the results from the stored data.
      Row row;
      row.point = i;
      html += rowHtml(row, bands, off);
    }
  }
  html += "</table>\n</body></html>\n";
  return html;
}

}  // namespace measure
