// Builds the pipeline behind a live source: the source's own front part
// (a V4L2 device, a video file through decodebin, or any description), then
// videoconvert ! videoscale ! videoconvert [! videorate] ! capsfilter ! appsink, the caps
// filter holding the card's capture size and image format.
#ifndef CEPCI32_SRC_GSTPIPELINE_H
#define CEPCI32_SRC_GSTPIPELINE_H

#include <gst/gst.h>

#include <atomic>
#include <cstdint>
#include <string>

#include "LivePlan.h"
#include "LiveSource.h"
#include "VideoSettings.h"

namespace cepci32 {

// What a configured camera streams into the pipeline: the appsrc's caps and
// whether its frames are a Bayer mosaic to demosaic.
struct CameraFeed {
  std::string caps;  // video/x-raw or video/x-bayer, with size and rate
  bool bayer = false;
};

// The capture size in force, as the pipeline's probes read it on its
// streaming thread. The source sets it before it gives the caps filter a new
// size.
class CardSize {
 public:
  void set(int width, int height) { packed_.store(pack(width, height), std::memory_order_release); }
  bool is(int width, int height) const { return packed_.load(std::memory_order_acquire) == pack(width, height); }
  int width() const { return int(packed_.load(std::memory_order_acquire) >> 16); }
  int height() const { return int(packed_.load(std::memory_order_acquire) & 0xffff); }

 private:
  // Both sides are at most 1024.
  static uint32_t pack(int width, int height) { return uint32_t(width) << 16 | (uint32_t(height) & 0xffff); }
  std::atomic<uint32_t> packed_{0};
};

struct BuiltPipeline {
  GstElement* pipeline = nullptr;  // owned
  // Elements inside `pipeline`, valid while it lives (not referenced).
  GstElement* camera = nullptr;  // v4l2src, for a device only
  GstElement* feed = nullptr;    // the appsrc, for a GenICam camera only
  GstElement* shape = nullptr;   // the caps filter
  GstElement* frames = nullptr;  // the appsink
};

// Builds the pipeline in the NULL state with the caps for `shape` (and the
// standard's frame rate for a video file; a camera's feed for a camera). Its
// probes read `cardSize`, which must outlive the pipeline. On failure says
// why.
bool buildPipeline(const LivePlan& plan, const OutputShape& shape, int32_t videoStandard,
                   const CardSize& cardSize, BuiltPipeline& built, std::string& why,
                   const CameraFeed* feed = nullptr);

// The caps filter's caps for a shape (24 bits: BGR, or BGRx as it comes);
// the caller owns them.
GstCaps* shapeCaps(const LivePlan& plan, const OutputShape& shape, int32_t videoStandard);

// Sets the pipeline to NULL (stopping its threads) and frees it.
void releasePipeline(BuiltPipeline& built);

// The text of the first error message on the pipeline's bus, if any.
bool takeBusError(GstElement* pipeline, std::string& why);

}  // namespace cepci32

#endif
