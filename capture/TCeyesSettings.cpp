// The video-setting properties: each read asks the card, each write goes
// straight to it. The card's answers are not checked; a read returns what
// the card wrote to its outputs.
#include "TCeyes.h"

// The table is built on the first call and every later call returns the same object, so the
// reference can be kept. Nothing ties the pairs to the enumeration at compile time: an enumerator
// added in TCeyesSettings.h needs its name and ordinal here too.
const TEnumInfo& VideoStandardInfo() {
  static const TEnumInfo info{"TCeyesVideoStandard", {{"cvsPAL", 0}, {"cvsNTSC", 1}}};
  return info;
}
const TEnumInfo& VideoSourceInfo() {
  static const TEnumInfo info{"TCeyesVideoSource", {{"cvsComposite", 0}, {"cvsSVideo", 1}}};
  return info;
}
// The one table that starts below zero. An entry's place is not its ordinal here: chfL0C3 stands
// second in the list but has ordinal 0, so look entries up by their number and not by their
// position.
const TEnumInfo& HorizontalFilterInfo() {
  static const TEnumInfo info{
      "TCeyesHorizontalFilter",
      {{"chfBest", -1}, {"chfL0C3", 0}, {"chfL3C3", 1}, {"chfL4C4a", 2}, {"chfL5C4", 3}, {"chfL4C4b", 4}}};
  return info;
}
const TEnumInfo& FieldInfo() {
  static const TEnumInfo info{"TCeyesField", {{"cfEven", 0}, {"cfOdd", 1}}};
  return info;
}
const TEnumInfo& CaptureModeInfo() {
  static const TEnumInfo info{"TCeyesCaptureMode", {{"ccmField", 0}, {"ccmFrame", 1}, {"ccmAuto", 2}}};
  return info;
}
const TEnumInfo& AcqInterlaceInfo() {
  static const TEnumInfo info{"TCeyesAcqInterlace", {{"caiNormal", 0}, {"caiReverse", 1}}};
  return info;
}

// The four colour values travel together: one read refreshes all four.
void TCeyes::ReadColourSettings() const { ceGetBCHS(&brightness_, &contrast_, &hue_, &saturation_); }
// Both centres are refreshed even when only one is wanted. The method is const yet has its members
// written, so horzCenter_ and vertCenter_ have to stay mutable.
void TCeyes::ReadFraming() const { ceGetVideoFraming(&horzCenter_, &vertCenter_); }

// A member is only the landing place of the latest read, never a cache to answer from: asking for
// all four colour values makes four calls to the card. If a call leaves an output unwritten, the
// getter returns what the member held before.
int32_t TCeyes::Brightness() const { ReadColourSettings(); return brightness_; }
int32_t TCeyes::Contrast() const { ReadColourSettings(); return contrast_; }
int32_t TCeyes::Hue() const { ReadColourSettings(); return hue_; }
int32_t TCeyes::Saturation() const { ReadColourSettings(); return saturation_; }
// -1 tells the card to leave that value as it is.
void TCeyes::SetBrightness(int32_t value) { ceSetBCHS(value, -1, -1, -1); }
// Because -1 means "leave alone", it cannot itself be set: SetContrast(-1) sends -1 four times and
// changes nothing.
void TCeyes::SetContrast(int32_t value) { ceSetBCHS(-1, value, -1, -1); }
void TCeyes::SetHue(int32_t value) { ceSetBCHS(-1, -1, value, -1); }
void TCeyes::SetSaturation(int32_t value) { ceSetBCHS(-1, -1, -1, value); }

int32_t TCeyes::HorzCenter() const { ReadFraming(); return horzCenter_; }
int32_t TCeyes::VertCenter() const { ReadFraming(); return vertCenter_; }
// The other centre's place is filled with -1, as in the colour setters, so the current framing is
// not read first.
void TCeyes::SetHorzCenter(int32_t value) { ceSetVideoFraming(value, -1); }
void TCeyes::SetVertCenter(int32_t value) { ceSetVideoFraming(-1, value); }

// Any nonzero answer reads as true, while the setters send exactly 1 or 0.
bool TCeyes::ImageFlip() const { return ceGetImageFlip() != 0; }
void TCeyes::SetImageFlip(bool value) { ceSetImageFlip(value ? 1 : 0); }
bool TCeyes::ErrorDiffusion() const { return ceGetErrorDiffusion() != 0; }
void TCeyes::SetErrorDiffusion(bool value) { ceSetErrorDiffusion(value ? 1 : 0); }
bool TCeyes::AdaptSourceSize() const { return ceGetAdaptSourceSize() != 0; }
void TCeyes::SetAdaptSourceSize(bool value) { ceSetAdaptSourceSize(value ? 1 : 0); }

// Enumerations travel as their ordinals, widened with their sign.
TCeyesVideoStandard TCeyes::VideoStandard() const { return static_cast<TCeyesVideoStandard>(ceGetVideoStandard()); }
void TCeyes::SetVideoStandard(TCeyesVideoStandard value) { ceSetVideoStandard(static_cast<int32_t>(value)); }
// The cast does not check the range: an answer of 2 would come back as a value equal to neither
// cvsComposite nor cvsSVideo.
TCeyesVideoSource TCeyes::VideoSource() const { return static_cast<TCeyesVideoSource>(ceGetVideoSource()); }
void TCeyes::SetVideoSource(TCeyesVideoSource value) { ceSetVideoSource(static_cast<int32_t>(value)); }
TCeyesHorizontalFilter TCeyes::HorizontalFilter() const {
  return static_cast<TCeyesHorizontalFilter>(ceGetHorizontalFilter());
}
// Here -1 is a real setting: chfBest is sent as the 32-bit -1, and an answer of -1 casts back to
// chfBest because the enumeration's base type is signed.
void TCeyes::SetHorizontalFilter(TCeyesHorizontalFilter value) { ceSetHorizontalFilter(static_cast<int32_t>(value)); }
TCeyesField TCeyes::Field() const { return static_cast<TCeyesField>(ceGetField()); }
void TCeyes::SetField(TCeyesField value) { ceSetField(static_cast<int32_t>(value)); }
TCeyesCaptureMode TCeyes::CaptureMode() const { return static_cast<TCeyesCaptureMode>(ceGetCaptureMode()); }
void TCeyes::SetCaptureMode(TCeyesCaptureMode value) { ceSetCaptureMode(static_cast<int32_t>(value)); }
TCeyesAcqInterlace TCeyes::AcqInterlace() const { return static_cast<TCeyesAcqInterlace>(ceGetAcqInterlace()); }
void TCeyes::SetAcqInterlace(TCeyesAcqInterlace value) { ceSetAcqInterlace(static_cast<int32_t>(value)); }
