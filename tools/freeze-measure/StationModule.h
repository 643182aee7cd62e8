// watch and verify through the tool's module. Only they need the card (its
// GStreamer and Aravis sources) and the results log's hashing (Qt): loading
// those libraries at every start would cost a batch of pictures more than
// measuring them, so they live in a module opened for these two commands.
#ifndef FREEZE_MEASURE_STATIONMODULE_H
#define FREEZE_MEASURE_STATIONMODULE_H

#include <string>
#include <vector>

#include "Verify.h"
#include "Watch.h"

namespace measure {

// The entry points the module exports, under C names so the tool finds them
// with dlsym; their types are the tool's own, built from the same sources.
using WatchEntry = int(const WatchOptions* options);
using VerifyEntry = int(const std::vector<std::string>* logs);
constexpr const char* kWatchEntryName = "freeze_measure_watch";
constexpr const char* kVerifyEntryName = "freeze_measure_verify";

// runWatch and verifyLogs, run in the module. When the module cannot be
// loaded, standard error says why and watch returns 1, verify DoesNotHold.
int runWatchInModule(const WatchOptions& options);
Verified verifyLogsInModule(const std::vector<std::string>& logs);

}  // namespace measure

#endif
