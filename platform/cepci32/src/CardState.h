// Everything the simulated card holds between calls. One card per process,
// as with the real card's library.
#ifndef CEPCI32_SRC_CARDSTATE_H
#define CEPCI32_SRC_CARDSTATE_H

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "CardConfig.h"
#include "CardTrace.h"
#include "FrameOutput.h"
#include "FramePacer.h"
#include "FrameSource.h"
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
  std::unique_ptr<FrameSource> source;
  FrameOutput output;
  FramePacer pacer;
  uint64_t grabCalls = 0;
  std::map<int32_t, uint32_t> formatRequests;  // ceSetImageFormat calls by code since ceInit
  uint64_t lastFrame = 0;
};

CardState& card();

}  // namespace cepci32

#endif
