// Opens the source that CEPCI32_SOURCE names, at ceInit: the scene, a
// picture file, a folder of pictures (card-paced frame sources), or a video
// file, a V4L2 device or a GStreamer description (live sources).
#ifndef CEPCI32_SRC_CARDSOURCES_H
#define CEPCI32_SRC_CARDSOURCES_H

#include <string>

#include "CardState.h"

namespace cepci32 {

// Sets exactly one of c.source and c.live, for a card at its power-on
// values. On failure sets neither and says why in one line.
bool openCardSource(CardState& c, std::string& why);

}  // namespace cepci32

#endif
