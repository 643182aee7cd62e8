// The picture on the S-Video input: colour bars, so that switching the
// input shows at once.
#ifndef CEPCI32_SRC_COLOURBARS_H
#define CEPCI32_SRC_COLOURBARS_H

#include "cepci32/PictureFile.h"

namespace cepci32 {

// Eight vertical bars at 75 % (white, yellow, cyan, green, magenta, red,
// blue, black) over the top two thirds, a grey ramp below.
void renderColourBars(int width, int height, Picture& out);

}  // namespace cepci32

#endif
