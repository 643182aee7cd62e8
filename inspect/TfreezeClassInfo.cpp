// The window's published fields and handlers, bound by name by the loader.
#include "Tfreeze.h"

#include "vcl/TypInfo.h"

namespace {

// Control is deduced from the member pointer, so each table entry carries its field's own type
// into the cast below.
template <class Control>
TFieldInfo Field(const char* name, Control* Tfreeze::*member) {
  return {name, [member](TObject* root, TComponent* component) {
            // The root is cast unchecked, so it must be a Tfreeze. The component is checked: one
            // of another class, or null, sets the field to null.
            static_cast<Tfreeze*>(root)->*member = dynamic_cast<Control*>(component);
          }};
}

TMethodInfo Handler(const char* name, void (Tfreeze::*method)(TObject*)) {
  return {name, [method](TObject* root, TObject* sender) { (static_cast<Tfreeze*>(root)->*method)(sender); }};
}

}  // namespace

VCL_CLASS_INFO(Tfreeze, TForm, [](TClassInfo& c) {
  // A renamed member still compiles with its old string here, so change the name and the stored
  // form description together.
  c.Fields = {Field("Ceyes1", &Tfreeze::Ceyes1),   Field("freeze", &Tfreeze::freeze),
              Field("preview", &Tfreeze::preview), Field("saveIMG", &Tfreeze::saveIMG),
              Field("Button1", &Tfreeze::Button1), Field("Label1", &Tfreeze::Label1),
              Field("Label2", &Tfreeze::Label2),   Field("Label3", &Tfreeze::Label3),
              Field("Label4", &Tfreeze::Label4),   Field("Label5", &Tfreeze::Label5),
              Field("Label6", &Tfreeze::Label6)};
  c.Methods = {Handler("freezeClick", &Tfreeze::freezeClick), Handler("previewClick", &Tfreeze::previewClick),
               Handler("saveIMGClick", &Tfreeze::saveIMGClick), Handler("Button1Click", &Tfreeze::Button1Click)};
})

void RegisterFreeze() {
  RegisterFreezeResources();
  // These are the three control types the field table binds; main registers them before
  // CreateForm, since the form description constructs them by name.
  RegisterClass(TCeyes::StaticClassInfo());
  RegisterClass(TButton::StaticClassInfo());
  RegisterClass(TLabel::StaticClassInfo());
}
