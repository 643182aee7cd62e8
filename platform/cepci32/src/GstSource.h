// A live source on a GStreamer pipeline (GstPipeline.h). The pipeline's
// streaming thread hands each frame to the card as it arrives; a grab takes
// the newest one. A supervisor thread of the card library watches the bus:
// a video file that ends is played again from its start, any other source
// that ends or fails is rebuilt, with a growing pause between failed tries,
// until the card closes.
#ifndef CEPCI32_SRC_GSTSOURCE_H
#define CEPCI32_SRC_GSTSOURCE_H

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "GstPipeline.h"
#include "LiveCamera.h"
#include "LiveSource.h"

namespace cepci32 {

// The caps a grab last read and what they say. A pipeline's frames share
// one caps object until it renegotiates, and reading the caps afresh for
// every frame (their text fields) costs more than the rest of a grab's
// bookkeeping.
struct CapsReading {
  GstCaps* caps = nullptr;  // referenced
  GstVideoInfo info;
  bool read = false;  // whether `info` holds the caps' video description
};

class GstSource : public LiveSource {
 public:
  using Clock = std::chrono::steady_clock;

  GstSource(LivePlan plan, const OutputShape& shape, const VideoSettings& settings);
  ~GstSource() override;
  GstSource(const GstSource&) = delete;
  GstSource& operator=(const GstSource&) = delete;

  // Builds and starts the pipeline and waits a few seconds at most for its
  // first frame (twice when it stays silent), so that a source that cannot
  // start fails ceInit. Starts the supervisor on success.
  bool start(std::string& why);

  void setOutput(const OutputShape& shape) override;
  void applySettings(const VideoSettings& settings) override;
  bool grab(uint8_t* out, bool upright, DeliveredFrame& delivered) override;
  bool cameraStatistics(CameraStatistics& statistics) const override;

 private:
  // Builds and sets PLAYING; for a device also selects its input and sets
  // its colour controls. Does not wait for a frame.
  bool open(BuiltPipeline& built, std::string& why);
  // A camera source: (re)connects to the camera when it is not connected or
  // has gone, and sets it to `shape` and `settings`.
  bool prepareCamera(const OutputShape& shape, const VideoSettings& settings, CameraFeed& feed,
                     std::string& why);
  void replaceCamera(std::unique_ptr<LiveCamera> next);
  // Waits a few seconds at most for the opened pipeline's first frame; on
  // failure says why, and `silent` when there was not even an error.
  bool awaitFirstFrame(BuiltPipeline& built, std::string& why, bool& silent);
  void supervise();
  void wakeSupervisor();
  // Takes the running pipeline out (under the lock) and releases it (outside).
  void closeRunning(std::unique_lock<std::mutex>& lock);
  static GstFlowReturn onNewSample(GstAppSink* sink, gpointer self);

  const LivePlan plan_;
  std::thread supervisor_;
  // A camera source's camera, connected across pipeline rebuilds. Changed
  // (under the lock) only by start() and the supervisor, which use it
  // without the lock; the grabbing thread reads it under the lock.
  std::unique_ptr<LiveCamera> camera_;
  std::string cameraPixelFormat_;  // the format it streamed, set again on a camera that comes back

  mutable std::mutex mutex_;  // guards everything below
  std::condition_variable frameArrived_;
  std::condition_variable supervisorWake_;
  BuiltPipeline running_;  // empty while the source is being reopened
  GstSample* newest_ = nullptr;  // the newest frame no grab has taken
  uint64_t newestNumber_ = 0;
  // When the supervisor last built the running pipeline, and the frame count
  // then (the pipeline from start() has shown a frame already).
  Clock::time_point runningSince_;
  uint64_t framesBeforeRunning_ = 0;
  Clock::time_point newestArrival_;
  Clock::duration framePeriod_;  // of the last frame delivered, or the standard's
  OutputShape shape_;
  CardSize cardSize_;  // shape_'s size, for the pipeline's streaming thread
  // Used by grab() alone, outside the lock: the card makes one grab at a
  // time, under its own lock.
  CapsReading lastCaps_;
  VideoSettings settings_;
  CameraStatistics formerCameras_;  // counts of the camera connections before camera_
  bool reopenWanted_ = false;
  bool stopping_ = false;
};

}  // namespace cepci32

#endif
