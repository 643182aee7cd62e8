// The card's video settings as enumerations. The ordinals are what the card
// receives and returns, so they are part of the interface.
#ifndef CAPTURE_TCEYESSETTINGS_H
#define CAPTURE_TCEYESSETTINGS_H

#include <cstdint>

#include "vcl/TypInfo.h"

enum TCeyesVideoStandard : int8_t { cvsPAL = 0, cvsNTSC = 1 };
enum TCeyesVideoSource : int8_t { cvsComposite = 0, cvsSVideo = 1 };
enum TCeyesHorizontalFilter : int8_t { chfBest = -1, chfL0C3 = 0, chfL3C3 = 1, chfL4C4a = 2, chfL5C4 = 3, chfL4C4b = 4 };
enum TCeyesField : int8_t { cfEven = 0, cfOdd = 1 };
enum TCeyesCaptureMode : int8_t { ccmField = 0, ccmFrame = 1, ccmAuto = 2 };
enum TCeyesAcqInterlace : int8_t { caiNormal = 0, caiReverse = 1 };

const TEnumInfo& VideoStandardInfo();
const TEnumInfo& VideoSourceInfo();
const TEnumInfo& HorizontalFilterInfo();
const TEnumInfo& FieldInfo();
const TEnumInfo& CaptureModeInfo();
const TEnumInfo& AcqInterlaceInfo();

#endif
