#include "CardSources.h"

#include <gst/gst.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <mutex>

#include "FileSource.h"
#include "FolderSource.h"
#include "GstSource.h"
#include "SceneSource.h"

namespace cepci32 {
namespace {

enum class FileKind { Missing, Folder, Picture, Video };

// A picture file is known by its first bytes, not its name: anything else
// that exists is handed to the pipeline to decode as video.
FileKind classifyFile(const std::string& path) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) return FileKind::Missing;
  if (S_ISDIR(info.st_mode)) return FileKind::Folder;
  char head[8] = {};
  std::ifstream in(path, std::ios::binary);
  in.read(head, sizeof head);
  const bool bmp = in.gcount() >= 2 && head[0] == 'B' && head[1] == 'M';
  const bool png = in.gcount() == 8 && std::memcmp(head, "\x89PNG\r\n\x1a\n", 8) == 0;
  return bmp || png ? FileKind::Picture : FileKind::Video;
}

bool initGStreamer(std::string& why) {
  static std::once_flag once;
  static bool ready = false;
  static std::string failure;
  std::call_once(once, [] {
    GError* error = nullptr;
    ready = gst_init_check(nullptr, nullptr, &error);
    if (!ready) failure = error ? error->message : "unknown reason";
    if (error) g_error_free(error);
  });
  if (!ready) why = "GStreamer does not start: " + failure;
  return ready;
}

bool openLive(CardState& c, LivePlan plan, const std::string& what, std::string& why) {
  std::string liveWhy;
  if (!initGStreamer(liveWhy)) {
    why = "CEPCI32_SOURCE: " + liveWhy;
    return false;
  }
  const OutputShape powerOn{kPowerOnWidth, kPowerOnHeight, kPowerOnFormat};
  auto live = std::make_unique<GstSource>(std::move(plan), powerOn, VideoSettings());
  if (!live->start(liveWhy)) {
    why = "CEPCI32_SOURCE: cannot use " + what + ": " + liveWhy;
    return false;
  }
  c.live = std::move(live);
  return true;
}

bool openFile(CardState& c, const std::string& path, std::string& why) {
  const std::string quoted = "\"" + path + "\"";
  std::string fileWhy;
  switch (classifyFile(path)) {
    case FileKind::Missing:
      why = "CEPCI32_SOURCE: cannot use file " + quoted + ": " + std::strerror(errno);
      return false;
    case FileKind::Folder: {
      auto folder = std::make_unique<FolderSource>();
      if (!folder->load(path, fileWhy)) {
        why = "CEPCI32_SOURCE: cannot use picture folder " + quoted + ": " + fileWhy;
        return false;
      }
      c.source = std::move(folder);
      return true;
    }
    case FileKind::Video:
      return openLive(c, {LiveKind::VideoFile, path}, "video file " + quoted, why);
    case FileKind::Picture: break;
  }
  auto file = std::make_unique<FileSource>();
  if (!file->load(path, fileWhy)) {
    why = "CEPCI32_SOURCE: cannot use picture file " + quoted + ": " + fileWhy;
    return false;
  }
  c.source = std::move(file);
  return true;
}

}  // namespace

bool openCardSource(CardState& c, std::string& why) {
  c.source.reset();
  c.live.reset();
  switch (c.config.source) {
    case SourceKind::File: return openFile(c, c.config.filePath, why);
    case SourceKind::Device: {
      const std::string& path = c.config.devicePath;
      struct stat info;
      if (stat(path.c_str(), &info) != 0) {
        why = "CEPCI32_SOURCE: cannot use device \"" + path + "\": " + std::strerror(errno);
        return false;
      }
      return openLive(c, {LiveKind::Device, path}, "device \"" + path + "\"", why);
    }
    case SourceKind::Pipeline:
      return openLive(c, {LiveKind::Description, c.config.description},
                      "pipeline \"" + c.config.description + "\"", why);
    case SourceKind::Camera: {
      const std::string& name = c.config.cameraName;
      return openLive(c, {LiveKind::Camera, name},
                      name.empty() ? std::string("the first camera") : "camera \"" + name + "\"", why);
    }
    case SourceKind::Scene: break;
  }
  c.source = std::make_unique<SceneSource>(c.config.seed);
  return true;
}

}  // namespace cepci32
