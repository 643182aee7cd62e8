// The inspection window: the live picture, four commands and the X, Y and
// θ result labels, laid out by its stored form description (Tfreeze.dfm).
// Three of its stored settings are kept on purpose (docs/behaviour.md): "The
// negative positions in the form", "The stored saturation of 1" and "The
// tab order is not the top-to-bottom order".
#ifndef INSPECT_TFREEZE_H
#define INSPECT_TFREEZE_H

#include <memory>

#include "TCeyes.h"
#include "vcl/Forms.h"
#include "vcl/StdCtrls.h"

class ShiftRecord;
struct FrameBytes;

class Tfreeze : public TForm {
 public:
  // Applies the stored form description (which constructs the capture
  // control and starts the card), then captures at 640 x 480.
  explicit Tfreeze(TComponent* Owner);
  // Only where the record's type is whole; frees nothing else.
  ~Tfreeze() override;

  // Bound by the form loader to the controls of the same names.
  TCeyes* Ceyes1 = nullptr;
  TButton* freeze = nullptr;
  TButton* preview = nullptr;
  TButton* saveIMG = nullptr;
  TButton* Button1 = nullptr;
  TLabel* Label1 = nullptr;
  TLabel* Label2 = nullptr;
  TLabel* Label3 = nullptr;
  TLabel* Label4 = nullptr;
  TLabel* Label5 = nullptr;
  TLabel* Label6 = nullptr;

  // "計數spacers": freeze the picture, mark and count the spacers, show the count.
  void freezeClick(TObject* Sender);
  // "重新擷取": make the picture live again.
  void previewClick(TObject* Sender);
  // "儲存影像": save the current picture, live or frozen, as d:/temp/bu.bmp.
  void saveIMGClick(TObject* Sender);
  // "十字定位": freeze the picture, locate the cross, fill X, Y and θ.
  void Button1Click(TObject* Sender);

  // Where "儲存影像" saves, as the program names it.
  static constexpr const char* kSavePath = "d:/temp/bu.bmp";

  const TClassInfo* ClassInfo() const override;
  static const TClassInfo& StaticClassInfo();

 private:
  // The frame buffer's pixel bytes, for the record's hashes.
  FrameBytes Frame() const;

  // The results log and picture history; does nothing when neither is set.
  std::unique_ptr<ShiftRecord> record_;
};

// Registers what the window is built from: the classes its form description
// constructs by name, the form description and the application icon. Called
// once at the program's start, before the window is created.
void RegisterFreeze();
// The compiled-in resources alone (the form description and the icon).
void RegisterFreezeResources();

#endif
