/*
 * Builds the common opening fields of a log line from the environment, the host and the process.
 * ResultLineStart sets them in a fixed order, which the record keeps, and takes a new id on each
 * call, so one call belongs to one line. The random part of the id is drawn at the first call and
 * then shared by the whole process.
 */
#include "ResultLine.h"

#include <sys/random.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace {

// An unset variable and an empty one look the same to callers.
std::string Setting(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// The card's source as the operator gave it; the scene is only known by its
// seed as well.
void AddSource(JsonRecord& line) {
  const std::string source = Setting("CEPCI32_SOURCE");
  if (!source.empty() && source != "scene") {
    line["source"] = source;
    return;
  }
  line["source"] = "scene";
  const std::string seed = Setting("CEPCI32_SEED");
  char* end = nullptr;
  const unsigned long long value = seed.empty() ? 1 : std::strtoull(seed.c_str(), &end, 10);
  // The seed is a number only if it was read to its end: "12" gives 12, "12x" stays text, and no
  // seed gives 1.
  if (seed.empty() || (end && *end == '\0')) {
    line["seed"] = value;
  } else {
    line["seed"] = seed;
  }
}

std::string RandomProcessPart() {
  unsigned char bits[16];
  size_t got = 0;
  while (got < sizeof bits) {
    const ssize_t n = getrandom(bits + got, sizeof bits - got, 0);
    // A signal may interrupt the call before it delivers anything; the loop then asks again for
    // the rest.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw std::runtime_error(std::string("no random bits for the line ids: ") + std::strerror(errno));
    got += static_cast<size_t>(n);
  }
  char hex[sizeof bits * 2 + 1];
  for (size_t i = 0; i < sizeof bits; ++i) std::snprintf(hex + 2 * i, 3, "%02x", bits[i]);
  return hex;
}

}  // namespace

std::string StationName() {
  const std::string station = Setting("FREEZE_STATION");
  if (!station.empty()) return station;
  // Zero-filled and one byte longer than the call is told, so the name ends in a null even when
  // cut short.
  char host[256] = {};
  if (gethostname(host, sizeof host - 1) != 0) return "";
  return host;
}

std::string NextLineId() {
  // If drawing the bits throws, the static stays uninitialised and the next call tries again.
  static const std::string processPart = RandomProcessPart();
  // Atomic, so threads asking at once get different numbers.
  static std::atomic<uint64_t> lines{0};
  return processPart + "-" + std::to_string(++lines);
}

JsonRecord ResultLineStart(const std::string& command, const std::string& time) {
  JsonRecord line;
  line["time"] = time;
  line["command"] = command;
  line["id"] = NextLineId();
  line["station"] = StationName();
  // Tells apart the stations that share one log.
  line["pid"] = static_cast<int64_t>(getpid());
  AddSource(line);
  return line;
}
