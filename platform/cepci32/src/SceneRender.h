// Draws the synthetic scene: grey panel with sensor noise, dark spacers, the
// bright cross, a tinted fixture and a coloured strip. Nothing is blended:
// every object has hard edges, so every pixel is either panel or object.
#ifndef CEPCI32_SRC_SCENERENDER_H
#define CEPCI32_SRC_SCENERENDER_H

#include <cstdint>
#include <vector>

#include "SceneLayout.h"
#include "VideoAdjust.h"
#include "cepci32/PictureFile.h"

namespace cepci32 {

// Renders frame `frame` of `layout` (planned for `seed`) at 640 x 480,
// before any of the card's colour or framing settings, and says in `colour`
// where it drew colour (the strip and the fixture; the rest is grey).
// `noise` is working memory kept by the caller.
void renderScene(uint32_t seed, uint64_t frame, const SceneLayout& layout, Picture& out, ColourSpans& colour,
                 std::vector<int8_t>& noise);

}  // namespace cepci32

#endif
