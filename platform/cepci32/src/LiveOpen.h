// Starts the live source a plan names, delivering frames of `shape` under
// the power-on video settings. The programs that link the card's static library run the
// live sources' code directly; the shared library loads it, with GStreamer
// (and Aravis for a camera), from a live-sources module at the first live
// source (LiveModule.h), so a card on the scene or on pictures never maps
// them.
#ifndef CEPCI32_SRC_LIVEOPEN_H
#define CEPCI32_SRC_LIVEOPEN_H

#include <memory>
#include <string>

#include "LivePlan.h"
#include "LiveSource.h"

namespace cepci32 {

// The started source, or nullptr with the reason in one line in `why`.
std::unique_ptr<LiveSource> openLiveSource(const LivePlan& plan, const OutputShape& shape, std::string& why);

}  // namespace cepci32

#endif
