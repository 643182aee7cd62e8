// The local time of one click, read once, in the two spellings the results
// log and the picture history give it, so a log line and the picture it
// names carry the same instant.
#ifndef RECORD_CLICKTIME_H
#define RECORD_CLICKTIME_H

#include <string>

struct ClickTime {
  std::string iso;    // ISO 8601 with milliseconds and offset: 2026-12-22T08:05:09.042+01:00
  std::string stamp;  // for file names: 20261222-080509-042
};

ClickTime ClickTimeNow();

#endif
