// The card's video settings as the C functions keep and report them, with
// the range each one is clamped to and the values a freshly opened card has.
#ifndef CEPCI32_SRC_VIDEOSETTINGS_H
#define CEPCI32_SRC_VIDEOSETTINGS_H

#include <cstdint>

#include "CEPCI32.h"

namespace cepci32 {

struct SettingRange {
  int32_t min;
  int32_t max;
  bool boolean = false;  // any nonzero value means true, kept as 1
  int32_t clamp(int32_t value) const {
    if (boolean) return value != 0;
    return value < min ? min : value > max ? max : value;
  }
  bool holds(int32_t value) const { return value >= min && value <= max; }
};

constexpr SettingRange kColourRange{0, 100};  // brightness, contrast, hue, saturation
constexpr int32_t kColourNeutral = 50;
constexpr SettingRange kHorzCentreRange{0, 8};
constexpr SettingRange kVertCentreRange{0, 4};
constexpr int32_t kHorzCentreNeutral = 4;
constexpr int32_t kVertCentreNeutral = 2;
constexpr SettingRange kBooleanRange{0, 1, true};
constexpr SettingRange kTwoChoiceRange{0, 1};  // an enumeration of two values
constexpr SettingRange kCaptureModeRange{0, 2};
constexpr SettingRange kHorizontalFilterRange{-1, 4};

constexpr int32_t kVideoStandardPal = 0;
constexpr int32_t kVideoStandardNtsc = 1;
constexpr int32_t kVideoSourceComposite = 0;
constexpr int32_t kVideoSourceSVideo = 1;

struct VideoSettings {
  int32_t brightness = kColourNeutral;
  int32_t contrast = kColourNeutral;
  int32_t hue = kColourNeutral;
  int32_t saturation = kColourNeutral;
  int32_t horzCentre = kHorzCentreNeutral;
  int32_t vertCentre = kVertCentreNeutral;
  CeRect videoRect{0, 0, 640, 480};
  int32_t acqInterlace = 0;
  int32_t adaptSourceSize = 1;
  int32_t captureMode = 2;
  int32_t errorDiffusion = 0;
  int32_t field = 0;
  int32_t horizontalFilter = 0;
  int32_t imageFlip = 1;  // 1 = upright picture
  int32_t videoSource = kVideoSourceComposite;
  int32_t videoStandard = kVideoStandardNtsc;
};

// The settings the inspection station runs with: power-on values except
// saturation, which the station stores as 1.
inline VideoSettings stationSettings() {
  VideoSettings settings;
  settings.saturation = 1;
  return settings;
}

}  // namespace cepci32

#endif
