// The one copy a live grab makes: rows of a mapped GStreamer video frame
// (top row first, rows padded to the frame's stride) into the card's packed
// frame, bottom row first when upright.
#ifndef CEPCI32_SRC_GSTFRAMECOPY_H
#define CEPCI32_SRC_GSTFRAMECOPY_H

#include <gst/video/video.h>

#include <cstdint>

namespace cepci32 {

// The pipeline's raw format for each card image format (BGR, BGRx, RGB16),
// or GST_VIDEO_FORMAT_UNKNOWN for a code the card does not take.
GstVideoFormat pipelineFormat(int32_t formatCode);

// Whether a frame in `format` gives the card's image format: its own
// pipeline format, and for 24 bits also BGRx, whose padding the copy drops
// (a source that renders BGRx, as a test pattern does, renders it faster
// than BGR and with the same colours).
bool givesImageFormat(GstVideoFormat format, int32_t formatCode);

// Copies `frame` (already in the card's size, in a format that gives the
// card's image format) into `out`. The padding byte of 32-bit pixels is
// written as 0, as the card delivers it.
void copyFrameRows(const GstVideoFrame& frame, int32_t formatCode, bool upright, uint8_t* out);

}  // namespace cepci32

#endif
