#include "FolderSource.h"

#include "CardReport.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>

namespace cepci32 {
namespace {

bool isPictureName(const std::string& name) {
  if (name.size() < 5) return false;
  std::string ext = name.substr(name.size() - 4);
  for (char& ch : ext) ch = char(std::tolower(static_cast<unsigned char>(ch)));
  return ext == ".bmp" || ext == ".png";
}

// Only regular files are read: a FIFO named like a picture would block the
// read for good (no writer), a device would be read as one endless picture.
bool loadFolderPicture(const std::string& path, Picture& out, std::string& why) {
  struct stat info;
  if (stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
    why = "not a regular file";
    return false;
  }
  return loadPictureFile(path, out, why);
}

}  // namespace

bool FolderSource::load(const std::string& folder, std::string& why) {
  paths_.clear();
  DIR* dir = opendir(folder.c_str());
  if (!dir) {
    why = "cannot open the folder";
    return false;
  }
  std::vector<std::string> names;
  while (const dirent* entry = readdir(dir))
    if (isPictureName(entry->d_name)) names.emplace_back(entry->d_name);
  closedir(dir);
  if (names.empty()) {
    why = "the folder holds no .bmp or .png file";
    return false;
  }
  std::sort(names.begin(), names.end());
  const std::string prefix = folder.back() == '/' ? folder : folder + "/";
  for (const auto& name : names) paths_.push_back(prefix + name);

  // Decoded up to the first picture that decodes; those before it are
  // skipped, and named only once the folder is known to be usable.
  std::vector<std::string> skipped;
  for (const std::string& path : paths_) {
    std::string pictureWhy;
    if (loadFolderPicture(path, picture_, pictureWhy)) break;
    skipped.push_back(path + ": " + pictureWhy);
  }
  if (skipped.size() == paths_.size()) {
    why = "none of its " + std::to_string(paths_.size()) + " pictures decodes (" + skipped.front() + ")";
    return false;
  }
  for (const std::string& line : skipped) reportLine("skipping picture " + line);
  paths_.erase(paths_.begin(), paths_.begin() + long(skipped.size()));
  shown_ = 0;
  return true;
}

bool FolderSource::showFrom(size_t index) {
  while (!paths_.empty()) {
    index %= paths_.size();
    Picture next;
    std::string why;
    if (loadFolderPicture(paths_[index], next, why)) {
      picture_ = std::move(next);
      shown_ = index;
      return true;
    }
    reportLine("skipping picture " + paths_[index] + ": " + why);
    paths_.erase(paths_.begin() + long(index));
  }
  return false;
}

const Picture& FolderSource::picture(uint64_t frameNumber, const VideoSettings&) {
  // Once every picture has stopped decoding, the last one shown stays.
  if (paths_.empty()) return picture_;
  // Frame numbers start at 1: the first grab shows the first picture.
  const size_t index = size_t((frameNumber == 0 ? 0 : frameNumber - 1) % paths_.size());
  if (index != shown_) showFrom(index);
  return picture_;
}

}  // namespace cepci32
