// Everything the simulated card holds between calls. One card per process,
// as with the real card's library.
#ifndef CEPCI32_SRC_CARDSTATE_H
#define CEPCI32_SRC_CARDSTATE_H

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "CardConfig.h"
#include "CardTrace.h"
#include "FrameOutput.h"
#include "FramePacer.h"
#include "FrameSource.h"
#include "LiveSource.h"
#include "VideoSettings.h"

namespace cepci32 {

// Capture sizes the card takes, in each direction.
constexpr uint16_t kMinCaptureSide = 1;
constexpr uint16_t kMaxCaptureSide = 1024;
constexpr uint16_t kPowerOnWidth = 640;
constexpr uint16_t kPowerOnHeight = 480;
constexpr int32_t kPowerOnFormat = kFormat24;

// Results of the C functions besides 0 (success).
constexpr int32_t kNotOpen = 1;       // before ceInit, after ceExit, or ceInit failed
constexpr int32_t kRefused = 2;       // a size, format or argument the card does not take
constexpr int32_t kGrabFailed = 3;    // an injected grab fault
constexpr int32_t kNoFrame = 4;       // a live source gave no frame in time
constexpr int32_t kInitFailed = 1;

struct CardState {
  std::mutex mutex;  // the station calls from one thread; tests may not
  bool open = false;
  CardConfig config;
  CardTrace trace;
  VideoSettings settings;
  uint16_t width = kPowerOnWidth;
  uint16_t height = kPowerOnHeight;
  int32_t format = kPowerOnFormat;
  // Exactly one of the two while open: a frame source the card paces and
  // converts itself, or a live source that delivers finished frames.
  std::unique_ptr<FrameSource> source;
  std::unique_ptr<LiveSource> live;
  FrameOutput output;
  FramePacer pacer;
  uint64_t grabCalls = 0;
  std::map<int32_t, uint32_t> formatRequests;  // ceSetImageFormat calls by code since ceInit
  uint64_t lastFrame = 0;
  // When the card library received the frame of the last successful grab.
  std::chrono::steady_clock::time_point lastArrival{};
  CameraStatistics tracedStatistics;  // a camera's counts as last traced
};

CardState& card();

}  // namespace cepci32

#endif
