// The live-sources module's entry (LiveModule.h).
#include <type_traits>

#include "LiveModule.h"
#include "LiveOpen.h"

extern "C" __attribute__((visibility("default"))) cepci32::LiveSource* cepci32_live_open(
    int interface, const cepci32::LivePlan& plan, const cepci32::OutputShape& shape, std::string& why) {
  if (interface != cepci32::kLiveModuleInterface) {
    why = "the live-sources module belongs to another build of the card library";
    return nullptr;
  }
  return cepci32::openLiveSource(plan, shape, why).release();
}

// The type the library calls the entry through is the entry's own.
static_assert(std::is_same_v<decltype(cepci32_live_open), cepci32::LiveModuleEntry>);
