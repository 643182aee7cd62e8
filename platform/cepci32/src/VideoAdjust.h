// The card's analogue front end as the synthetic inputs see it: framing
// (where the picture sits) and brightness, contrast, hue and saturation.
// At the neutral values each step leaves the picture exactly as it was.
#ifndef CEPCI32_SRC_VIDEOADJUST_H
#define CEPCI32_SRC_VIDEOADJUST_H

#include <cstdint>
#include <vector>

#include "VideoSettings.h"
#include "cepci32/PictureFile.h"

namespace cepci32 {

// The blanking level shown where framing moved the picture away.
constexpr uint8_t kBlankingLevel = 16;

// Where a picture may hold colour: for each row the columns first..last,
// outside which every pixel is grey (blue = green = red); first > last when
// the whole row is grey. A source that knows where it drew colour says so,
// and the colour step then leaves the grey rest alone when grey stays grey.
struct ColourSpans {
  std::vector<int> first, last;
  void reset(int height);  // every row grey
  void cover(int y, int left, int right);  // columns left..right of row y may hold colour
};

// Moves the picture (horzCentre - 4) columns to the right and
// (vertCentre - 2) rows down. `scratch` is working memory kept by the caller.
// The spans, if given, move with the picture.
void applyFraming(const VideoSettings& settings, Picture& picture, Picture& scratch,
                  ColourSpans* spans = nullptr);

// Brightness adds (b - 50) * 2 to the luma; contrast scales the luma about
// 128 by c / 50; hue turns the colour by (h - 50) * 3.6 degrees; saturation
// scales the colour by s / 50. A grey pixel has no colour, so hue and
// saturation leave it exactly as it is. With `spans`, pixels outside them
// are taken as grey.
void applyColour(const VideoSettings& settings, Picture& picture, const ColourSpans* spans = nullptr);

}  // namespace cepci32

#endif
