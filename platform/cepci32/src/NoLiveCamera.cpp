// openLiveCamera for the live sources built without the camera library: the
// card loads them for every source but a camera (LiveModule.h), so this
// answers only a caller that asks the wrong module.
#include "LiveCamera.h"

namespace cepci32 {

std::unique_ptr<LiveCamera> openLiveCamera(const std::string&, std::string& why) {
  why = "these live sources are built without cameras";
  return nullptr;
}

}  // namespace cepci32
