#include "FolderSource.h"

#include <dirent.h>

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
  shown_ = 0;
  std::string pictureWhy;
  if (!loadPictureFile(paths_[0], picture_, pictureWhy)) {
    why = paths_[0] + ": " + pictureWhy;
    return false;
  }
  return true;
}

const Picture& FolderSource::picture(uint64_t frameNumber, const VideoSettings&) {
  // Frame numbers start at 1: the first grab shows the first picture.
  const size_t index = size_t((frameNumber == 0 ? 0 : frameNumber - 1) % paths_.size());
  if (index != shown_) {
    // A picture that cannot be decoded (changed or removed since ceInit)
    // leaves the previous one on show rather than failing the grab.
    Picture next;
    std::string why;
    if (loadPictureFile(paths_[index], next, why)) picture_ = std::move(next);
    shown_ = index;
  }
  return picture_;
}

}  // namespace cepci32
