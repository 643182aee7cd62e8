/*
 * Builds a CardConfig from the CEPCI32_* environment variables. readCardConfig resets the caller's
 * config to its defaults, then takes trace path, source, seed, pacing and faults in that order,
 * stopping at the first value it cannot use. Values are written as they are parsed, so after a
 * false return the config is partly filled. parseFault runs once per item of the fault list, so
 * several faults add up in one config.
 */
#include "CardConfig.h"

#include <cstdlib>

namespace cepci32 {
namespace {

// getenv gives null for an unset variable; turning that into "" lets the callers treat unset and
// empty alike.
std::string variable(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// Decimal digits only (no sign, no spaces), at most `max`.
bool parseUnsigned(const std::string& text, uint64_t max, uint64_t& value) {
  if (text.empty() || text.size() > 20) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + uint64_t(c - '0');
    // Checked after every digit, so value is at most max before the next multiplication; with the
    // limits passed here (up to 4294967295) the 64-bit sum cannot overflow.
    if (value > max) return false;
  }
  return true;
}

// The limit is one higher for negative numbers: "-2147483648" passes, "2147483648" does not. A
// lone "-" leaves an empty text, which parseUnsigned refuses.
bool parseSigned32(const std::string& text, int32_t& value) {
  const bool negative = !text.empty() && text[0] == '-';
  uint64_t magnitude;
  if (!parseUnsigned(negative ? text.substr(1) : text, negative ? 2147483648ull : 2147483647ull,
                     magnitude))
    return false;
  // Negated in 64 bits, because 2147483648 does not fit an int32_t until it carries its sign.
  value = static_cast<int32_t>(negative ? -int64_t(magnitude) : int64_t(magnitude));
  return true;
}

bool parseFault(const std::string& item, CardConfig& config) {
  uint64_t n;
  if (item == "init") {
    config.failInit = true;
  } else if (item == "grab") {
    config.failEveryGrab = true;
  } else if (item.rfind("grab=", 0) == 0) {
    // N of 0 is refused because 0 in failEveryNthGrab means no such fault.
    if (!parseUnsigned(item.substr(5), UINT32_MAX, n) || n == 0) return false;
    config.failEveryNthGrab = static_cast<uint32_t>(n);
  } else if (item.rfind("size=", 0) == 0) {
    const std::string size = item.substr(5);
    // Split at the first x: "640x480" gives 640 and 480, while "1x2x3" fails because "2x3" is not
    // all digits.
    const size_t x = size.find('x');
    uint64_t w, h;
    if (x == std::string::npos || !parseUnsigned(size.substr(0, x), 65535, w) ||
        !parseUnsigned(size.substr(x + 1), 65535, h))
      return false;
    config.refusedSizes.emplace_back(uint32_t(w), uint32_t(h));
  } else if (item.rfind("format=", 0) == 0) {
    const std::string formatText = item.substr(7);
    const size_t at = formatText.find('@');
    int32_t code;
    uint64_t from = 1;
    // Without an '@', at is npos and substr takes the whole text: "format=4" stores {4, 1},
    // "format=4@3" stores {4, 3}.
    if (!parseSigned32(formatText.substr(0, at), code)) return false;
    if (at != std::string::npos && (!parseUnsigned(formatText.substr(at + 1), UINT32_MAX, from) || from == 0))
      return false;
    config.refusedFormats.push_back({code, static_cast<uint32_t>(from)});
  } else {
    return false;
  }
  return true;
}

}  // namespace

bool readCardConfig(CardConfig& config, std::string& why) {
  config = CardConfig();
  config.tracePath = variable("CEPCI32_TRACE");

  const std::string source = variable("CEPCI32_SOURCE");
  // The size checks demand text after the prefix; only genicam: may stand alone, as an empty
  // camera name has a meaning.
  if (source.empty() || source == "scene") {
    config.source = SourceKind::Scene;
  } else if (source.rfind("file:", 0) == 0 && source.size() > 5) {
    config.source = SourceKind::File;
    config.filePath = source.substr(5);
  } else if (source.rfind("device:", 0) == 0 && source.size() > 7) {
    config.source = SourceKind::Device;
    config.devicePath = source.substr(7);
  } else if (source.rfind("gst:", 0) == 0 && source.size() > 4) {
    config.source = SourceKind::Pipeline;
    config.description = source.substr(4);
  } else if (source.rfind("genicam:", 0) == 0) {
    config.source = SourceKind::Camera;
    config.cameraName = source.substr(8);
  } else {
    why = "CEPCI32_SOURCE \"" + source +
          "\" is none of scene, file:PATH, device:PATH, gst:DESCRIPTION, genicam:NAME";
    return false;
  }

  const std::string seed = variable("CEPCI32_SEED");
  uint64_t seedValue = 1;
  if (!seed.empty() && !parseUnsigned(seed, UINT32_MAX, seedValue)) {
    why = "CEPCI32_SEED \"" + seed + "\" is not a whole number from 0 to 4294967295";
    return false;
  }
  config.seed = static_cast<uint32_t>(seedValue);

  const std::string pacing = variable("CEPCI32_PACING");
  if (pacing.empty() || pacing == "on") {
    config.pacing = true;
  } else if (pacing == "off") {
    config.pacing = false;
  } else {
    why = "CEPCI32_PACING \"" + pacing + "\" is neither on nor off";
    return false;
  }

  const std::string faults = variable("CEPCI32_FAIL");
  size_t start = 0;
  // An item runs to the next comma or the end. For "init,grab=3" start goes 0, 5, 12, and 12 is
  // past the size of 11, which ends the loop. Empty items, as from a trailing comma, are skipped.
  while (start <= faults.size() && !faults.empty()) {
    size_t end = faults.find(',', start);
    if (end == std::string::npos) end = faults.size();
    const std::string item = faults.substr(start, end - start);
    if (!item.empty() && !parseFault(item, config)) {
      why = "CEPCI32_FAIL: unknown or malformed fault \"" + item +
            "\" (known: init, grab, grab=N, size=WxH, format=N, format=N@K)";
      return false;
    }
    start = end + 1;
  }
  return true;
}

}  // namespace cepci32
