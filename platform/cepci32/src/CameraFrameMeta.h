// A camera frame's number (frames the camera sent, whole or not, since the
// source opened) and the moment its last packet came, carried on its buffer
// through the conversion pipeline in a custom meta.
#ifndef CEPCI32_SRC_CAMERAFRAMEMETA_H
#define CEPCI32_SRC_CAMERAFRAMEMETA_H

#include <gst/gst.h>

#include <chrono>
#include <cstdint>

namespace cepci32 {

void markCameraFrame(GstBuffer* buffer, uint64_t number, std::chrono::steady_clock::time_point arrival);

// False for a buffer without them.
bool cameraFrame(GstBuffer* buffer, uint64_t& number, std::chrono::steady_clock::time_point& arrival);

}  // namespace cepci32

#endif
