// Frames of the simulated card's scene and the pictures the station saves of
// a frame: a 640 x 480 24-bit bitmap file whose rows are the frame buffer's
// bytes as they are (bottom row first), which the card's picture source also
// delivers byte for byte.
#ifndef TESTS_SUPPORT_SCENEPICTURE_H
#define TESTS_SUPPORT_SCENEPICTURE_H

#include <algorithm>
#include <cstdint>
#include <vector>

#include "FramePixels.h"
#include "cepci32/Scene.h"
#include "vcl/BmpFile.h"

namespace test_support {

// The frame buffer's bytes of scene frame `number` of `seed`.
inline std::vector<uint8_t> SceneFrame(uint32_t seed, uint64_t number) {
  std::vector<uint8_t> frame(kFrameBytes);
  cepci32::renderSceneFrame(seed, number, frame.data());
  return frame;
}

// The file the station saves of `frame` (kFrameBytes bytes).
inline std::vector<uint8_t> FramePicture(const std::vector<uint8_t>& frame) {
  std::vector<uint8_t> file = NewBmpFile24(kFrameWidth, kFrameHeight);
  std::copy(frame.begin(), frame.end(), file.begin() + kBmpHeaderSize);
  return file;
}

// The file the station saves of scene frame `number` of `seed`.
inline std::vector<uint8_t> ScenePicture(uint32_t seed, uint64_t number) {
  return FramePicture(SceneFrame(seed, number));
}

}  // namespace test_support

#endif
