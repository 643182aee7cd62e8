// Counting of spacers: small particles that show darker than the background
// around them, in a fixed rectangle of a frozen 640 x 480, 24-bit frame.
//
// The count works in place: dark pixels are first painted white block by
// block, then every white spot met by the scan is counted and wiped out by
// overwriting its pixels, so the marks stay visible in the frozen picture and
// in a picture saved from it.
#ifndef INSPECT_SPACERCOUNT_H
#define INSPECT_SPACERCOUNT_H

#include <cstddef>
#include <cstdint>

#include "FramePixels.h"
#include "cepci32/SpacerRegion.h"

// The only frame format the count understands is the window's own
// (kFrameWidth x kFrameHeight, kFrameBytesPerPixel): it always captures at
// this size, so every position is a fixed number.

// The region it marks and scans is kSpacerMark... and kSpacerScan...
// (cepci32/SpacerRegion.h), in (x, y): x the column from the left, y the
// stored row, counted from the first row in memory, which is the bottom row
// of the picture.
static_assert(kSpacerFrameRows == kFrameHeight, "the region is laid out for the window's frame");

// Marks and counts the spacers of one frame of kFrameBytes bytes
// (bottom row first, blue, green, red per pixel), writing the marks into the
// frame, and returns the count. Reads and writes nothing outside the frame,
// though its sweeps may reach either end of it (docs/behaviour.md, "The
// spacer sweeps run across rows and to the ends of the frame"); a second
// count of the same frame reads the first one's marks (docs/behaviour.md,
// "Measurements read the marks of the one before").
int32_t CountSpacers(uint8_t* frame);

// The vector widths the count is built in (the widest also with the blue
// bytes gathered by AVX-512 VBMI). CountSpacers runs the widest one the
// processor has; the tests run each one that runs here.
enum class SpacerVectors { k16Bytes, k32Bytes, k64Bytes, k64BytesGathered };
bool SpacerVectorsRun(SpacerVectors vectors);
int32_t CountSpacersWith(SpacerVectors vectors, uint8_t* frame);

#endif
