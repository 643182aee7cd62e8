/*
 * Points an unset FREEZE_DRIVE_D at a folder under the user's data, trying XDG_DATA_HOME before
 * HOME, and leaves it unset where neither is an absolute path.
 */
#include "DesktopDrive.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

void MapDriveDForDesktopStart() {
  if (std::getenv("FREEZE_DRIVE_D")) return;
  std::filesystem::path data;
  const char* xdgData = std::getenv("XDG_DATA_HOME");
  // A relative XDG_DATA_HOME is invalid and is to be ignored.
  if (xdgData && xdgData[0] == '/') {
    data = xdgData;
  } else if (const char* home = std::getenv("HOME"); home && home[0] == '/') {
    data = std::filesystem::path(home) / ".local" / "share";
  } else {
    return;
  }
  const std::filesystem::path drive = data / "freeze" / "d";
  std::error_code ignored;
  std::filesystem::create_directories(drive / "temp", ignored);
  // setenv copies the text, so the variable outlives the local path.
  setenv("FREEZE_DRIVE_D", drive.c_str(), 1);
}
