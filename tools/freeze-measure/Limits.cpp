/*
 * Turns limit texts into ranges and holds a measurement against them. Both the option and the file
 * go through addLimit, which fills one named Limit; judge then passes each result with its printed
 * text to check, which clears the verdict's pass and adds a reason when the value is out of range.
 * A limit that was never set judges nothing.
 */
#include "Limits.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>

namespace measure {
namespace {

// The angle of a vertical arm, for which the station computes none.
constexpr double kUprightDegrees = 90.0;

// A decimal number, read the same in every locale: an optional '-', digits,
// an optional '.' fraction.
bool decimal(const std::string& text, double& value) {
  // The character test comes first because from_chars would also accept "inf" and "nan". Comparing
  // ptr with end refuses leftovers: "1.2.3" parses as 1.2 and stops at the second point.
  if (text.empty() || text.find_first_not_of("-0123456789.") != std::string::npos) return false;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value, std::chars_format::fixed);
  return ec == std::errc() && ptr == end;
}

Limit* limitNamed(Limits& limits, const std::string& name) {
  if (name == "spacers") return &limits.spacers;
  if (name == "x") return &limits.x;
  if (name == "y") return &limits.y;
  if (name == "theta") return &limits.theta;
  return nullptr;
}

// Adds "NAME VALUE < LOW" or "NAME VALUE > HIGH" when `value` lies outside.
void check(const char* name, const Limit& limit, double value, const std::string& valueText,
           Verdict& verdict) {
  if (!limit.set) return;
  std::string reason;
  // Both ends are inclusive: with 20..24 a count of 24 passes and 25 gives "spacers 25 > 24". At
  // most one of the two tests can hold, since addLimit refuses a low end above the high one.
  if (limit.hasLow && value < limit.low) reason = std::string(name) + " " + valueText + " < " + limit.lowText;
  if (limit.hasHigh && value > limit.high) reason = std::string(name) + " " + valueText + " > " + limit.highText;
  if (reason.empty()) return;
  verdict.pass = false;
  verdict.reasons.push_back(reason);
}

}  // namespace

bool addLimit(const std::string& text, Limits& limits, std::string& why) {
  const std::string usage = "--limit " + text + ": give NAME=LOW..HIGH (spacers, x, y or theta; one end may be left out)";
  const size_t equals = text.find('='), dots = text.find("..");
  if (equals == std::string::npos || dots == std::string::npos || dots < equals) {
    why = usage;
    return false;
  }
  Limit* limit = limitNamed(limits, text.substr(0, equals));
  if (!limit) {
    why = "--limit " + text + ": no result named " + text.substr(0, equals) + " (spacers, x, y or theta)";
    return false;
  }
  // Filled apart and copied over only when every test has passed, so a refused text leaves the
  // earlier limit as it was. The copy replaces both ends: "x=..5" after "x=1..9" leaves no low
  // end.
  Limit l;
  l.set = true;
  l.lowText = text.substr(equals + 1, dots - equals - 1);
  l.highText = text.substr(dots + 2);
  l.hasLow = !l.lowText.empty();
  l.hasHigh = !l.highText.empty();
  if ((!l.hasLow && !l.hasHigh) || (l.hasLow && !decimal(l.lowText, l.low)) ||
      (l.hasHigh && !decimal(l.highText, l.high))) {
    why = usage;
    return false;
  }
  if (l.hasLow && l.hasHigh && l.low > l.high) {
    why = "--limit " + text + ": the low end lies above the high end";
    return false;
  }
  *limit = l;
  return true;
}

bool addLimitsFile(const std::string& path, Limits& limits, std::string& why) {
  std::ifstream in(path);
  if (!in) {
    why = "--limits " + path + ": " + std::strerror(errno);
    return false;
  }
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    if (line.empty() || line[0] == '#') continue;
    // The first bad line ends the reading, but limits from the lines before it stay in `limits`.
    // The number counts skipped lines too.
    if (!addLimit(line, limits, why)) {
      why = path + ":" + std::to_string(number) + ": " + why;
      return false;
    }
  }
  // getline stops alike at the end of the file and on a read error; only bad() tells them apart.
  if (in.bad()) {
    why = "--limits " + path + ": cannot be read";
    return false;
  }
  return true;
}

bool crossFound(const CrossResult& r) { return r.Y1 != 0 && r.Y2 != 0 && r.X1 != 0 && r.X2 != 0; }

Verdict judge(const Limits& limits, const Measurement& m) {
  Verdict verdict;
  // Spacers are judged before the cross, so their reason is kept even when the missing cross
  // returns early below.
  if (m.countedSpacers) check("spacers", limits.spacers, double(m.count), m.countText, verdict);
  if (!m.locatedCross || !(limits.x.set || limits.y.set || limits.theta.set)) return verdict;
  const CrossResult& r = m.cross;
  if (!crossFound(r)) {
    verdict.pass = false;
    verdict.reasons.push_back("cross not found");
    return verdict;
  }
  check("x", limits.x, double(r.X), r.xText, verdict);
  check("y", limits.y, double(r.Y), r.yText, verdict);
  // An upright arm is judged by the constant, not by r.theta: with a high end of 89 it fails as
  // "theta 90 (upright) > 89".
  if (r.upright)
    check("theta", limits.theta, kUprightDegrees, "90 (upright)", verdict);
  else
    check("theta", limits.theta, r.theta, r.thetaText, verdict);
  return verdict;
}

std::string verdictText(const Verdict& verdict) {
  if (verdict.pass) return "pass";
  std::string text = "fail:";
  for (size_t i = 0; i < verdict.reasons.size(); ++i) text += (i ? "; " : " ") + verdict.reasons[i];
  return text;
}

}  // namespace measure
