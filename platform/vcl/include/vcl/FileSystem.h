// Program paths. The station's paths are Windows paths with a drive letter
// ("d:/temp/bu.bmp"); each drive stands for a host directory given by the
// setting FREEZE_DRIVE_<LETTER> (for example FREEZE_DRIVE_D=/srv/freeze/d).
// Paths without a drive letter are host paths and pass unchanged.
#ifndef VCL_FILESYSTEM_H
#define VCL_FILESYSTEM_H

#include "vcl/System.h"

// The host path for `programPath`; false when its drive is not set.
// Both '/' and '\' separate folders. "..", which could leave the drive's
// directory, is refused (false).
bool ResolveProgramPath(const String& programPath, String& hostPath);

#endif
