/*
 * Opens the configured source for the card. openCardSource drops whatever was open, then fills
 * either c.source (scene, picture, folder) or c.live (video file, device, pipeline, camera), and
 * c.config must be filled in before it runs. For a path, classifyFile inspects the file itself and
 * openFile picks the loader from the result. Each failure returns false with a reason that names
 * the source tried.
 */
#include "CardSources.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "FileSource.h"
#include "FolderSource.h"
#include "LiveOpen.h"
#include "SceneSource.h"

namespace cepci32 {
namespace {

// Missing stands for any failure to open or examine the file, such as a denied permission, and
// errno then holds the cause.
enum class FileKind { Missing, Folder, NotRegular, Picture, Video };

// A picture file is known by its first bytes, not its name: any other
// regular file is handed to the pipeline to decode as video. The file is
// opened without waiting, so a FIFO with no writer is refused rather than
// holding ceInit (and the station's start) for good; a device or a socket
// is no picture either.
FileKind classifyFile(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  // Opening a socket fails with ENXIO, so that error means the path exists but is of the wrong
  // kind. A FIFO opens here and is caught by the S_ISREG test below.
  if (fd < 0) return errno == ENXIO ? FileKind::NotRegular : FileKind::Missing;
  struct stat info;
  FileKind kind = FileKind::Missing;
  if (fstat(fd, &info) != 0) {
    kind = FileKind::Missing;
  } else if (S_ISDIR(info.st_mode)) {
    kind = FileKind::Folder;
  } else if (!S_ISREG(info.st_mode)) {
    kind = FileKind::NotRegular;
  } else {
    unsigned char head[8] = {};
    ssize_t got = 0;
    // A read may return fewer bytes than asked, so it is repeated until 8 are in, the file ends or
    // an error occurs. An empty file leaves got at 0 and is classed as Video.
    while (got < ssize_t(sizeof head)) {
      const ssize_t n = read(fd, head + got, sizeof head - size_t(got));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += n;
    }
    const bool bmp = got >= 2 && head[0] == 'B' && head[1] == 'M';
    const bool png = got == 8 && std::memcmp(head, "\x89PNG\r\n\x1a\n", 8) == 0;
    kind = bmp || png ? FileKind::Picture : FileKind::Video;
  }
  // close may change errno, which openFile still needs for its message about a Missing file.
  const int saved = errno;
  close(fd);
  errno = saved;
  return kind;
}

// The live source starts at the power-on size and format, not at c.width, c.height and c.format.
// `what` arrives already quoted, ready for the message.
bool openLive(CardState& c, const LivePlan& plan, const std::string& what, std::string& why) {
  const OutputShape powerOn{kPowerOnWidth, kPowerOnHeight, kPowerOnFormat};
  std::string liveWhy;
  c.live = openLiveSource(plan, powerOn, liveWhy);
  if (!c.live) why = "CEPCI32_SOURCE: cannot use " + what + ": " + liveWhy;
  return c.live != nullptr;
}

bool openFile(CardState& c, const std::string& path, std::string& why) {
  const std::string quoted = "\"" + path + "\"";
  std::string fileWhy;
  switch (classifyFile(path)) {
    case FileKind::Missing:
      // errno here is the one classifyFile preserved; a library call added in between could
      // replace it.
      why = "CEPCI32_SOURCE: cannot use file " + quoted + ": " + std::strerror(errno);
      return false;
    case FileKind::NotRegular:
      why = "CEPCI32_SOURCE: cannot use file " + quoted + ": not a regular file or folder";
      return false;
    case FileKind::Folder: {
      // Loaded through a local pointer and moved into c.source only on success, so a failed load
      // leaves c.source empty.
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
  // Both are cleared first, so a failed open leaves neither set, and the old source is destroyed
  // before the new one is opened.
  c.source.reset();
  c.live.reset();
  switch (c.config.source) {
    case SourceKind::File: return openFile(c, c.config.filePath, why);
    case SourceKind::Device: {
      const std::string& path = c.config.devicePath;
      struct stat info;
      // Only checks that the path can be reached, which gives the system's own reason for a wrong
      // path; whether it is a usable capture device is left to openLiveSource.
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
