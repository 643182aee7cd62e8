#include "ResultStats.h"

#include <algorithm>

#include "vcl/SysUtils.h"

namespace measure {
namespace {

std::string rangeText(const IntStats& s) {
  if (s.n == 0) return "min - mean - max -";
  return "min " + std::to_string(s.min) + " mean " + realText(s.mean()) + " max " + std::to_string(s.max);
}

// {"min":..,"mean":..,"max":..}, all null when nothing was seen.
template <class Value>
nlohmann::ordered_json rangeJson(bool seen, Value min, double mean, Value max) {
  nlohmann::ordered_json j;
  j["min"] = seen ? nlohmann::ordered_json(min) : nullptr;
  j["mean"] = seen ? nlohmann::ordered_json(mean) : nullptr;
  j["max"] = seen ? nlohmann::ordered_json(max) : nullptr;
  return j;
}

nlohmann::ordered_json rangeJson(const IntStats& s) { return rangeJson(s.n > 0, s.min, s.mean(), s.max); }

}  // namespace

void IntStats::add(int64_t value) {
  min = n ? std::min(min, value) : value;
  max = n ? std::max(max, value) : value;
  sum += value;
  ++n;
}

ResultStats::ResultStats(Command command)
    : spacers(command == Command::Spacers || command == Command::All),
      cross(command == Command::Cross || command == Command::All) {}

void ResultStats::add(const Measurement& m) {
  if (m.countedSpacers) count.add(m.count);
  if (!m.locatedCross) return;
  const CrossResult& r = m.cross;
  X.add(r.X);
  Y.add(r.Y);
  if (r.upright) {
    ++upright;
  } else {
    ++ok;
    if (thetaFrames == 0 || r.theta < thetaMin) {
      thetaMin = r.theta;
      thetaMinText = r.thetaText;
    }
    if (thetaFrames == 0 || r.theta > thetaMax) {
      thetaMax = r.theta;
      thetaMaxText = r.thetaText;
    }
    thetaSum += r.theta;
    ++thetaFrames;
  }
}

std::string realText(double value) { return FloatToStr(value); }

std::string statsText(const ResultStats& stats, const std::string& unit) {
  std::string text;
  if (stats.spacers) text += "spacers " + rangeText(stats.count);
  if (stats.cross) {
    if (!text.empty()) text += ' ';
    text += "cross X " + rangeText(stats.X) + " Y " + rangeText(stats.Y) + " \xCE\xB8 ";  // θ
    if (stats.thetaFrames == 0)
      text += "min - mean - max -";
    else
      text += "min " + stats.thetaMinText + " mean " + realText(stats.thetaSum / double(stats.thetaFrames)) +
              " max " + stats.thetaMaxText;
    text += " (" + std::to_string(stats.thetaFrames) + " " + unit + ") ok " + std::to_string(stats.ok) +
            " \xCE\xB8=0 " + std::to_string(stats.upright);
  }
  return text;
}

nlohmann::ordered_json statsJson(const ResultStats& stats) {
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  if (stats.spacers) j["spacers"] = rangeJson(stats.count);
  if (stats.cross) {
    nlohmann::ordered_json c;
    c["X"] = rangeJson(stats.X);
    c["Y"] = rangeJson(stats.Y);
    nlohmann::ordered_json theta;
    theta["frames"] = stats.thetaFrames;
    const double mean = stats.thetaFrames ? stats.thetaSum / double(stats.thetaFrames) : 0;
    theta.update(rangeJson(stats.thetaFrames > 0, stats.thetaMin, mean, stats.thetaMax));
    c["theta"] = theta;
    c["ok"] = stats.ok;
    c["upright"] = stats.upright;
    j["cross"] = c;
  }
  return j;
}

}  // namespace measure
