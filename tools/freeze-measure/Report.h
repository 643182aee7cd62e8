// The --report page: one self-contained HTML file (inline PNG thumbnails and
// SVG plots, no script, nothing fetched) of a batch of pictures or a watch.
#ifndef FREEZE_MEASURE_REPORT_H
#define FREEZE_MEASURE_REPORT_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Limits.h"
#include "Measure.h"
#include "Outliers.h"
#include "ResultStats.h"
#include "Thumbnail.h"

namespace measure {

// Up to this many pictures every one has its row and thumbnail; past it the
// page shows the plots of all and the rows of the outliers only.
constexpr int64_t kAllRowsLimit = 300;
// Outliers' thumbnails kept at most, so a long watch stays a page a browser
// opens; further outliers still show in the plots and as rows without one.
constexpr int64_t kMaxOutlierThumbnails = 1000;

class Report {
 public:
  // `watch`: frames of the card along time; else pictures in the given order.
  // With `limits`, the bands are the limits and each row shows its verdict;
  // without, the bands are the data's own spread (Outliers.h).
  Report(Command command, bool watch, Limits limits = Limits());

  // Whether the next measured picture, with these results, gets a thumbnail,
  // so a caller need not make one that would be dropped.
  bool keepsNext(const Measurement& m) const;

  // A measured picture (a frame, for watch): its name ("frame N" for watch),
  // its results, the text the tool printed after the name, and its marked
  // frame's thumbnail (may be empty when keepsNext said no).
  void addMeasured(const std::string& name, const Measurement& m, double at, const std::string& results,
                   const Thumbnail& thumbnail);

  // A file that could not be measured, and why.
  void addFailed(const std::string& name, const std::string& why);

  // What became of the run, one figure a line, above the statistics
  // (watch: frames, failed grabs, missed frames, time away). Files: the
  // measured and failed files when not set.
  void setRunFacts(std::vector<std::string> facts) { facts_ = std::move(facts); }

  // The page. `heading` is the run's command line in words.
  std::string html(const std::string& heading) const;

  int64_t measured() const { return int64_t(points_.size()); }

 private:
  struct Row {
    int64_t point = -1;   // index into points_, -1 for a failed file
    int64_t before = 0;   // pictures measured before it: its place in the order
    std::string name, results, why, png;
  };

  std::string rowHtml(const Row& row, const Bands& bands, uint8_t off) const;
  std::string plotsHtml(const std::vector<ResultPoint>& points, const Bands& bands) const;
  std::string summaryHtml() const;
  std::string bandsText(const Bands& bands) const;
  std::string pictureName(const Row& row) const;
  bool judged() const { return limits_.any(); }

  bool watch_;
  Limits limits_;
  ResultStats stats_;
  ResultSpread spread_;
  std::vector<ResultPoint> points_;
  std::map<int64_t, Verdict> failedVerdicts_;  // with limits: by point, the pictures that failed
  std::vector<Row> rows_;           // kept rows, in order
  std::vector<std::string> names_;  // every measured file's name (files only)
  int64_t failed_ = 0;
  int64_t keptOutliers_ = 0;
  int64_t passed_ = 0;
  std::vector<std::string> facts_;
};

}  // namespace measure

#endif
