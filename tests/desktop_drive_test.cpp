// Drive d: for a desktop start: mapped under the user's data only when no
// one set FREEZE_DRIVE_D, with the folder a save needs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "DesktopDrive.h"
#include "support/TempDir.h"

using namespace test_support;
namespace fs = std::filesystem;

namespace {

void SetOrUnset(const char* name, const std::optional<std::string>& value) {
  if (value) {
    setenv(name, value->c_str(), 1);
  } else {
    unsetenv(name);
  }
}

struct Start {
  const char* name;
  std::optional<std::string> drive, xdgData, home;  // unset when nullopt
  std::optional<std::string> mapped;                 // FREEZE_DRIVE_D afterwards
};

TEST(DesktopDrive, MapsDriveDOnlyWhenUnset) {
  TempDir dir;
  const std::string root = dir.str();
  const Start starts[] = {
      {"desktop start", std::nullopt, root + "/data", root + "/home", root + "/data/freeze/d"},
      {"no XDG_DATA_HOME", std::nullopt, std::nullopt, root + "/home", root + "/home/.local/share/freeze/d"},
      {"relative XDG_DATA_HOME is ignored", std::nullopt, "data", root + "/home",
       root + "/home/.local/share/freeze/d"},
      {"set drive kept", "/srv/d", root + "/data", root + "/home", "/srv/d"},
      {"empty drive stays unmapped", "", root + "/data", root + "/home", ""},
      {"no home at all", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& s : starts) {
    SCOPED_TRACE(s.name);
    SetOrUnset("FREEZE_DRIVE_D", s.drive);
    SetOrUnset("XDG_DATA_HOME", s.xdgData);
    SetOrUnset("HOME", s.home);
    MapDriveDForDesktopStart();
    const char* mapped = std::getenv("FREEZE_DRIVE_D");
    EXPECT_EQ(mapped ? std::optional<std::string>(mapped) : std::nullopt, s.mapped);
    if (!s.drive && s.mapped) {
      EXPECT_TRUE(fs::is_directory(*s.mapped + "/temp"));
    }
  }
}

TEST(DesktopDrive, UnmakeableFolderStillMapsTheDrive) {
  TempDir dir;
  // A file where the data folder should be: temp/ cannot be made, and the
  // save later reports so, as for any drive without temp/.
  const fs::path blocked = dir.path() / "data";
  { std::ofstream(blocked) << "not a folder\n"; }
  unsetenv("FREEZE_DRIVE_D");
  setenv("XDG_DATA_HOME", blocked.c_str(), 1);
  MapDriveDForDesktopStart();
  ASSERT_NE(std::getenv("FREEZE_DRIVE_D"), nullptr);
  EXPECT_EQ(std::string(std::getenv("FREEZE_DRIVE_D")), (blocked / "freeze" / "d").string());
  unsetenv("FREEZE_DRIVE_D");
}

}  // namespace
