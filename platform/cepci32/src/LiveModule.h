// The live-sources modules: the live sources' code with GStreamer, which the
// shared card library opens at its first live source; the one for cameras
// (camera-sources) has Aravis in it as well, the other (live-sources) runs
// every other live source without it. The entry of each starts a source as
// openLiveSource does (LiveOpen.h). Modules and library are built and
// installed together; the interface number keeps a library from driving a
// module of another build.
#ifndef CEPCI32_SRC_LIVEMODULE_H
#define CEPCI32_SRC_LIVEMODULE_H

#include <string>

#include "LivePlan.h"
#include "LiveSource.h"

namespace cepci32 {

constexpr int kLiveModuleInterface = 1;
constexpr const char* kLiveModuleEntryName = "cepci32_live_open";

// The started source, owned by the caller, or nullptr with the reason in one
// line in `why`.
using LiveModuleEntry = LiveSource*(int interface, const LivePlan& plan, const OutputShape& shape,
                                    std::string& why);

}  // namespace cepci32

#endif
