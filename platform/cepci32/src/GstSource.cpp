#include "GstSource.h"

#include <gst/video/video.h>

#include <algorithm>

#include "CameraFrameMeta.h"
#include "DeviceControls.h"
#include "GstFrameCopy.h"

namespace cepci32 {
namespace {

// A source that shows nothing within this time at ceInit is taken as one
// that cannot start (a device that does not stream, a file with no video).
constexpr auto kFirstFrameTimeout = std::chrono::seconds(5);
// How long the wait for the first frame sleeps before it looks at the bus
// for an error or the end of the stream; the first frame itself ends the
// sleep at once.
constexpr auto kStartBusLook = std::chrono::milliseconds(50);
// Reopening after a failure: first after half a second, then doubling up to
// a few seconds, for as long as the card is open.
constexpr auto kFirstRetryPause = std::chrono::milliseconds(500);
constexpr auto kLongestRetryPause = std::chrono::seconds(4);
// The supervisor's longest wait on the bus: bounds how long a reopen
// request or ceExit can go unnoticed if its wake-up message is lost.
constexpr GstClockTime kBusPoll = 200 * GST_MSECOND;
// Scheduling slack on top of the two frame periods a grab waits.
constexpr auto kGrabSlack = std::chrono::milliseconds(5);

GstSource::Clock::duration standardPeriod(int32_t videoStandard) {
  if (videoStandard == kVideoStandardPal) return std::chrono::milliseconds(40);
  return std::chrono::nanoseconds(1001000000000ll / 30000);
}

// Checks the sample's shape and copies it; the frame period of the sample's
// caps goes to `period` (zero when the caps give no rate).
bool deliverSample(GstSample* sample, const OutputShape& shape, uint8_t* out, bool upright,
                   GstSource::Clock::duration& period, CapsReading& seen) {
  GstCaps* caps = gst_sample_get_caps(sample);
  GstBuffer* buffer = gst_sample_get_buffer(sample);
  if (!caps || !buffer) return false;
  if (caps != seen.caps) {
    gst_caps_replace(&seen.caps, caps);
    seen.read = gst_video_info_from_caps(&seen.info, caps);
  }
  if (!seen.read) return false;
  const GstVideoInfo& info = seen.info;
  // Frames still on their way in the old shape after a renegotiation.
  if (GST_VIDEO_INFO_WIDTH(&info) != shape.width || GST_VIDEO_INFO_HEIGHT(&info) != shape.height ||
      !givesImageFormat(GST_VIDEO_INFO_FORMAT(&info), shape.formatCode))
    return false;
  period = GstSource::Clock::duration::zero();
  if (info.fps_n > 0 && info.fps_d > 0)
    period = std::chrono::nanoseconds(int64_t(1000000000) * info.fps_d / info.fps_n);
  if (!out) return true;
  GstVideoFrame frame;
  if (!gst_video_frame_map(&frame, &info, buffer, GST_MAP_READ)) return false;
  copyFrameRows(frame, shape.formatCode, upright, out);
  gst_video_frame_unmap(&frame);
  return true;
}

void postWakeUp(GstElement* pipeline) {
  gst_element_post_message(
      pipeline, gst_message_new_application(GST_OBJECT(pipeline), gst_structure_new_empty("wake")));
}

}  // namespace

GstSource::GstSource(LivePlan plan, const OutputShape& shape, const VideoSettings& settings)
    : plan_(std::move(plan)),
      framePeriod_(standardPeriod(settings.videoStandard)),
      shape_(shape),
      settings_(settings) {
  cardSize_.set(shape.width, shape.height);
}

GstSource::~GstSource() {
  GstElement* pipeline = nullptr;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    if (running_.pipeline) pipeline = GST_ELEMENT(gst_object_ref(running_.pipeline));
  }
  supervisorWake_.notify_all();
  // Stop the pipeline first, so that no streaming thread still runs into
  // this object; then join the supervisor; then free.
  if (pipeline) {
    postWakeUp(pipeline);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
  }
  if (supervisor_.joinable()) supervisor_.join();
  replaceCamera(nullptr);  // its stream feeds the pipeline: stopped first
  releasePipeline(running_);
  if (newest_) gst_sample_unref(newest_);
  gst_caps_replace(&lastCaps_.caps, nullptr);
}

bool GstSource::open(BuiltPipeline& built, std::string& why) {
  OutputShape shape;
  VideoSettings settings;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    shape = shape_;
    settings = settings_;
  }
  CameraFeed feed;
  if (plan_.kind == LiveKind::Camera && !prepareCamera(shape, settings, feed, why)) return false;
  if (!buildPipeline(plan_, shape, settings.videoStandard, cardSize_, built, why,
                     plan_.kind == LiveKind::Camera ? &feed : nullptr))
    return false;
  GstAppSinkCallbacks callbacks{};
  callbacks.new_sample = &GstSource::onNewSample;
  gst_app_sink_set_callbacks(GST_APP_SINK(built.frames), &callbacks, this, nullptr);
  if (built.camera) {
    // The input is chosen on the open device before it streams (a device
    // refuses VIDIOC_S_INPUT while streaming); a device without the input
    // asked for keeps its current one.
    if (gst_element_set_state(built.pipeline, GST_STATE_READY) == GST_STATE_CHANGE_FAILURE) {
      if (!takeBusError(built.pipeline, why)) why = "the device does not open";
      releasePipeline(built);
      return false;
    }
    selectDeviceInput(built.camera, settings.videoSource);
    applyDeviceColour(built.camera, settings);
  }
  // A live source (a device, a camera's feed, is-live=true) paces its
  // frames itself: a sink that syncs to the clock then only holds every
  // frame back by the source's latency (a whole frame period for a test
  // pattern, the first frame too) and wakes once more for it. Such a
  // pipeline says so when it pauses, before any frame.
  const GstStateChangeReturn paused = gst_element_set_state(built.pipeline, GST_STATE_PAUSED);
  if (paused == GST_STATE_CHANGE_NO_PREROLL) g_object_set(built.frames, "sync", FALSE, nullptr);
  if (paused == GST_STATE_CHANGE_FAILURE ||
      gst_element_set_state(built.pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
    if (!takeBusError(built.pipeline, why)) why = "the pipeline does not start";
    releasePipeline(built);
    return false;
  }
  if (built.feed) {
    uint64_t framesBefore;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      framesBefore = newestNumber_;
    }
    if (!camera_->startStreaming(built.feed, framesBefore, why)) {
      releasePipeline(built);
      replaceCamera(nullptr);  // connected afresh on the next try
      return false;
    }
  }
  // A size, format or standard set while the pipeline was being built.
  std::lock_guard<std::mutex> lock(mutex_);
  if (shape_ != shape || settings_.videoStandard != settings.videoStandard) {
    GstCaps* caps = shapeCaps(plan_, shape_, settings_.videoStandard);
    g_object_set(built.shape, "caps", caps, nullptr);
    gst_caps_unref(caps);
  }
  return true;
}

bool GstSource::prepareCamera(const OutputShape& shape, const VideoSettings& settings, CameraFeed& feed,
                              std::string& why) {
  if (camera_ && camera_->lost()) replaceCamera(nullptr);
  if (!camera_) {
    std::unique_ptr<LiveCamera> camera = openLiveCamera(plan_.target, why);
    if (!camera) return false;
    camera->keepPixelFormat(cameraPixelFormat_);
    replaceCamera(std::move(camera));
  }
  camera_->stopStreaming();
  if (camera_->configure(shape, settings, feed, why)) {
    cameraPixelFormat_ = camera_->pixelFormat();
    return true;
  }
  replaceCamera(nullptr);
  return false;
}

void GstSource::replaceCamera(std::unique_ptr<LiveCamera> next) {
  std::unique_ptr<LiveCamera> old;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (camera_) formerCameras_ += camera_->statistics();
    old = std::move(camera_);
    camera_ = std::move(next);
  }
  old.reset();  // outside the lock: stopping its stream joins the stream's thread
}

bool GstSource::cameraStatistics(CameraStatistics& statistics) const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (plan_.kind != LiveKind::Camera) return false;
  statistics = formerCameras_;
  if (camera_) statistics += camera_->statistics();
  return true;
}

bool GstSource::awaitFirstFrame(BuiltPipeline& built, std::string& why, bool& silent) {
  GstBus* bus = gst_element_get_bus(built.pipeline);
  const auto deadline = Clock::now() + kFirstFrameTimeout;
  bool started = false;
  silent = false;
  while (!started) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      started = frameArrived_.wait_for(lock, kStartBusLook, [this] { return newestNumber_ > 0; });
    }
    GstMessage* message =
        started ? nullptr : gst_bus_pop_filtered(bus, GstMessageType(GST_MESSAGE_ERROR | GST_MESSAGE_EOS));
    if (message && !started) {
      if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
        GError* error = nullptr;
        gst_message_parse_error(message, &error, nullptr);
        why = error ? error->message : "the pipeline failed";
        if (error) g_error_free(error);
      } else {
        why = "the source ended before its first frame";
      }
    }
    if (message) gst_message_unref(message);
    if (!started && (message || Clock::now() >= deadline)) {
      if (!message) why = "no frame within 5 seconds";
      silent = !message;
      break;
    }
  }
  gst_object_unref(bus);
  return started;
}

bool GstSource::start(std::string& why) {
  // A pipeline that shows nothing for the whole wait, not even an error, is
  // built once more before the source counts as one that cannot start: a
  // device's pipeline now and then takes one frame from the device and
  // never delivers it.
  for (int attempt = 0; attempt < 2; ++attempt) {
    BuiltPipeline built;
    if (!open(built, why)) return false;
    bool silent = false;
    if (awaitFirstFrame(built, why, silent)) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        running_ = built;
      }
      supervisor_ = std::thread(&GstSource::supervise, this);
      return true;
    }
    releasePipeline(built);
    if (!silent) return false;
  }
  // A camera whose every frame arrives incomplete (packets larger than the
  // network's MTU, a receive buffer too small) says so.
  CameraStatistics counts;
  if (cameraStatistics(counts) && counts.incompleteFrames > 0)
    why += ": " + std::to_string(counts.incompleteFrames) + " frames came incomplete, " +
           std::to_string(counts.missingPackets) + " packets missing";
  return false;
}

void GstSource::closeRunning(std::unique_lock<std::mutex>& lock) {
  BuiltPipeline old = running_;
  running_ = BuiltPipeline();
  lock.unlock();  // the streaming threads take the lock until they stop
  if (camera_) camera_->stopStreaming();  // it feeds the pipeline
  releasePipeline(old);
  lock.lock();
}

void GstSource::supervise() {
  auto retryPause = std::chrono::duration_cast<Clock::duration>(kFirstRetryPause);
  bool pauseBeforeOpen = false;
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stopping_) {
    if (!running_.pipeline) {
      if (pauseBeforeOpen) {
        supervisorWake_.wait_for(lock, retryPause, [this] { return stopping_; });
        retryPause = std::min<Clock::duration>(retryPause * 2, kLongestRetryPause);
        if (stopping_) break;
      }
      lock.unlock();
      BuiltPipeline built;
      std::string why;
      const bool opened = open(built, why);
      lock.lock();
      if (opened && stopping_) {
        lock.unlock();
        releasePipeline(built);
        lock.lock();
      } else if (opened) {
        running_ = built;
        runningSince_ = Clock::now();
        framesBeforeRunning_ = newestNumber_;
        retryPause = kFirstRetryPause;
      }
      pauseBeforeOpen = !opened;
      continue;
    }
    if (reopenWanted_) {
      reopenWanted_ = false;
      closeRunning(lock);
      pauseBeforeOpen = false;
      continue;
    }
    GstElement* pipeline = GST_ELEMENT(gst_object_ref(running_.pipeline));
    lock.unlock();
    GstBus* bus = gst_element_get_bus(pipeline);
    GstMessage* message = gst_bus_timed_pop_filtered(
        bus, kBusPoll,
        GstMessageType(GST_MESSAGE_ERROR | GST_MESSAGE_EOS | GST_MESSAGE_APPLICATION));
    gst_object_unref(bus);
    bool reopen = false;
    if (message && GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS) {
      // A recording loops; anything else that ends is started afresh.
      reopen = plan_.kind != LiveKind::VideoFile ||
               !gst_element_seek_simple(pipeline, GST_FORMAT_TIME,
                                        GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_KEY_UNIT), 0);
      pauseBeforeOpen = false;
    } else if (message && GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
      reopen = true;  // a device unplugged, a stream broken: try again shortly
      pauseBeforeOpen = true;
    }
    if (message) gst_message_unref(message);
    gst_object_unref(pipeline);
    lock.lock();
    // A rebuilt pipeline that has shown nothing, not even an error, for as
    // long as ceInit waits is stuck before its first frame (as start() finds
    // now and then): it is built afresh, as a failed one is, rather than
    // left silent for as long as the card is open.
    if (!reopen && newestNumber_ == framesBeforeRunning_ && Clock::now() - runningSince_ > kFirstFrameTimeout) {
      reopen = true;
      pauseBeforeOpen = true;
    }
    // A camera that stopped answering is connected afresh, by its name,
    // until one of that name answers again.
    if (!reopen && camera_ && camera_->lost()) {
      reopen = true;
      pauseBeforeOpen = true;
    }
    if (reopen && !stopping_) closeRunning(lock);
  }
}

void GstSource::wakeSupervisor() {
  GstElement* pipeline = nullptr;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (running_.pipeline) pipeline = GST_ELEMENT(gst_object_ref(running_.pipeline));
  }
  supervisorWake_.notify_all();
  if (pipeline) {
    postWakeUp(pipeline);
    gst_object_unref(pipeline);
  }
}

void GstSource::setOutput(const OutputShape& shape) {
  GstElement* filter = nullptr;
  int32_t standard;
  bool newRegion;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (shape_ == shape) return;
    cardSize_.set(shape.width, shape.height);  // before the caps filter below has it
    // A camera's region is its capture size: set while it does not stream.
    newRegion = plan_.kind == LiveKind::Camera &&
                           (shape_.width != shape.width || shape_.height != shape.height);
    shape_ = shape;
    standard = settings_.videoStandard;
    if (newRegion) reopenWanted_ = true;
    else if (running_.shape) filter = GST_ELEMENT(gst_object_ref(running_.shape));
  }
  if (newRegion) {
    wakeSupervisor();
    return;
  }
  if (!filter) return;  // the supervisor builds the next pipeline in the new shape
  // The caps filter asks upstream to renegotiate: videoscale and
  // videoconvert then produce the new size and format.
  GstCaps* caps = shapeCaps(plan_, shape, standard);
  g_object_set(filter, "caps", caps, nullptr);
  gst_caps_unref(caps);
  gst_object_unref(filter);
}

void GstSource::applySettings(const VideoSettings& settings) {
  GstElement* camera = nullptr;
  GstElement* filter = nullptr;
  VideoSettings before;
  OutputShape shape;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    before = settings_;
    settings_ = settings;
    shape = shape_;
    if (running_.camera) camera = GST_ELEMENT(gst_object_ref(running_.camera));
    if (running_.shape) filter = GST_ELEMENT(gst_object_ref(running_.shape));
  }
  const bool standardChanged = before.videoStandard != settings.videoStandard;
  if (plan_.kind == LiveKind::Device) {
    // The norm and the input are set on a device that is not streaming, so
    // a change of either reopens it.
    if (standardChanged || before.videoSource != settings.videoSource) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        reopenWanted_ = true;
      }
      wakeSupervisor();
    } else if (camera && (before.brightness != settings.brightness ||
                          before.contrast != settings.contrast || before.hue != settings.hue ||
                          before.saturation != settings.saturation)) {
      applyDeviceColour(camera, settings);
    }
  } else if (plan_.kind == LiveKind::Camera && standardChanged) {
    // The frame rate is set with the region, on a camera that is not
    // streaming.
    {
      std::lock_guard<std::mutex> lock(mutex_);
      reopenWanted_ = true;
    }
    wakeSupervisor();
  } else if (plan_.kind == LiveKind::VideoFile && standardChanged && filter) {
    GstCaps* caps = shapeCaps(plan_, shape, settings.videoStandard);
    g_object_set(filter, "caps", caps, nullptr);
    gst_caps_unref(caps);
  }
  if (standardChanged) {
    std::lock_guard<std::mutex> lock(mutex_);
    framePeriod_ = standardPeriod(settings.videoStandard);  // until a frame gives the real one
  }
  if (camera) gst_object_unref(camera);
  if (filter) gst_object_unref(filter);
}

bool GstSource::grab(uint8_t* out, bool upright, DeliveredFrame& delivered) {
  std::unique_lock<std::mutex> lock(mutex_);
  const auto deadline = Clock::now() + 2 * framePeriod_ + kGrabSlack;
  for (;;) {
    if (!frameArrived_.wait_until(lock, deadline, [this] { return newest_ != nullptr; }))
      return false;
    GstSample* sample = newest_;
    newest_ = nullptr;
    const DeliveredFrame candidate{newestNumber_, newestArrival_};
    const OutputShape shape = shape_;
    lock.unlock();
    Clock::duration period{};
    const bool usable = deliverSample(sample, shape, out, upright, period, lastCaps_);
    gst_sample_unref(sample);
    lock.lock();
    if (usable) {
      if (period > Clock::duration::zero()) framePeriod_ = period;
      delivered = candidate;
      return true;
    }
  }
}

GstFlowReturn GstSource::onNewSample(GstAppSink* sink, gpointer self) {
  auto* source = static_cast<GstSource*>(self);
  GstSample* sample = gst_app_sink_pull_sample(sink);
  if (!sample) return GST_FLOW_OK;
  auto arrival = Clock::now();
  // A camera's frames carry their own count (frames it sent, whole or not)
  // and the moment their last packet came.
  uint64_t counted = 0;
  GstBuffer* buffer = gst_sample_get_buffer(sample);
  if (source->plan_.kind == LiveKind::Camera && buffer) {
    cameraFrame(buffer, counted, arrival);
  }
  GstSample* replaced;
  {
    std::lock_guard<std::mutex> lock(source->mutex_);
    replaced = source->newest_;
    source->newest_ = sample;
    source->newestNumber_ = std::max(source->newestNumber_ + 1, counted);
    source->newestArrival_ = arrival;
  }
  // Both the wait for the first frame and a grab wait for this.
  source->frameArrived_.notify_all();
  if (replaced) gst_sample_unref(replaced);
  return GST_FLOW_OK;
}

}  // namespace cepci32
