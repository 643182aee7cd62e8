// The card's analogue front end as the synthetic inputs see it: framing
// (where the picture sits) and brightness, contrast, hue and saturation.
// At the neutral values each step leaves the picture exactly as it was.
#ifndef CEPCI32_SRC_VIDEOADJUST_H
#define CEPCI32_SRC_VIDEOADJUST_H

#include <cstdint>

#include "VideoSettings.h"
#include "cepci32/PictureFile.h"

namespace cepci32 {

// The blanking level shown where framing moved the picture away.
constexpr uint8_t kBlankingLevel = 16;

// The colour step on one pixel: a function of the pixel's value alone, so a
// source whose pixels take few values may work each of them out once.
class ColourStep {
 public:
  explicit ColourStep(const VideoSettings& settings);
  // At the neutral values the step leaves every pixel as it is.
  bool neutral() const { return neutral_; }
  void apply(uint8_t* bgr) const;

 private:
  void map(int b, int g, int r, uint8_t* out) const;

  bool neutral_;
  uint8_t greyOut_[256];
  double offset_, gain_, cosA_, sinA_;
};

// Moves the picture (horzCentre - 4) columns to the right and
// (vertCentre - 2) rows down. `scratch` is working memory kept by the caller.
void applyFraming(const VideoSettings& settings, Picture& picture, Picture& scratch);

// Brightness adds (b - 50) * 2 to the luma; contrast scales the luma about
// 128 by c / 50; hue turns the colour by (h - 50) * 3.6 degrees; saturation
// scales the colour by s / 50. A grey pixel has no colour, so hue and
// saturation leave it exactly as it is.
void applyColour(const VideoSettings& settings, Picture& picture);

}  // namespace cepci32

#endif
