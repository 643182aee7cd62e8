// A camera that feeds a live source's conversion pipeline through its
// appsrc, as the GStreamer source drives it. The source sees the camera
// through this alone, so that the live sources without cameras are built
// and loaded without the camera library.
#ifndef CEPCI32_SRC_LIVECAMERA_H
#define CEPCI32_SRC_LIVECAMERA_H

#include <gst/gst.h>

#include <cstdint>
#include <memory>
#include <string>

#include "GstPipeline.h"
#include "LiveSource.h"
#include "VideoSettings.h"

namespace cepci32 {

class LiveCamera {
 public:
  virtual ~LiveCamera() = default;

  // The pixel format configure() chose, and the one a camera connected
  // afresh keeps (rather than its own), so a camera that comes back with its
  // power-on format streams the one it had.
  virtual const std::string& pixelFormat() const = 0;
  virtual void keepPixelFormat(const std::string& name) = 0;
  // Sets the camera up for `shape` and `settings` and says in `feed` what the
  // pipeline is to take from it. Only while not streaming.
  virtual bool configure(const OutputShape& shape, const VideoSettings& settings, CameraFeed& feed,
                         std::string& why) = 0;
  // Streams whole frames into `appsrc` until stopStreaming(), each marked
  // with its number (CameraFrameMeta.h) counted on from `framesBefore`.
  virtual bool startStreaming(GstElement* appsrc, uint64_t framesBefore, std::string& why) = 0;
  virtual void stopStreaming() = 0;
  // True once the camera stopped answering.
  virtual bool lost() const = 0;
  virtual CameraStatistics statistics() const = 0;
};

// The camera known by `name` (empty: the first one found), or nullptr with
// the reason in `why`. The live sources built without cameras have none.
std::unique_ptr<LiveCamera> openLiveCamera(const std::string& name, std::string& why);

}  // namespace cepci32

#endif
