// Draws the synthetic scene: grey panel with sensor noise, dark spacers, the
// bright cross, a tinted fixture and a coloured strip. Nothing is blended:
// every object has hard edges, so every pixel is either panel or object.
#ifndef CEPCI32_SRC_SCENERENDER_H
#define CEPCI32_SRC_SCENERENDER_H

#include <cstdint>

#include "SceneLayout.h"
#include "cepci32/PictureFile.h"

namespace cepci32 {

// Renders frame `frame` of `layout` (planned for `seed`) at 640 x 480,
// before any of the card's colour or framing settings.
void renderScene(uint32_t seed, uint64_t frame, const SceneLayout& layout, Picture& out);

}  // namespace cepci32

#endif
