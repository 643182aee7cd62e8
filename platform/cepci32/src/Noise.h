// Deterministic per-pixel sensor noise: the same seed, frame and pixel always
// give the same value, so a test can render exactly what the card delivered.
#ifndef CEPCI32_SRC_NOISE_H
#define CEPCI32_SRC_NOISE_H

#include <cstdint>

namespace cepci32 {

constexpr int kNoiseAmplitude = 3;  // noise lies in -3..+3

inline uint32_t finishHash(uint32_t h) {
  h ^= h >> 16;
  h *= 0x85ebca6bu;
  h ^= h >> 13;
  h *= 0xc2b2ae35u;
  h ^= h >> 16;
  return h;
}

// One key per seed and frame; the per-pixel work is then a single finishHash.
inline uint32_t frameNoiseKey(uint32_t seed, uint64_t frame) {
  uint32_t h = finishHash(seed * 0x9e3779b1u + 0x7f4a7c15u);
  h = finishHash(h ^ static_cast<uint32_t>(frame));
  return finishHash(h ^ static_cast<uint32_t>(frame >> 32) ^ 0x5bd1e995u);
}

inline int pixelNoise(uint32_t frameKey, uint32_t pixelIndex) {
  const uint32_t h = finishHash(pixelIndex * 0x9e3779b1u ^ frameKey);
  return static_cast<int>((h >> 8) % (2 * kNoiseAmplitude + 1)) - kNoiseAmplitude;
}

}  // namespace cepci32

#endif
