// A source that delivers finished frames itself: a GStreamer pipeline
// converts and scales every frame to the capture size and image format, so
// the card only copies rows into the caller's buffer. Unlike a FrameSource
// it paces itself: a grab waits for the source's next frame, not for the
// card's own frame tick.
#ifndef CEPCI32_SRC_LIVESOURCE_H
#define CEPCI32_SRC_LIVESOURCE_H

#include <chrono>
#include <cstdint>

#include "VideoSettings.h"

namespace cepci32 {

struct OutputShape {
  int width;
  int height;
  int32_t formatCode;
  bool operator==(const OutputShape& o) const {
    return width == o.width && height == o.height && formatCode == o.formatCode;
  }
  bool operator!=(const OutputShape& o) const { return !(*this == o); }
};

struct DeliveredFrame {
  uint64_t number = 0;  // frames the source has produced, counted from 1
  std::chrono::steady_clock::time_point arrival;  // when the card library received it
};

// A camera's count of frames and stream packets since the card opened it.
struct CameraStatistics {
  uint64_t wholeFrames = 0;
  uint64_t incompleteFrames = 0;  // dropped: packets still missing after the resend requests
  uint64_t missingPackets = 0;
  uint64_t resentPackets = 0;
  uint64_t resendRequests = 0;
  bool operator==(const CameraStatistics& o) const {
    return wholeFrames == o.wholeFrames && incompleteFrames == o.incompleteFrames &&
           missingPackets == o.missingPackets && resentPackets == o.resentPackets &&
           resendRequests == o.resendRequests;
  }
  CameraStatistics& operator+=(const CameraStatistics& o) {
    wholeFrames += o.wholeFrames;
    incompleteFrames += o.incompleteFrames;
    missingPackets += o.missingPackets;
    resentPackets += o.resentPackets;
    resendRequests += o.resendRequests;
    return *this;
  }
  bool operator!=(const CameraStatistics& o) const { return !(*this == o); }
};

class LiveSource {
 public:
  virtual ~LiveSource() = default;

  // The capture size or image format changed: later frames come in the new
  // shape; frames of the old shape still on their way are not delivered.
  virtual void setOutput(const OutputShape& shape) = 0;

  // The video settings changed; the source passes on what it can use.
  virtual void applySettings(const VideoSettings& settings) = 0;

  // Waits, for about two frame periods at most, for a frame no grab has had
  // yet and writes it to `out` (bottom row first when `upright`). A null
  // `out` takes the frame and writes nothing. False when no frame came.
  virtual bool grab(uint8_t* out, bool upright, DeliveredFrame& delivered) = 0;

  // A camera's frame and packet counts; false for a source without them.
  virtual bool cameraStatistics(CameraStatistics&) const { return false; }
};

}  // namespace cepci32

#endif
