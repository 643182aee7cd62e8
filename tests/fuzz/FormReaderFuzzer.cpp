// The stored-form reader on arbitrary text, onto a small root shaped like the
// station's window: integers with named constants, booleans, enumerations,
// sets, strings, a sub-object (Font), events bound to the root's methods,
// published fields, and a writer that refuses some values as the capture
// card does. Any text must either load or raise one of the class library's
// exceptions: never crash, hang, leak or throw anything else. Text that
// loads must store and load back to the same stored text.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "vcl/FormIO.h"
#include "vcl/TypInfo.h"

namespace {

enum TFuzzStandard { cvsPAL, cvsNTSC };
const TEnumInfo& StandardInfo() {
  static const TEnumInfo info{"TFuzzStandard", {{"cvsPAL", 0}, {"cvsNTSC", 1}}};
  return info;
}

enum TFuzzStyle { fsBold, fsItalic, fsUnderline };
using TFuzzStyles = TSet<TFuzzStyle>;
const TEnumInfo& StyleInfo() {
  static const TEnumInfo info{"TFuzzStyle", {{"fsBold", 0}, {"fsItalic", 1}, {"fsUnderline", 2}}};
  return info;
}

const TIdentMap& ColourIdents() {
  static const TIdentMap info{"TColor",
                              {{"clBlack", 0}, {"clRed", 0xFF}, {"clBtnFace", static_cast<int32_t>(0x8000000F)},
                               {"clWindowText", static_cast<int32_t>(0x80000008)}}};
  return info;
}

const TIdentMap& CharsetIdents() {
  static const TIdentMap info{"TFontCharset", {{"ANSI_CHARSET", 0}, {"DEFAULT_CHARSET", 1}, {"CHINESEBIG5_CHARSET", 136}}};
  return info;
}

class TFuzzFont : public TPersistent {
 public:
  String Name() const { return name_; }
  void SetName(const String& v) { name_ = v; }
  int Height() const { return height_; }
  void SetHeight(int v) { height_ = v; }
  int Charset() const { return charset_; }
  void SetCharset(int v) { charset_ = v; }
  int Color() const { return color_; }
  void SetColor(int v) { color_ = v; }
  TFuzzStyles Style() const { return style_; }
  void SetStyle(TFuzzStyles v) { style_ = v; }

  VCL_INLINE_CLASS_INFO(TFuzzFont, TPersistent, [](TClassInfo& c) {
    c.Properties = {prop::Integer<TFuzzFont, int>("Charset", &TFuzzFont::Charset, &TFuzzFont::SetCharset, 1,
                                                  &CharsetIdents()),
                    prop::Integer<TFuzzFont, int>("Color", &TFuzzFont::Color, &TFuzzFont::SetColor, 0, &ColourIdents()),
                    prop::Integer<TFuzzFont, int>("Height", &TFuzzFont::Height, &TFuzzFont::SetHeight),
                    prop::Text<TFuzzFont>("Name", &TFuzzFont::Name, &TFuzzFont::SetName),
                    prop::Set<TFuzzFont, TFuzzStyles>("Style", StyleInfo(), &TFuzzFont::Style, &TFuzzFont::SetStyle)};
  })

 private:
  String name_;
  int height_ = 0;
  int charset_ = 1;
  int color_ = 0;
  TFuzzStyles style_;
};

// Stands in for each kind of control the window's form constructs.
class TFuzzControl : public TComponent {
 public:
  using TComponent::TComponent;
  int Left() const { return left_; }
  void SetLeft(int v) { left_ = v; }
  int Top() const { return top_; }
  void SetTop(int v) { top_ = v; }
  int Width() const { return width_; }
  void SetWidth(int v) { width_ = v; }
  int Height() const { return height_; }
  void SetHeight(int v) { height_ = v; }
  String Caption() const { return caption_; }
  void SetCaption(const String& v) { caption_ = v; }
  bool Preview() const { return preview_; }
  void SetPreview(bool v) { preview_ = v; }
  bool ParentFont() const { return parentFont_; }
  void SetParentFont(bool v) { parentFont_ = v; }
  int BitCount() const { return bitCount_; }
  // As the capture card, it takes only the depths it can deliver.
  void SetBitCount(int v) {
    if (v != 16 && v != 24 && v != 32) throw Exception("Fail to set bit count.");
    bitCount_ = v;
  }
  TFuzzStandard VideoStandard() const { return standard_; }
  void SetVideoStandard(TFuzzStandard v) { standard_ = v; }
  TFuzzFont* Font() const { return font_.get(); }

  TNotifyEvent OnClick;

  static const TClassInfo& Info(const char* name) {
    auto* c = new TClassInfo;  // registered for the whole run
    c->Name = name;
    c->Parent = &TComponent::StaticClassInfo();
    c->Create = [](TComponent* owner) -> TComponent* { return new TFuzzControl(owner); };
    c->Properties = {
        prop::Integer<TFuzzControl, int>("Left", &TFuzzControl::Left, &TFuzzControl::SetLeft),
        prop::Integer<TFuzzControl, int>("Top", &TFuzzControl::Top, &TFuzzControl::SetTop),
        prop::Integer<TFuzzControl, int>("Width", &TFuzzControl::Width, &TFuzzControl::SetWidth),
        prop::Integer<TFuzzControl, int>("Height", &TFuzzControl::Height, &TFuzzControl::SetHeight),
        prop::Text<TFuzzControl>("Caption", &TFuzzControl::Caption, &TFuzzControl::SetCaption),
        prop::Object<TFuzzControl, TFuzzFont>("Font", &TFuzzControl::Font),
        prop::Boolean<TFuzzControl>("ParentFont", &TFuzzControl::ParentFont, &TFuzzControl::SetParentFont, true),
        prop::Boolean<TFuzzControl>("Preview", &TFuzzControl::Preview, &TFuzzControl::SetPreview),
        prop::Integer<TFuzzControl, int>("BitCount", &TFuzzControl::BitCount, &TFuzzControl::SetBitCount, 24),
        prop::Enumeration<TFuzzControl, TFuzzStandard>("VideoStandard", StandardInfo(), &TFuzzControl::VideoStandard,
                                                      &TFuzzControl::SetVideoStandard, cvsNTSC),
        prop::Event<TFuzzControl, TNotifyEvent>("OnClick", &TFuzzControl::OnClick)};
    return *c;
  }
  const TClassInfo* ClassInfo() const override { return info_; }
  void SetClassInfo(const TClassInfo* info) { info_ = info; }

 private:
  const TClassInfo* info_ = &TComponent::StaticClassInfo();
  int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
  String caption_;
  bool preview_ = false;
  bool parentFont_ = true;
  int bitCount_ = 24;
  TFuzzStandard standard_ = cvsNTSC;
  std::unique_ptr<TFuzzFont> font_ = std::make_unique<TFuzzFont>();
};

// The window: its own properties, two bound fields and the click handlers.
class Tfreeze : public TComponent {
 public:
  using TComponent::TComponent;
  int Left() const { return left_; }
  void SetLeft(int v) { left_ = v; }
  int Color() const { return color_; }
  void SetColor(int v) { color_ = v; }
  String Caption() const { return caption_; }
  void SetCaption(const String& v) { caption_ = v; }
  TFuzzFont* Font() const { return font_.get(); }

  TComponent* Ceyes1 = nullptr;
  TComponent* freeze = nullptr;

  VCL_INLINE_CLASS_INFO(Tfreeze, TComponent, [](TClassInfo& c) {
    c.Properties = {prop::Integer<Tfreeze, int>("Left", &Tfreeze::Left, &Tfreeze::SetLeft),
                    prop::Integer<Tfreeze, int>("Color", &Tfreeze::Color, &Tfreeze::SetColor, 0, &ColourIdents()),
                    prop::Text<Tfreeze>("Caption", &Tfreeze::Caption, &Tfreeze::SetCaption),
                    prop::Object<Tfreeze, TFuzzFont>("Font", &Tfreeze::Font)};
    c.Fields = {{"Ceyes1", [](TObject* root, TComponent* child) { static_cast<Tfreeze*>(root)->Ceyes1 = child; }},
                {"freeze", [](TObject* root, TComponent* child) { static_cast<Tfreeze*>(root)->freeze = child; }}};
    c.Methods = {{"freezeClick", [](TObject*, TObject*) {}}, {"Button1Click", [](TObject*, TObject*) {}}};
  })

 private:
  int left_ = 0;
  int color_ = 0;
  String caption_;
  std::unique_ptr<TFuzzFont> font_ = std::make_unique<TFuzzFont>();
};

// Each control class builds its own table, so a control created by the name
// "TLabel" reports itself as a TLabel when stored.
void RegisterControlClasses() {
  static const bool done = [] {
    for (const char* name : {"TCeyes", "TLabel", "TButton"}) {
      const TClassInfo& info = TFuzzControl::Info(name);
      const_cast<TClassInfo&>(info).Create = [&info](TComponent* owner) -> TComponent* {
        auto* control = new TFuzzControl(owner);
        control->SetClassInfo(&info);
        return control;
      };
      RegisterClass(info);
    }
    return true;
  }();
  (void)done;
}

// Loads `text` onto a new root; returns the stored form, or nothing when the
// reader refused the text with a class-library exception.
bool LoadAndStore(const String& text, String& stored) {
  Tfreeze root(nullptr);
  try {
    ReadComponent(&root, text);
  } catch (const Exception&) {
    return false;
  }
  stored = WriteComponent(&root);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  RegisterControlClasses();
  const String text(reinterpret_cast<const char*>(data), size);
  String stored;
  if (!LoadAndStore(text, stored)) return 0;
  String again;
  if (!LoadAndStore(stored, again)) std::abort();
  if (again != stored) std::abort();
  return 0;
}
