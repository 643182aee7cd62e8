// Rows of 32-bit pixels (blue, green, red, padding) packed into 24-bit ones
// (blue, green, red): a live source's frames come as the former, the card
// delivers the latter. Several pixels a step where the processor has the
// vectors for it; every way gives the same bytes.
#ifndef CEPCI32_SRC_BGRXROWS_H
#define CEPCI32_SRC_BGRXROWS_H

#include <cstdint>

namespace cepci32 {

enum class BgrxPacking { Plain, Ssse3, Avx2 };

// Whether this processor runs `way`.
bool canPack(BgrxPacking way);

// The widest way this processor runs; what the grab uses.
BgrxPacking fastestBgrxPacking();

// Reads exactly `pixels` × 4 bytes from `in` and writes exactly `pixels` × 3
// to `out`, the given way, which the processor must run.
void packBgrxRow(BgrxPacking way, const uint8_t* in, int pixels, uint8_t* out);

}  // namespace cepci32

#endif
