// The scene's per-pixel work, on the widest vectors the processor has: the
// sensor noise of a run of pixels, and painting a run of one object's pixels
// from its seven possible values. Every width gives the same bytes (integer
// arithmetic and table look-ups only). The plain code runs on processors
// without AVX2 and is what the wider code is checked against.
#ifndef CEPCI32_SRC_SCENEKERNELS_H
#define CEPCI32_SRC_SCENEKERNELS_H

#include <cstdint>
#include <vector>

namespace cepci32 {

// An object's pixels through every step of the card: value[c][i] is channel
// c (blue, green, red) of the object's pixel at noise index i (noise + 3,
// 0..6). Entry 7 of each channel is unused.
struct RunColours {
  uint8_t value[3][8];
};

struct SceneKernels {
  // The noise index (pixelNoise + 3, 0..6) of pixels first .. first + count - 1.
  void (*noise)(uint32_t frameKey, uint32_t first, int count, uint8_t* index);
  // `count` pixels of three bytes at `out`, pixel x the colours at index[x].
  void (*paint)(const uint8_t* index, int count, const RunColours& colours, uint8_t* out);
};

// Vector widths in bits; 0 is the plain code.
constexpr int kPlainScene = 0;

// The kernels in use: the widest the processor runs, unless a test chose.
const SceneKernels& sceneKernels();

// The widths this processor runs, plain first.
std::vector<int> sceneVectorWidthsRunHere();

// Makes every later frame use the kernels of `bits` (one of the widths run
// here), so tests and benchmarks can reach each of them; false, and no
// change, for a width this processor cannot run.
bool useSceneVectorWidth(int bits);

}  // namespace cepci32

#endif
