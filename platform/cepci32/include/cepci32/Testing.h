// A small seam for tests of the programs that use the card: which frame the
// card delivered last, so a test can render the same frame with the scene API.
// The station itself uses only the C functions of CEPCI32.h.
#ifndef CEPCI32_TESTING_H
#define CEPCI32_TESTING_H

#include <cstdint>

namespace cepci32 {

// Frame number of the last successful ceGrabImage since ceInit (0 before the
// first one).
uint64_t currentFrameNumber();

// Seed of the scene in use (CEPCI32_SEED as read at the last ceInit).
uint32_t currentSeed();

}  // namespace cepci32

#endif
