// The shared card library as the station loads it, without the static copy
// the other card tests link: on the scene it maps neither GStreamer nor
// Aravis; at the first live source other than a camera it opens its
// live-sources module from beside its own file and runs the source, still
// without Aravis (the cameras' module, which has it, is the station's camera
// tests' to open); a copy of the library with no module beside it refuses a
// live source, saying which file it looked for, and still runs the scene.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "card_support.h"

namespace {

using cardtest::CardSession;

bool mapped(const std::string& name) {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line))
    if (line.find(name) != std::string::npos) return true;
  return false;
}

std::string libraryFile() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&ceInit), &info) == 0 || !info.dli_fname) return "";
  char resolved[PATH_MAX];
  return realpath(info.dli_fname, resolved) ? resolved : "";
}

TEST(CardLiveModule, MapsGStreamerOnlyForALiveSourceAndAravisOnlyForACamera) {
  ASSERT_NE(libraryFile().find("/libCEPCI32.so"), std::string::npos) << "the shared library is not the card here";
  std::vector<uint8_t> frame(640 * 480 * 3);
  {
    CardSession card({{"CEPCI32_SOURCE", "scene"}});
    ASSERT_EQ(card.initResult(), 0);
    EXPECT_EQ(ceGrabImage(frame.data()), 0);
  }
  for (const char* library : {"libgstreamer-1.0", "libaravis", "-sources.so"})
    EXPECT_FALSE(mapped(library)) << library << " is mapped on the scene";

  CardSession card({{"CEPCI32_SOURCE", "gst:videotestsrc pattern=ball is-live=true"}});
  ASSERT_EQ(card.initResult(), 0);
  std::fill(frame.begin(), frame.end(), 0);
  ASSERT_EQ(ceGrabImage(frame.data()), 0);
  EXPECT_NE(std::count(frame.begin(), frame.end(), 0), std::ptrdiff_t(frame.size())) << "the ball never came";
  const std::string module = std::filesystem::path(libraryFile()).parent_path() / "cepci32/live-sources.so";
  EXPECT_TRUE(mapped(module)) << module;
  EXPECT_TRUE(mapped("libgstreamer-1.0"));
  for (const char* library : {"libaravis", "camera-sources.so"})
    EXPECT_FALSE(mapped(library)) << library << " is mapped for a pipeline";
}

TEST(CardLiveModule, ACopyWithoutItsModuleRefusesALiveSourceAndSaysWhere) {
  const std::filesystem::path folder = cardtest::temporaryPath("lone_library");
  std::filesystem::create_directories(folder);
  const std::filesystem::path copy = folder / "libCEPCI32.so.1";
  std::filesystem::copy_file(libraryFile(), copy, std::filesystem::copy_options::overwrite_existing);
  // A second copy of the card in this process, with state of its own.
  void* library = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  auto* init = reinterpret_cast<int32_t (*)()>(dlsym(library, "ceInit"));
  auto* exit = reinterpret_cast<int32_t (*)()>(dlsym(library, "ceExit"));
  ASSERT_TRUE(init && exit);

  cardtest::setCardEnvironment({{"CEPCI32_SOURCE", "gst:videotestsrc"}});
  int32_t result = 0;
  const std::string said = cardtest::captureStderr([&] { result = init(); });
  EXPECT_NE(result, 0);
  EXPECT_EQ(said, "CEPCI32: CEPCI32_SOURCE: cannot use pipeline \"videotestsrc\": the live sources cannot be loaded: " +
                      (folder / "cepci32/live-sources.so").string() +
                      ": cannot open shared object file: No such file or directory\n");

  cardtest::setCardEnvironment({{"CEPCI32_SOURCE", "scene"}});
  EXPECT_EQ(init(), 0);
  EXPECT_EQ(exit(), 0);
  std::filesystem::remove_all(folder);
}

}  // namespace
