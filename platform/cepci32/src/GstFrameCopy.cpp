/*
 * Maps card image formats to GStreamer's and copies mapped frames into the card's packed buffer.
 * Pipeline caps and the format check share one mapping, so the copy expects either the card's own
 * layout or BGRx, and chooses its row loop by that.
 */
#include "GstFrameCopy.h"

#include <cstring>

#include "BgrxRows.h"
#include "FrameOutput.h"

namespace cepci32 {

GstVideoFormat pipelineFormat(int32_t formatCode) {
  switch (formatCode) {
    case kFormat16: return GST_VIDEO_FORMAT_RGB16;  // 5-6-5 in host order: little-endian here
    case kFormat24: return GST_VIDEO_FORMAT_BGR;
    case kFormat32: return GST_VIDEO_FORMAT_BGRx;
    default: return GST_VIDEO_FORMAT_UNKNOWN;
  }
}

bool givesImageFormat(GstVideoFormat format, int32_t formatCode) {
  // BGRx passes for two codes, 24 and 32 bits, so the copy must look at both format and code.
  return format == pipelineFormat(formatCode) || (formatCode == kFormat24 && format == GST_VIDEO_FORMAT_BGRx);
}

void copyFrameRows(const GstVideoFrame& frame, int32_t formatCode, bool upright, uint8_t* out) {
  const int width = GST_VIDEO_FRAME_WIDTH(&frame);
  const int height = GST_VIDEO_FRAME_HEIGHT(&frame);
  const int stride = GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0);
  const auto* in = static_cast<const uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0));
  // Sized by the card's format, not the frame's: 5 BGRx pixels take 20 bytes in but 15 out at 24
  // bits.
  const size_t rowBytes = size_t(width) * size_t(bytesPerPixel(formatCode));
  const bool padded = GST_VIDEO_FRAME_FORMAT(&frame) == GST_VIDEO_FORMAT_BGRx;
  const BgrxPacking packing = fastestBgrxPacking();
  for (int y = 0; y < height; ++y) {
    const uint8_t* from = in + ptrdiff_t(y) * stride;
    uint8_t* to = frameRow(out, y, height, rowBytes, upright);
    prefetchFrameRowAhead(out, y, height, rowBytes, upright);
    if (!padded) {
      // Layouts already match here; stopping at rowBytes leaves the stride's padding behind.
      std::memcpy(to, from, rowBytes);
      continue;
    }
    if (formatCode == kFormat24) {
      packBgrxRow(packing, from, width, to);
      continue;
    }
    // BGRx leaves the fourth byte undefined (often 255); the card's is 0.
    for (int x = 0; x < width; ++x, from += 4, to += 4) {
      to[0] = from[0];
      to[1] = from[1];
      to[2] = from[2];
      to[3] = 0;
    }
  }
}

}  // namespace cepci32
