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

// The only frame format the count understands is the window's own
// (kFrameWidth x kFrameHeight, kFrameBytesPerPixel): it always captures at
// this size, so every position below is a fixed number.

// Positions are (x, y): x the column from the left, y the stored row, counted
// from the first row in memory, which is the bottom row of the picture.

// Marking region: 34 x 35 blocks of 9 x 9 pixels, x 20..325, y 80..394.
constexpr int kSpacerBlockSize = 9;
constexpr int kSpacerBlocksAcross = 34;
constexpr int kSpacerBlocksUp = 35;
constexpr int kSpacerMarkLeft = 20;
constexpr int kSpacerMarkBottom = 80;
constexpr int kSpacerMarkWidth = kSpacerBlocksAcross * kSpacerBlockSize;  // 306
constexpr int kSpacerMarkHeight = kSpacerBlocksUp * kSpacerBlockSize;     // 315

// Scan region, inside the marking region: x 20..320, y 80..390. Its right
// 5 columns and top 4 rows short of the marking region are marked, never
// scanned.
constexpr int kSpacerScanLeft = kSpacerMarkLeft;
constexpr int kSpacerScanRight = 320;
constexpr int kSpacerScanBottom = kSpacerMarkBottom;
constexpr int kSpacerScanTop = 390;

// Marks and counts the spacers of one frame of kFrameBytes bytes
// (bottom row first, blue, green, red per pixel), writing the marks into the
// frame, and returns the count. Reads and writes nothing outside the frame.
int32_t CountSpacers(uint8_t* frame);

#endif
