// Minimum, mean and maximum of each result over many pictures or frames, for
// the summary of `watch` and the head of the report.
#ifndef FREEZE_MEASURE_RESULTSTATS_H
#define FREEZE_MEASURE_RESULTSTATS_H

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Measure.h"

namespace measure {

// A whole-number result seen `n` times.
struct IntStats {
  int64_t n = 0;
  int64_t min = 0, max = 0;
  int64_t sum = 0;  // exact: a shift's frames of 640 fit many times over

  void add(int64_t value);
  double mean() const { return n ? double(sum) / double(n) : 0; }
};

struct ResultStats {
  bool spacers = false;  // the command counted spacers
  bool cross = false;    // the command located the cross
  IntStats count, X, Y;
  // X and Y over the frames whose cross was found, and how many were not:
  // the report's figures, where a cross not found is no position at all.
  IntStats foundX, foundY;
  int64_t notFound = 0;

  // θ over the frames with an angle (not upright); the extremes keep the
  // text the station showed for them.
  int64_t thetaFrames = 0;
  double thetaMin = 0, thetaMax = 0, thetaSum = 0;
  std::string thetaMinText, thetaMaxText;

  int64_t ok = 0;       // "ok"
  int64_t upright = 0;  // "θ=0"

  explicit ResultStats(Command command);
  void add(const Measurement& m);
};

// "spacers min 11 mean 12.25 max 14 cross X min 440 mean 445.5 max 451
// Y min ... θ min 88.36 mean 89.2 max 90.82 (1200 frames) ok 1200 θ=0 300";
// "-" for a result never seen. `unit` names what was counted ("frames").
std::string statsText(const ResultStats& stats, const std::string& unit);

// The report's figures, one a line, rounded to what the measurement
// resolves: counts and pixels to 0.1, θ to 0.01°, and only over the
// pictures that have the result ("cross X: min 464, mean 468.2, max 471").
std::vector<std::string> statsLines(const ResultStats& stats, const std::string& unit);

// `value` with `decimals` digits after a '.', whatever the locale.
std::string fixedText(double value, int decimals);

// The same numbers as one JSON object: {"spacers":{"min":..,"mean":..,"max":..},
// "cross":{"X":{..},"Y":{..},"theta":{"frames":..,"min":..,"mean":..,"max":..},
// "ok":..,"upright":..}}, null where nothing was seen.
nlohmann::ordered_json statsJson(const ResultStats& stats);

// A mean or other derived real as text: up to 15 significant digits, no
// trailing zeros, and the separator of the environment's numeric locale, as
// the station's θ label and every other text the tool writes (the JSON
// numbers never depend on the locale).
std::string realText(double value);

}  // namespace measure

#endif
