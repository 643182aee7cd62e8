#include "ClickTime.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

ClickTime ClickTimeNow() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  const int ms = static_cast<int>(now.tv_nsec / 1000000);
  // The offset from the broken-down time itself, so it is the one in force
  // at that instant (summer time included), never "Z" for local time.
  const long offsetMinutes = local.tm_gmtoff / 60;
  const long absMinutes = std::labs(offsetMinutes);
  const int year = local.tm_year + 1900, month = local.tm_mon + 1;
  char iso[80], stamp[64];
  std::snprintf(iso, sizeof iso, "%04d-%02d-%02dT%02d:%02d:%02d.%03d%c%02ld:%02ld", year, month, local.tm_mday,
                local.tm_hour, local.tm_min, local.tm_sec, ms, offsetMinutes < 0 ? '-' : '+', absMinutes / 60,
                absMinutes % 60);
  std::snprintf(stamp, sizeof stamp, "%04d%02d%02d-%02d%02d%02d-%03d", year, month, local.tm_mday, local.tm_hour,
                local.tm_min, local.tm_sec, ms);
  return {iso, stamp};
}
