// A GenICam camera (GigE Vision or USB3 Vision) through libaravis: opened
// by the name Aravis knows it by, set to the card's region, pixel format and
// frame rate, and streamed. Only whole frames leave it: each one is copied
// into a GStreamer buffer and pushed into the conversion pipeline's appsrc;
// a frame with packets missing after the resend requests is counted and
// dropped.
#ifndef CEPCI32_SRC_GENICAMCAMERA_H
#define CEPCI32_SRC_GENICAMCAMERA_H

#include <gst/gst.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "CameraFrameNumbers.h"
#include "LiveCamera.h"

typedef struct _ArvCamera ArvCamera;
typedef struct _ArvStream ArvStream;

namespace cepci32 {

class GenicamCamera : public LiveCamera {
 public:
  using Clock = std::chrono::steady_clock;

  ~GenicamCamera() override;
  GenicamCamera(const GenicamCamera&) = delete;
  GenicamCamera& operator=(const GenicamCamera&) = delete;

  // The camera Aravis knows by `name` (empty: the first one found). Fails
  // when none answers, or when another program controls it.
  static std::unique_ptr<GenicamCamera> open(const std::string& name, std::string& why);

  const std::string& pixelFormat() const override { return pixelFormat_; }
  void keepPixelFormat(const std::string& name) override { pixelFormat_ = name; }

  // Sets the region for the capture size (centred on the sensor, a sensor
  // pixel a card pixel, where the camera allows it; its whole picture
  // otherwise, for the pipeline to scale), the pixel format and the
  // standard's frame rate. Only while not streaming.
  bool configure(const OutputShape& shape, const VideoSettings& settings, CameraFeed& feed,
                 std::string& why) override;

  // Streams whole frames into `appsrc` until stopStreaming(). Each buffer's
  // number (cameraFrame) counts the frames the camera sent, whole or not, on
  // from `framesBefore`, so a gap between two delivered frames is frames
  // missed.
  bool startStreaming(GstElement* appsrc, uint64_t framesBefore, std::string& why) override;
  void stopStreaming() override;

  // True once the camera stopped answering: its control link was lost, or
  // nothing at all came from a streaming camera for about a second.
  bool lost() const override;

  CameraStatistics statistics() const override;

 private:
  friend struct GenicamCallbacks;
  GenicamCamera() = default;
  void takeBuffer();  // on the stream's thread

  ArvCamera* camera_ = nullptr;
  // Under statsMutex_ (the stream's thread meets the others through
  // libaravis's own queues, which a thread checker does not see):
  ArvStream* stream_ = nullptr;  // for the statistics
  // The stream as its own thread's callback uses it, from before its first
  // buffer until the stream (and its thread) is gone.
  ArvStream* fedStream_ = nullptr;
  GstElement* appsrc_ = nullptr;  // referenced while streaming
  std::string pixelFormat_;       // chosen at the first configure, kept across reconnects
  int bytesPerPixel_ = 1;         // of pixelFormat_, under statsMutex_
  Clock::duration framePeriod_{};
  std::atomic<bool> controlLost_{false};
  std::atomic<int64_t> lastPacketNs_{0};  // steady clock of the last buffer of any status
  std::atomic<bool> streaming_{false};

  mutable std::mutex statsMutex_;  // the stream's thread counts, grabs read
  CameraFrameNumbers numbers_;
  CameraStatistics counted_;  // packet counts of the streams already closed included
};

}  // namespace cepci32

#endif
