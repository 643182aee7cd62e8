// What a live source is asked to show: the kind of source and its target,
// as CEPCI32_SOURCE names them. Free of GStreamer, so that the card can
// plan a live source before the library that runs it is loaded.
#ifndef CEPCI32_SRC_LIVEPLAN_H
#define CEPCI32_SRC_LIVEPLAN_H

#include <string>

namespace cepci32 {

enum class LiveKind {
  Device,       // a V4L2 device path: paces itself
  Description,  // any GStreamer source description: paces itself
  VideoFile,    // a file decodebin can play: played at the standard's rate, looping
  Camera,       // a GenICam camera by name: its frames come through an appsrc
};

struct LivePlan {
  LiveKind kind;
  std::string target;  // device path, description, file path or camera name
};

}  // namespace cepci32

#endif
