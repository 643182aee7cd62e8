// Draws the synthetic scene a row at a time, straight into where its bytes
// go: grey panel with sensor noise, dark spacers, the bright cross, a tinted
// fixture and a coloured strip, moved by the card's framing and through its
// colour step. Nothing is blended: every object has hard edges, so a row is
// the panel with runs of objects over it, and a pixel's bytes are its
// object's at the pixel's noise level, seven values an object, worked out
// once for the colour settings.
#ifndef CEPCI32_SRC_SCENERENDER_H
#define CEPCI32_SRC_SCENERENDER_H

#include <array>
#include <cstdint>
#include <vector>

#include "SceneKernels.h"
#include "SceneLayout.h"
#include "VideoSettings.h"

namespace cepci32 {

class SceneRenderer {
 public:
  explicit SceneRenderer(uint32_t seed);

  // Lays out frame `frame` under the framing and colour of `settings`.
  void startFrame(uint64_t frame, const VideoSettings& settings);

  // Writes row y (from the top) of the frame as the card frames it: 640
  // pixels of blue, green, red.
  void writeRow(int y, uint8_t* row);

 private:
  struct Run {
    int left, count;
    int colours;  // index into colours_
  };
  void layOutRuns(const SceneMotion& motion);
  void addRectangle(int left, int top, int right, int bottom, int colours);
  void addCrossColumns(int left, int right, int y);
  void workOutColours(const VideoSettings& settings);

  uint32_t seed_;
  SceneLayout layout_;
  uint32_t noiseKey_ = 0;
  int shiftX_ = 0, shiftY_ = 0;
  const SceneKernels* kernels_ = nullptr;
  std::vector<std::vector<Run>> runs_;  // each row's objects in drawing order
  std::vector<RunColours> colours_;
  uint8_t blanking_ = 0;
  std::array<int32_t, 4> coloursFor_{{-1, -1, -1, -1}};  // brightness, contrast, hue, saturation
  std::vector<uint8_t> noise_;    // one row's noise indices
  std::vector<uint8_t> shifted_;  // one row before a sideways shift
};

}  // namespace cepci32

#endif
