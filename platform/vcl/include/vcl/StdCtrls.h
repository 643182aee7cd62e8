// Push buttons and text labels.
#ifndef VCL_STDCTRLS_H
#define VCL_STDCTRLS_H

#include "vcl/Controls.h"

class QPushButton;

// A push button (QPushButton). Clicking it calls Click, which fires OnClick;
// with the focus, Space, Enter and Return click it. Never a default or
// cancel button.
class TButton : public TWinControl {
 public:
  explicit TButton(TComponent* AOwner);
  String Caption() const { return caption_; }
  void SetCaption(const String& value);

  const TClassInfo* ClassInfo() const override;
  static const TClassInfo& StaticClassInfo();

 protected:
  void FontChanged() override;

 private:
  QPushButton* button_;
  String caption_;
};

// A one-line, left-aligned text label, painted by the label itself. Opaque (filled with the
// window's colour) unless Transparent. With AutoSize (the default) it takes
// the width and height of its text in its font from the first change of its
// text after loading on; until then the stored size holds. It never takes
// the focus.
class TLabel : public TGraphicControl {
 public:
  explicit TLabel(TComponent* AOwner);
  String Caption() const { return caption_; }
  void SetCaption(const String& value);
  bool AutoSize() const { return autoSize_; }
  void SetAutoSize(bool value) { autoSize_ = value; }
  bool Transparent() const { return transparent_; }
  void SetTransparent(bool value);

  const TClassInfo* ClassInfo() const override;
  static const TClassInfo& StaticClassInfo();

 protected:
  void FontChanged() override;
  void Paint() override;

 private:
  void FitToText();
  String caption_;
  // Set once the label has fitted its text; from then on a font change
  // refits it as well.
  bool fitted_ = false;
  bool autoSize_ = true;
  bool transparent_ = false;
};

#endif
