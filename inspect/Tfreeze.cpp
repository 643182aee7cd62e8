#include "Tfreeze.h"

#include "CrossLocate.h"
#include "FramePixels.h"
#include "SpacerCount.h"
#include "vcl/Dialogs.h"
#include "vcl/FormIO.h"
#include "vcl/SysUtils.h"

Tfreeze::Tfreeze(TComponent* Owner) : TForm(Owner) {
  InitInheritedComponent("TFREEZE");
  Ceyes1->SetCaptureSize(TCeyesSize(kFrameWidth, kFrameHeight));
}

void Tfreeze::freezeClick(TObject*) {
  Ceyes1->StopPreview();
  // The counting is laid out for 3 bytes a pixel; any other frame is left alone.
  if (Ceyes1->BytesPerPixel != 3) return;
  const int32_t count = CountSpacers(Ceyes1->ImageBits);
  ShowMessage(IntToStr(count));
}

void Tfreeze::previewClick(TObject*) { Ceyes1->StartPreview(); }

void Tfreeze::saveIMGClick(TObject*) { Ceyes1->SnapshotBitmap()->SaveToFile(kSavePath); }

void Tfreeze::Button1Click(TObject*) {
  Ceyes1->StopPreview();
  const CrossResult result = LocateCross(*Ceyes1);
  Label1->SetCaption(result.xText);
  Label4->SetCaption(result.yText);
  if (!result.upright) Label5->SetCaption(result.thetaText);
  ShowMessage(result.message);
}
