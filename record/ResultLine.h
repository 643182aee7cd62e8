// The fields every results-log line starts with, the station's and
// freeze-measure watch's alike, so a plant can key any line it collects:
//   time     the local time of the click or frame (ClickTime)
//   command  what was measured or done
//   id       unique across stations, processes and restarts (LineId)
//   station  FREEZE_STATION, or the host name when it is unset or empty
//   pid      the writing process
//   source   CEPCI32_SOURCE as given, or "scene" (then also its seed)
#ifndef RECORD_RESULTLINE_H
#define RECORD_RESULTLINE_H

#include <string>

#include "JsonLine.h"

JsonRecord ResultLineStart(const std::string& command, const std::string& time);

// FREEZE_STATION, or the host name.
std::string StationName();

// "<32 hex digits>-<N>": 128 random bits drawn once a process from the
// kernel's generator, then the process's Nth line counted from 1. Two
// processes (a restart included) share the random part with a chance of
// 2^-128 per pair, however the clocks or process numbers repeat.
std::string NextLineId();

#endif
