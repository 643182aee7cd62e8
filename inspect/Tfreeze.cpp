#include "Tfreeze.h"

#include "CrossLocate.h"
#include "FramePixels.h"
#include "ShiftRecord.h"
#include "SpacerCount.h"
#include "vcl/Classes.h"
#include "vcl/Dialogs.h"
#include "vcl/FormIO.h"
#include "vcl/SysUtils.h"

Tfreeze::Tfreeze(TComponent* Owner) : TForm(Owner), record_(ShiftRecord::FromEnvironment()) {
  InitInheritedComponent("TFREEZE");
  Ceyes1->SetCaptureSize(TCeyesSize(kFrameWidth, kFrameHeight));
}

Tfreeze::~Tfreeze() = default;

FrameBytes Tfreeze::Frame() const { return {Ceyes1->ImageBits, static_cast<size_t>(Ceyes1->ImageSize())}; }

void Tfreeze::freezeClick(TObject*) {
  Ceyes1->StopPreview();
  // The counting is laid out for the window's frame, 3 bytes a pixel over
  // kFrameBytes; any other frame is left alone rather than read beyond its
  // block.
  if (Ceyes1->BytesPerPixel != kFrameBytesPerPixel) return;
  if (Ceyes1->ImageSize() < static_cast<int>(kFrameBytes)) return;
  const std::string before = record_->FrameBefore(Frame());
  const int32_t count = CountSpacers(Ceyes1->ImageBits);
  // Logged before the box, which stays open until the operator closes it.
  record_->Spacers(Frame(), before, count, IntToStr(count));
  ShowMessage(IntToStr(count));
}

void Tfreeze::previewClick(TObject*) { Ceyes1->StartPreview(); }

// The picture is encoded once and written once, then handed to the record;
// a failed write still raises its box after the record heard of it.
void Tfreeze::saveIMGClick(TObject*) {
  // One instant for the log line and the history picture's name.
  const ClickTime time = ClickTimeNow();
  const bool frozen = !Ceyes1->Preview();
  std::vector<uint8_t> picture;
  try {
    picture = Ceyes1->SnapshotBitmap()->EncodeBmp();
    WriteFileReplacing(kSavePath, picture.data(), picture.size());
  } catch (const Exception& e) {
    record_->SaveFailed(time, kSavePath, frozen, e.Message());
    throw;
  }
  record_->Saved(time, kSavePath, frozen, picture);
}

void Tfreeze::Button1Click(TObject*) {
  Ceyes1->StopPreview();
  const std::string before = record_->FrameBefore(Frame());
  const CrossResult result = LocateCross(*Ceyes1);
  Label1->SetCaption(result.xText);
  Label4->SetCaption(result.yText);
  // An upright arm leaves θ as it was: docs/behaviour.md, "θ=0" for an
  // upright arm, and the θ label left alone.
  if (!result.upright) Label5->SetCaption(result.thetaText);
  record_->Cross(Frame(), before, result);
  ShowMessage(result.message);
}
