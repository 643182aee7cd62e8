/*
 * Gathers running figures over a run and turns them into three outputs. ResultStats::add takes one
 * measurement at a time and keeps no list of them, so memory does not grow with the run. statsText
 * and statsJson give the positions of every located cross, while statsLines rounds and takes
 * positions only from crosses that were found. The flags set from the command decide which parts
 * appear, even when nothing was seen for them.
 */
#include "ResultStats.h"

#include <algorithm>
#include <charconv>

#include "Limits.h"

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
  // Null instead of 0 tells a reader that nothing was seen. Each number is wrapped so that both
  // branches of the conditional have one type.
  nlohmann::ordered_json j;
  j["min"] = seen ? nlohmann::ordered_json(min) : nullptr;
  j["mean"] = seen ? nlohmann::ordered_json(mean) : nullptr;
  j["max"] = seen ? nlohmann::ordered_json(max) : nullptr;
  return j;
}

nlohmann::ordered_json rangeJson(const IntStats& s) { return rangeJson(s.n > 0, s.min, s.mean(), s.max); }

}  // namespace

// `n` also tells whether a value was seen before, so it must rise last: a first value of 12 gives
// min 12, not the initial 0.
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
  // X and Y take every located cross, found or not; foundX and foundY below leave out those not
  // found.
  X.add(r.X);
  Y.add(r.Y);
  if (crossFound(r)) {
    foundX.add(r.X);
    foundY.add(r.Y);
  } else {
    ++notFound;
  }
  if (r.upright) {
    ++upright;
  } else {
    ++ok;
    // The first angle sets both extremes, so thetaFrames may rise only after these tests. The
    // strict comparisons keep the text of the earliest picture when two angles are equal.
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

std::string fixedText(double value, int decimals) {
  char text[64];
  const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
  std::string out(text, result.ptr);
  // A small negative value rounds to a zero with a sign, which is dropped here: -0.004 with 2
  // decimals becomes "-0.00" and is returned as "0.00". A text with any other digit keeps its
  // sign.
  return out.find_first_not_of("-0.") == std::string::npos ? out.substr(out[0] == '-') : out;
}

std::vector<std::string> statsLines(const ResultStats& stats, const std::string& unit) {
  std::vector<std::string> lines;
  const auto range = [&](const std::string& what, const IntStats& s) {
    if (s.n == 0) {
      lines.push_back(what + ": none");
      return;
    }
    lines.push_back(what + ": min " + std::to_string(s.min) + ", mean " + fixedText(s.mean(), 1) + ", max " +
                    std::to_string(s.max));
  };
  if (stats.spacers) range("spacer count", stats.count);
  if (!stats.cross) return lines;
  // The found positions are used so that a cross not found cannot shift the minimum or the mean;
  // such pictures get a line of their own at the end.
  range("cross X", stats.foundX);
  range("cross Y", stats.foundY);
  if (stats.thetaFrames == 0) {
    lines.push_back("cross \xCE\xB8: no angle");
  } else {
    lines.push_back("cross \xCE\xB8: min " + fixedText(stats.thetaMin, 2) + "\xC2\xB0, mean " +
                    fixedText(stats.thetaSum / double(stats.thetaFrames), 2) + "\xC2\xB0, max " +
                    fixedText(stats.thetaMax, 2) + "\xC2\xB0 (" + std::to_string(stats.thetaFrames) + " " + unit +
                    " with an angle)");
  }
  lines.push_back("ok " + std::to_string(stats.ok) + ", \xCE\xB8=0 " + std::to_string(stats.upright));
  if (stats.notFound) lines.push_back(unit + " whose cross was not found: " + std::to_string(stats.notFound));
  return lines;
}

// The extremes of the angle are the texts kept by add, while the mean has no such text and is
// formatted by realText.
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
    // Without an angle the 0 only avoids dividing zero by zero; rangeJson then writes null for it.
    // The update below adds min, mean and max after "frames" in the same object.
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
