/*
 * Carries a frame's number and arrival time on its GStreamer buffer as two unsigned 64-bit fields
 * of a custom meta. Writer and reader each register the meta first, so either may run first.
 */
#include "CameraFrameMeta.h"

namespace cepci32 {
namespace {

// The meta's fields are set and read through GStreamer, which also carries
// the buffer from thread to thread.
constexpr const char* kCameraFrameMeta = "Cepci32CameraFrameMeta";

void registerCameraFrameMeta() {
  // A static local's initialiser runs once, even when threads arrive together, so the name is
  // registered a single time.
  static const bool registered = [] {
    // Without tags the meta is tied to no property such as size or format, so converting elements
    // can copy it.
    static const gchar* noTags[] = {nullptr};
    return gst_meta_register_custom(kCameraFrameMeta, noTags, nullptr, nullptr, nullptr) != nullptr;
  }();
  (void)registered;
}

}  // namespace

void markCameraFrame(GstBuffer* buffer, uint64_t number, std::chrono::steady_clock::time_point arrival) {
  registerCameraFrameMeta();
  GstCustomMeta* meta = gst_buffer_add_custom_meta(buffer, kCameraFrameMeta);
  if (!meta) return;
  const auto arrivalNs = std::chrono::duration_cast<std::chrono::nanoseconds>(arrival.time_since_epoch()).count();
  // The variadic call converts nothing, so each value must be cast to the exact width its G_TYPE
  // names.
  gst_structure_set(gst_custom_meta_get_structure(meta), "number", G_TYPE_UINT64, guint64(number), "last-packet",
                    G_TYPE_UINT64, guint64(arrivalNs), nullptr);
}

bool cameraFrame(GstBuffer* buffer, uint64_t& number, std::chrono::steady_clock::time_point& arrival) {
  registerCameraFrameMeta();
  GstCustomMeta* meta = gst_buffer_get_custom_meta(buffer, kCameraFrameMeta);
  if (!meta) return false;
  const GstStructure* fields = gst_custom_meta_get_structure(meta);
  // Read into locals first, so the caller's values stay untouched unless both fields are present.
  guint64 counted = 0, lastPacketNs = 0;
  if (!gst_structure_get_uint64(fields, "number", &counted) ||
      !gst_structure_get_uint64(fields, "last-packet", &lastPacketNs))
    return false;
  number = counted;
  arrival = std::chrono::steady_clock::time_point(std::chrono::nanoseconds(lastPacketNs));
  return true;
}

}  // namespace cepci32
