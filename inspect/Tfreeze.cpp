#include "Tfreeze.h"

#include "CrossLocate.h"
#include "FramePixels.h"
#include "ShiftRecord.h"
#include "SpacerCount.h"
#include "vcl/Dialogs.h"
#include "vcl/FormIO.h"
#include "vcl/SysUtils.h"

Tfreeze::Tfreeze(TComponent* Owner) : TForm(Owner), record_(ShiftRecord::FromEnvironment()) {
  InitInheritedComponent("TFREEZE");
  Ceyes1->SetCaptureSize(TCeyesSize(kFrameWidth, kFrameHeight));
}

Tfreeze::~Tfreeze() = default;

void Tfreeze::freezeClick(TObject*) {
  Ceyes1->StopPreview();
  // The counting is laid out for the window's frame, 3 bytes a pixel over
  // kFrameBytes; any other frame is left alone rather than read beyond its
  // block.
  if (Ceyes1->BytesPerPixel != kFrameBytesPerPixel) return;
  if (Ceyes1->ImageSize() < static_cast<int>(kFrameBytes)) return;
  const std::string before = record_ ? record_->FrameBefore(*Ceyes1) : std::string();
  const int32_t count = CountSpacers(Ceyes1->ImageBits);
  // Logged before the box, which stays open until the operator closes it.
  if (record_) record_->Spacers(*Ceyes1, before, count, IntToStr(count));
  ShowMessage(IntToStr(count));
}

void Tfreeze::previewClick(TObject*) { Ceyes1->StartPreview(); }

void Tfreeze::saveIMGClick(TObject*) {
  if (record_) {
    record_->Save(*Ceyes1, kSavePath);
    return;
  }
  Ceyes1->SnapshotBitmap()->SaveToFile(kSavePath);
}

void Tfreeze::Button1Click(TObject*) {
  Ceyes1->StopPreview();
  const std::string before = record_ ? record_->FrameBefore(*Ceyes1) : std::string();
  const CrossResult result = LocateCross(*Ceyes1);
  Label1->SetCaption(result.xText);
  Label4->SetCaption(result.yText);
  if (!result.upright) Label5->SetCaption(result.thetaText);
  if (record_) record_->Cross(*Ceyes1, before, result);
  ShowMessage(result.message);
}
