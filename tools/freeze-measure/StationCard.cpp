#include "StationCard.h"

#include "CEPCI32.h"
#include "FrameFile.h"
#include "TCeyesSettings.h"

namespace measure {

bool openStationCard(std::string& why) {
  if (ceInit() != 0) {
    why = "cannot open the card (ceInit failed)";
    return false;
  }
  // The capture control's constructor writes these; the window's stored
  // settings then keep them but for the saturation, which it stores as 1,
  // and the framing, stored at its centre.
  ceSetVideoStandard(cvsNTSC);
  ceSetVideoSource(cvsComposite);
  ceSetBCHS(50, 50, 50, 1);
  ceSetVideoFraming(4, 2);
  ceSetImageFlip(1);
  ceSetAcqInterlace(caiNormal);
  ceSetCaptureMode(ccmAuto);
  ceSetField(cfEven);
  ceSetAdaptSourceSize(1);
  ceSetHorizontalFilter(chfL0C3);
  ceSetErrorDiffusion(0);
  const int32_t kFormat24Bits = 4;
  if (ceSetImageFormat(kFormat24Bits) != 0) {
    why = "the card refuses 24 bits a pixel";
    ceExit();
    return false;
  }
  if (ceSetCaptureSize(kFrameWidth, kFrameHeight) != 0) {
    why = "the card refuses 640 x 480";
    ceExit();
    return false;
  }
  // Every grab writes the size and format in force into a frame of
  // kFrameBytes: they must be the ones just set.
  uint16_t width = 0, height = 0;
  ceGetCaptureSize(&width, &height);
  if (width != kFrameWidth || height != kFrameHeight || ceGetImageFormat() != kFormat24Bits) {
    why = "the card does not report 640 x 480 at 24 bits";
    ceExit();
    return false;
  }
  return true;
}

double cardFramePeriod() { return ceGetVideoStandard() == cvsPAL ? 1.0 / 25 : 1001.0 / 30000; }

void closeCard() { ceExit(); }

}  // namespace measure
