/*
 * Initialises GStreamer once per process, then builds a GstSource for the plan and hands it over
 * only after it has started.
 */
#include "LiveOpen.h"

#include <gst/gst.h>

#include <mutex>

#include "GstSource.h"

namespace cepci32 {
namespace {

bool initGStreamer(std::string& why) {
  static std::once_flag once;
  static bool ready = false;
  static std::string failure;
  // The outcome stays in the statics, so a failed initialisation is not retried: later calls
  // report the same reason.
  std::call_once(once, [] {
    GError* error = nullptr;
    ready = gst_init_check(nullptr, nullptr, &error);
    if (!ready) failure = error ? error->message : "unknown reason";
    if (error) g_error_free(error);
  });
  if (!ready) why = "GStreamer does not start: " + failure;
  return ready;
}

}  // namespace

std::unique_ptr<LiveSource> openLiveSource(const LivePlan& plan, const OutputShape& shape, std::string& why) {
  if (!initGStreamer(why)) return nullptr;
  auto live = std::make_unique<GstSource>(plan, shape, VideoSettings());
  if (!live->start(why)) return nullptr;
  return live;
}

}  // namespace cepci32
