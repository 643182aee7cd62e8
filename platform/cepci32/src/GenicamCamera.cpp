#include "GenicamCamera.h"

#include <arv.h>
#include <gst/app/gstappsrc.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "CameraFrameMeta.h"

namespace cepci32 {
namespace {

// Buffers the stream fills in turn: one being filled, several waiting for
// resent packets, the rest free. A stream without a free buffer drops the
// frame whole (its id then shows as a gap, counted as missed).
constexpr int kStreamBuffers = 16;
// A streaming camera from which nothing at all (not even an incomplete
// frame) came for this long, or three frame periods if longer, has gone.
constexpr auto kSilenceLimit = std::chrono::seconds(1);

// The pixel formats the card takes, best first when the camera's own is
// none of them: colour, then colour to demosaic, then grey.
struct PixelFormatPlan {
  const char* name;
  const char* caps;  // the appsrc caps' media type and format
  int bytesPerPixel;
  bool bayer;
};
constexpr PixelFormatPlan kPixelFormats[] = {
    {"RGB8", "video/x-raw,format=RGB", 3, false},
    {"BayerRG8", "video/x-bayer,format=rggb", 1, true},
    {"BayerBG8", "video/x-bayer,format=bggr", 1, true},
    {"BayerGB8", "video/x-bayer,format=gbrg", 1, true},
    {"BayerGR8", "video/x-bayer,format=grbg", 1, true},
    {"Mono8", "video/x-raw,format=GRAY8", 1, false},
};

const PixelFormatPlan* findPixelFormat(const char* name) {
  if (!name) return nullptr;
  for (const auto& plan : kPixelFormats)
    if (std::strcmp(plan.name, name) == 0) return &plan;
  return nullptr;
}

// Takes the error (if any) and says what failed.
bool failed(GError*& error, const std::string& what, std::string& why) {
  if (!error) return false;
  why = what + ": " + error->message;
  g_clear_error(&error);
  return true;
}

void ignore(GError*& error) { g_clear_error(&error); }

int64_t steadyNs(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

// Rows packed by the camera, copied to the row stride GStreamer expects of
// raw and Bayer frames (rows rounded up to four bytes).
GstBuffer* copyFrame(const uint8_t* data, size_t size, int width, int height, int bytesPerPixel) {
  const size_t packed = size_t(width) * size_t(bytesPerPixel);
  const size_t stride = (packed + 3) & ~size_t(3);
  if (size < packed * size_t(height)) return nullptr;
  GstBuffer* buffer = gst_buffer_new_allocate(nullptr, stride * size_t(height), nullptr);
  GstMapInfo map;
  if (!gst_buffer_map(buffer, &map, GST_MAP_WRITE)) {
    gst_buffer_unref(buffer);
    return nullptr;
  }
  if (stride == packed) {
    std::memcpy(map.data, data, packed * size_t(height));
  } else {
    for (int y = 0; y < height; ++y) std::memcpy(map.data + size_t(y) * stride, data + size_t(y) * packed, packed);
  }
  gst_buffer_unmap(buffer, &map);
  return buffer;
}

}  // namespace

struct GenicamCallbacks {
  static void stream(void* self, ArvStreamCallbackType type, ArvBuffer* buffer) {
    if (type == ARV_STREAM_CALLBACK_TYPE_BUFFER_DONE && buffer)
      static_cast<GenicamCamera*>(self)->takeBuffer();
  }
  static void controlLost(ArvDevice*, gpointer self) {
    static_cast<GenicamCamera*>(self)->controlLost_ = true;
  }
};

std::unique_ptr<LiveCamera> openLiveCamera(const std::string& name, std::string& why) {
  return GenicamCamera::open(name, why);
}

std::unique_ptr<GenicamCamera> GenicamCamera::open(const std::string& name, std::string& why) {
  GError* error = nullptr;
  ArvCamera* camera = arv_camera_new(name.empty() ? nullptr : name.c_str(), &error);
  if (!camera) {
    why = name.empty() ? "no camera answers" : "no camera answers to that name";
    if (error) why += std::string(" (") + error->message + ")";
    g_clear_error(&error);
    return nullptr;
  }
  // A GigE Vision camera serves one controlling program at a time; the
  // library opens it anyway, without control, when another one holds it.
  ArvDevice* device = arv_camera_get_device(camera);
  if (arv_camera_is_gv_device(camera) && !arv_gv_device_is_controller(ARV_GV_DEVICE(device))) {
    why = "another program controls the camera";
    g_object_unref(camera);
    return nullptr;
  }
  std::unique_ptr<GenicamCamera> opened(new GenicamCamera());
  opened->camera_ = camera;
  g_signal_connect(device, "control-lost", G_CALLBACK(&GenicamCallbacks::controlLost), opened.get());
  return opened;
}

GenicamCamera::~GenicamCamera() {
  stopStreaming();
  if (camera_) {
    g_signal_handlers_disconnect_by_data(arv_camera_get_device(camera_), this);
    g_object_unref(camera_);
  }
}

bool GenicamCamera::configure(const OutputShape& shape, const VideoSettings& settings, CameraFeed& feed,
                              std::string& why) {
  GError* error = nullptr;
  // The pixel format: the camera's own when the card takes it, else the best
  // it offers; kept for every later configure.
  if (pixelFormat_.empty() || !findPixelFormat(pixelFormat_.c_str())) {
    pixelFormat_.clear();
    const char* current = arv_camera_get_pixel_format_as_string(camera_, &error);
    ignore(error);
    if (findPixelFormat(current)) {
      pixelFormat_ = current;
    } else {
      guint count = 0;
      const char** offered = arv_camera_dup_available_pixel_formats_as_strings(camera_, &count, &error);
      ignore(error);
      for (const auto& plan : kPixelFormats) {
        for (guint i = 0; offered && i < count && pixelFormat_.empty(); ++i)
          if (offered[i] && std::strcmp(offered[i], plan.name) == 0) pixelFormat_ = plan.name;
        if (!pixelFormat_.empty()) break;
      }
      g_free(offered);
      if (pixelFormat_.empty()) {
        why = std::string("the camera's pixel format ") + (current ? current : "?") +
              " is none of RGB8, Mono8, BayerRG8, BayerBG8, BayerGB8, BayerGR8, and it offers none of them";
        return false;
      }
    }
  }
  const PixelFormatPlan& format = *findPixelFormat(pixelFormat_.c_str());
  const char* current = arv_camera_get_pixel_format_as_string(camera_, &error);
  ignore(error);
  if (!current || pixelFormat_ != current) {
    arv_camera_set_pixel_format_from_string(camera_, pixelFormat_.c_str(), &error);
    if (failed(error, "the camera refuses pixel format " + pixelFormat_, why)) return false;
  }

  // The region: the capture size centred on the sensor, where the camera's
  // bounds and steps allow it; the whole picture otherwise.
  const bool offsets = arv_camera_is_region_offset_available(camera_, &error);
  ignore(error);
  if (offsets) {
    arv_camera_set_integer(camera_, "OffsetX", 0, &error);
    ignore(error);
    arv_camera_set_integer(camera_, "OffsetY", 0, &error);
    ignore(error);
  }
  gint minW = 1, maxW = 0, minH = 1, maxH = 0;
  arv_camera_get_width_bounds(camera_, &minW, &maxW, &error);
  if (failed(error, "the camera gives no width bounds", why)) return false;
  arv_camera_get_height_bounds(camera_, &minH, &maxH, &error);
  if (failed(error, "the camera gives no height bounds", why)) return false;
  const gint stepW = std::max(1, arv_camera_get_width_increment(camera_, &error));
  ignore(error);
  const gint stepH = std::max(1, arv_camera_get_height_increment(camera_, &error));
  ignore(error);
  gint sensorW = 0, sensorH = 0;
  arv_camera_get_sensor_size(camera_, &sensorW, &sensorH, &error);
  ignore(error);
  if (sensorW <= 0 || sensorH <= 0) {
    sensorW = maxW;
    sensorH = maxH;
  }
  const bool fits = shape.width >= minW && shape.width <= maxW && (shape.width - minW) % stepW == 0 &&
                    shape.height >= minH && shape.height <= maxH && (shape.height - minH) % stepH == 0;
  gint x = 0, y = 0, width = maxW, height = maxH;
  if (fits) {
    width = shape.width;
    height = shape.height;
    if (offsets) {
      // Even offsets keep a Bayer mosaic's phase; the camera's own step too.
      const gint stepX = std::max(2, arv_camera_get_x_offset_increment(camera_, &error));
      ignore(error);
      const gint stepY = std::max(2, arv_camera_get_y_offset_increment(camera_, &error));
      ignore(error);
      x = std::max(0, (sensorW - width) / 2) / stepX * stepX;
      y = std::max(0, (sensorH - height) / 2) / stepY * stepY;
    }
  }
  arv_camera_set_region(camera_, offsets ? x : -1, offsets ? y : -1, width, height, &error);
  if (failed(error, "the camera refuses region " + std::to_string(width) + " x " + std::to_string(height), why))
    return false;
  arv_camera_get_region(camera_, &x, &y, &width, &height, &error);
  if (failed(error, "the camera does not report its region", why)) return false;

  arv_camera_set_acquisition_mode(camera_, ARV_ACQUISITION_MODE_CONTINUOUS, &error);
  ignore(error);

  // The frame rate of the standard, where the camera has it.
  const bool pal = settings.videoStandard == kVideoStandardPal;
  int rateN = pal ? 25 : 30000, rateD = pal ? 1 : 1001;
  bool rated = arv_camera_is_frame_rate_available(camera_, &error);
  ignore(error);
  if (rated) {
    arv_camera_set_frame_rate(camera_, double(rateN) / rateD, &error);
    if (error) {
      ignore(error);
      rated = false;
    }
  }
  if (!rated) {
    // The camera keeps its own rate; the caps say it where it tells it.
    const double own = arv_camera_get_frame_rate(camera_, &error);
    ignore(error);
    rateN = 0;
    rateD = 1;
    if (own > 0) gst_util_double_to_fraction(own, &rateN, &rateD);
  }
  framePeriod_ = rateN > 0 ? std::chrono::duration_cast<Clock::duration>(
                                 std::chrono::nanoseconds(int64_t(1000000000) * rateD / rateN))
                           : Clock::duration(std::chrono::milliseconds(40));
  {
    std::lock_guard<std::mutex> lock(statsMutex_);
    bytesPerPixel_ = format.bytesPerPixel;
  }
  feed.bayer = format.bayer;
  feed.caps = std::string(format.caps) + ",width=" + std::to_string(width) + ",height=" +
              std::to_string(height) + ",framerate=" + std::to_string(rateN) + "/" + std::to_string(rateD) +
              (format.bayer ? "" : ",pixel-aspect-ratio=1/1");
  return true;
}

bool GenicamCamera::startStreaming(GstElement* appsrc, uint64_t framesBefore, std::string& why) {
  stopStreaming();
  GError* error = nullptr;
  {
    std::lock_guard<std::mutex> lock(statsMutex_);
    numbers_.startAt(framesBefore);
    appsrc_ = GST_ELEMENT(gst_object_ref(appsrc));
  }
  const guint payload = arv_camera_get_payload(camera_, &error);
  if (failed(error, "the camera gives no payload size", why)) {
    stopStreaming();
    return false;
  }
  ArvStream* stream = arv_camera_create_stream(camera_, &GenicamCallbacks::stream, this, &error);
  if (!stream) {
    if (!failed(error, "the camera does not stream", why)) why = "the camera does not stream";
    stopStreaming();
    return false;
  }
  // Lost packets are asked for again; a frame still incomplete when the
  // stream gives up on it is dropped (takeBuffer).
  if (ARV_IS_GV_STREAM(stream))
    g_object_set(stream, "packet-resend", ARV_GV_STREAM_PACKET_RESEND_ALWAYS, nullptr);
  {
    std::lock_guard<std::mutex> lock(statsMutex_);
    fedStream_ = stream;
  }
  for (int i = 0; i < kStreamBuffers; ++i) arv_stream_push_buffer(stream, arv_buffer_new_allocate(payload));
  {
    std::lock_guard<std::mutex> lock(statsMutex_);
    stream_ = stream;
  }
  lastPacketNs_ = steadyNs(Clock::now());
  streaming_ = true;
  arv_camera_start_acquisition(camera_, &error);
  if (failed(error, "the camera does not start", why)) {
    stopStreaming();
    return false;
  }
  return true;
}

void GenicamCamera::stopStreaming() {
  ArvStream* stream;
  {
    std::lock_guard<std::mutex> lock(statsMutex_);
    stream = stream_;
  }
  if (stream) {
    GError* error = nullptr;
    arv_camera_stop_acquisition(camera_, &error);  // a camera that has gone does not answer
    ignore(error);
    std::lock_guard<std::mutex> lock(statsMutex_);
    counted_.missingPackets += arv_stream_get_info_uint64_by_name(stream, "n_missing_packets");
    counted_.resentPackets += arv_stream_get_info_uint64_by_name(stream, "n_resent_packets");
    counted_.resendRequests += arv_stream_get_info_uint64_by_name(stream, "n_resend_requests");
    stream_ = nullptr;
  }
  streaming_ = false;
  if (stream) g_object_unref(stream);  // joins the stream's thread
  GstElement* appsrc;
  {
    std::lock_guard<std::mutex> lock(statsMutex_);
    fedStream_ = nullptr;
    appsrc = appsrc_;
    appsrc_ = nullptr;
  }
  if (appsrc) gst_object_unref(appsrc);
}

bool GenicamCamera::lost() const {
  if (controlLost_) return true;
  if (!streaming_) return false;
  const auto limit = std::max<Clock::duration>(kSilenceLimit, 3 * framePeriod_);
  return steadyNs(Clock::now()) - lastPacketNs_.load() >
         std::chrono::duration_cast<std::chrono::nanoseconds>(limit).count();
}

CameraStatistics GenicamCamera::statistics() const {
  std::lock_guard<std::mutex> lock(statsMutex_);
  CameraStatistics s = counted_;
  if (stream_) {
    s.missingPackets += arv_stream_get_info_uint64_by_name(stream_, "n_missing_packets");
    s.resentPackets += arv_stream_get_info_uint64_by_name(stream_, "n_resent_packets");
    s.resendRequests += arv_stream_get_info_uint64_by_name(stream_, "n_resend_requests");
  }
  return s;
}

void GenicamCamera::takeBuffer() {
  // The stream hands out its finished buffers in order: this is the one
  // just done.
  ArvStream* stream;
  GstElement* appsrc;
  int bytesPerPixel;
  {
    std::lock_guard<std::mutex> lock(statsMutex_);
    stream = fedStream_;
    appsrc = appsrc_;
    bytesPerPixel = bytesPerPixel_;
  }
  if (!stream) return;
  ArvBuffer* buffer = arv_stream_try_pop_buffer(stream);
  if (!buffer) return;
  const auto arrival = Clock::now();
  lastPacketNs_ = steadyNs(arrival);
  const bool whole = arv_buffer_get_status(buffer) == ARV_BUFFER_STATUS_SUCCESS &&
                     arv_buffer_get_payload_type(buffer) == ARV_BUFFER_PAYLOAD_TYPE_IMAGE;
  // A late frame or one without an id (CameraFrameNumbers) counts in the
  // statistics, and is not handed on.
  uint64_t number = 0;
  bool newest;
  {
    std::lock_guard<std::mutex> lock(statsMutex_);
    newest = numbers_.take(arv_buffer_get_frame_id(buffer), number);
    if (whole) ++counted_.wholeFrames;
    else ++counted_.incompleteFrames;
  }
  if (whole && newest) {
    size_t size = 0;
    const auto* data = static_cast<const uint8_t*>(arv_buffer_get_image_data(buffer, &size));
    GstBuffer* frame = copyFrame(data, size, arv_buffer_get_image_width(buffer),
                                 arv_buffer_get_image_height(buffer), bytesPerPixel);
    if (frame) {
      markCameraFrame(frame, number, arrival);
      if (appsrc) gst_app_src_push_buffer(GST_APP_SRC(appsrc), frame);
      else gst_buffer_unref(frame);
    }
  }
  arv_stream_push_buffer(stream, buffer);
}

}  // namespace cepci32
