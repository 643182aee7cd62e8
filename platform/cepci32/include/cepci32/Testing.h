// A small seam for tests and benchmarks of the programs that use the card:
// which frame the card delivered last, so a test can render the same frame
// with the scene API, and when it arrived, so a benchmark can time its way
// to the screen.
// The station itself uses only the C functions of CEPCI32.h.
#ifndef CEPCI32_TESTING_H
#define CEPCI32_TESTING_H

#include <chrono>
#include <cstdint>

namespace cepci32 {

// Frame number of the last successful ceGrabImage since ceInit (0 before the
// first one).
uint64_t currentFrameNumber();

// The steady-clock moment at which the card library received the frame the
// last successful ceGrabImage delivered: its arrival from the pipeline for a
// live source, its frame tick for the scene and the card-paced sources (the
// moment of the grab when pacing is off).
std::chrono::steady_clock::time_point lastFrameArrival();

// Seed of the scene in use (CEPCI32_SEED as read at the last ceInit).
uint32_t currentSeed();

}  // namespace cepci32

#endif
