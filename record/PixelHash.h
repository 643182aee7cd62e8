// The SHA-256 of a frame's pixel bytes, as lowercase hex: the results log
// ties a result to the exact frame it measured and to the picture saved of
// it, and freeze-measure verify recomputes it from the picture.
#ifndef RECORD_PIXELHASH_H
#define RECORD_PIXELHASH_H

#include <cstddef>
#include <string>

std::string PixelSha256(const void* pixels, size_t size);

#endif
