// The card's configuration, taken from the environment at each ceInit.
#ifndef CEPCI32_SRC_CARDCONFIG_H
#define CEPCI32_SRC_CARDCONFIG_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace cepci32 {

// File covers a picture file, a video file and a folder of pictures; the
// card tells them apart when it opens the source.
enum class SourceKind { Scene, File, Device, Pipeline, Camera };

struct CardConfig {
  // CEPCI32_SOURCE: scene | file:PATH | device:PATH | gst:DESCRIPTION | genicam:NAME
  SourceKind source = SourceKind::Scene;
  std::string filePath;     // file:
  std::string devicePath;   // device:
  std::string description;  // gst:
  std::string cameraName;   // genicam: (empty: the first camera found)
  uint32_t seed = 1;                      // CEPCI32_SEED
  bool pacing = true;                     // CEPCI32_PACING: on | off
  // CEPCI32_FAIL: injected faults.
  bool failInit = false;
  bool failEveryGrab = false;
  uint32_t failEveryNthGrab = 0;  // 0 = none
  std::vector<std::pair<uint32_t, uint32_t>> refusedSizes;
  // format=N refuses every request for code N; format=N@K lets the first
  // K-1 requests for it through and refuses the K-th and every later one
  // (a card that takes a format at start and refuses it a moment later).
  struct RefusedFormat {
    int32_t code;
    uint32_t fromRequest;
  };
  std::vector<RefusedFormat> refusedFormats;
  std::string tracePath;  // CEPCI32_TRACE
};

// Reads the CEPCI32_* variables. An empty variable counts as unset. On a
// value the card cannot use, returns false and says why in one line.
bool readCardConfig(CardConfig& config, std::string& why);

}  // namespace cepci32

#endif
