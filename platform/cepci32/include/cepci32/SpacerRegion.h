// Where in the window's 640 x 480 frame the spacers are counted: the one
// definition for the count, which marks and scans there, and for the
// simulated card's scene, which places its countable spacers inside.
//
// Positions are (x, y): x the column from the left, y the stored row, counted
// from the first row in memory, which is the bottom row of the picture. The
// picture row, counted from the top, is kSpacerFrameRows - 1 - y.
#ifndef CEPCI32_SPACERREGION_H
#define CEPCI32_SPACERREGION_H

// The frame's rows, for turning stored rows into picture rows.
constexpr int kSpacerFrameRows = 480;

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
// scanned (docs/behaviour.md, "Marks the spacer count never scans").
constexpr int kSpacerScanLeft = kSpacerMarkLeft;
constexpr int kSpacerScanRight = 320;
constexpr int kSpacerScanBottom = kSpacerMarkBottom;
constexpr int kSpacerScanTop = 390;

// The scan region's rows in the picture: 89..399 from the top.
constexpr int kSpacerScanPictureTop = kSpacerFrameRows - 1 - kSpacerScanTop;
constexpr int kSpacerScanPictureBottom = kSpacerFrameRows - 1 - kSpacerScanBottom;

#endif
