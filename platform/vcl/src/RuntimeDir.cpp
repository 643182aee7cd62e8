#include "RuntimeDir.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace vcl {

namespace {

// Removes the folder it made when the program ends (static destruction).
class PrivateRuntimeDir {
 public:
  PrivateRuntimeDir() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/freeze-runtime-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) return;  // Qt then falls back, and says so
    made_ = pattern;
    setenv("XDG_RUNTIME_DIR", made_.c_str(), 1);
  }
  ~PrivateRuntimeDir() {
    if (made_.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(made_, ignored);
  }
  PrivateRuntimeDir(const PrivateRuntimeDir&) = delete;
  PrivateRuntimeDir& operator=(const PrivateRuntimeDir&) = delete;

 private:
  std::string made_;
};

}  // namespace

void ProvideRuntimeDir() {
  const char* set = std::getenv("XDG_RUNTIME_DIR");
  if (set != nullptr && *set != '\0') return;
  static PrivateRuntimeDir dir;
}

}  // namespace vcl
