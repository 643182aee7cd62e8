// Applies a stored form description to a root component.
#include <vector>

#include "FormLexer.h"
#include "NameCompare.h"
#include "vcl/FormIO.h"
#include "vcl/TypInfo.h"

namespace {

// Loads a form description into an existing root component by recursive descent. ReadComponent
// runs the parser, whose ReadBody passes each property to SetProperty and each nested object to
// ReadChild, which creates the child and calls ReadBody for it in turn. Properties, handlers and
// fields are found by name in the class tables. Created children are collected in one list, and
// their Loaded calls wait until the whole text has been read. The parenting hook is shared by all
// loads and has to be set before a load that should parent its children.
TFormParenting gFormParenting = nullptr;

using vcl_detail::FormLexer;
using vcl_detail::FormTok;
using vcl_detail::FormToken;
using vcl_detail::SameName;

// A value as written, parsed before the property's type is known; kind tells which member counts.
// True, for example, is a plain Ident here, and SetProperty decides whether it fits.
struct FormValue {
  enum Kind { Integer, Ident, Text, Set } kind = Integer;
  long long number = 0;
  String text;                // Ident, Text
  std::vector<String> items;  // Set
};

const char kInvalidValue[] = "Invalid property value";

// Accepts a number, or a name if the property has a table of named values; with no table, a name
// is refused.
bool ToOrdinal(const FormValue& v, const TIdentMap* names, long long& out) {
  if (v.kind == FormValue::Integer) {
    out = v.number;
    return true;
  }
  return v.kind == FormValue::Ident && names && names->OrdinalOf(v.text, out);
}

// Sets one property of `target`, whose table is `info`, from `value`;
// raises Exception with the plain reason on any failure.
void SetProperty(TComponent* root, TObject* target, const TClassInfo* info, const String& path,
                 const FormValue& value) {
  const String notFound = "Property " + path + " does not exist";
  std::size_t start = 0;
  // Walks to the object that holds the last part of the path. For "Font.Name" one pass moves
  // target to the Font object and start to 5, leaving "Name" for the lookup below; a path without
  // a dot skips the loop.
  for (std::size_t dot; (dot = path.find('.', start)) != String::npos; start = dot + 1) {
    const TPropInfo* p = info->FindProperty(path.substr(start, dot - start));
    if (!p || p->Kind != TPropKind::Class) throw Exception(notFound);
    TPersistent* sub = p->GetObject(target);
    if (!sub) throw Exception(notFound);
    target = sub;
    // The table must follow the target, as the next part is looked up in the sub-object's own
    // class.
    info = sub->ClassInfo();
  }
  const TPropInfo* p = info->FindProperty(path.substr(start));
  if (!p) throw Exception(notFound);

  long long ordinal = 0;
  switch (p->Kind) {
    case TPropKind::Integer:
      if (!ToOrdinal(value, p->Idents, ordinal)) throw Exception(kInvalidValue);
      p->SetOrdinal(target, ordinal);
      return;
    case TPropKind::Boolean:
      if (value.kind != FormValue::Ident) throw Exception(kInvalidValue);
      if (SameName(value.text, "True")) {
        p->SetOrdinal(target, 1);
      } else if (SameName(value.text, "False")) {
        p->SetOrdinal(target, 0);
      } else {
        throw Exception(kInvalidValue);
      }
      return;
    case TPropKind::Enumeration:
      if (value.kind != FormValue::Ident || !p->Enum->OrdinalOf(value.text, ordinal)) throw Exception(kInvalidValue);
      p->SetOrdinal(target, ordinal);
      return;
    case TPropKind::Set: {
      if (value.kind != FormValue::Set) throw Exception(kInvalidValue);
      uint64_t bits = 0;
      for (const String& item : value.items) {
        // Each ordinal is a bit position in a 64-bit mask, so one outside 0 to 63 cannot be
        // stored. Elements with ordinals 0 and 2 give 1 | 4 = 5; a repeated element changes
        // nothing, and [] gives 0.
        if (!p->Enum->OrdinalOf(item, ordinal) || ordinal < 0 || ordinal > 63) throw Exception(kInvalidValue);
        bits |= uint64_t(1) << ordinal;
      }
      p->SetOrdinal(target, static_cast<long long>(bits));
      return;
    }
    case TPropKind::Text:
      if (value.kind != FormValue::Text) throw Exception(kInvalidValue);
      p->SetString(target, value.text);
      return;
    case TPropKind::Method: {
      if (value.kind != FormValue::Ident) throw Exception(kInvalidValue);
      // Handlers are looked up in the root's class, even for an event of a nested child or
      // sub-object.
      const TMethodInfo* m = root->ClassInfo()->FindMethod(value.text);
      if (!m) throw Exception(kInvalidValue);
      // The handler keeps a plain pointer to the root, so it must not be called after the root is
      // gone. The name stored with it is the table's spelling, not the text's.
      p->SetMethod(target, TNotifyEvent([root, m](TObject* sender) { m->Call(root, sender); }, String(m->Name)));
      return;
    }
    // An object property takes no value itself; it is reached through dotted paths to its own
    // properties.
    case TPropKind::Class:
      throw Exception(kInvalidValue);
  }
}

// Between calls tok_ holds the next unread token. The Expect methods check it and then advance,
// while the At methods only look.
class FormParser {
 public:
  FormParser(TComponent* root, const String& text) : root_(root), lexer_(text) {}

  // Every child created, in creation order, so that the end of loading (or
  // a failure) reaches each of them.
  const std::vector<TComponent*>& Loaded() const { return loaded_; }

  void ReadRoot() {
    Advance();
    ExpectKeyword("object");
    const String name = ExpectIdent("Object name expected");
    ExpectSymbol(':');
    // Kept now because ExpectIdent moves on to the following token, which may be on a later line
    // than the class name.
    const int classLine = tok_.line;
    const String className = ExpectIdent("Class name expected");
    const char* rootClass = root_->ClassInfo()->Name;
    if (!SameName(className, rootClass)) {
      lexer_.Fail(classLine, "Class " + className + " does not match " + rootClass);
    }
    // Comes before the name and the properties, so that their setters run while the root is marked
    // as loading.
    root_->BeginLoading();
    root_->SetName(name);
    ReadBody(root_);
    if (tok_.kind != FormToken::End) lexer_.Fail(tok_.line, "End of text expected");
  }

 private:
  void Advance() { tok_ = lexer_.Next(); }

  // The lexer knows no keywords: "object" and "end" are ordinary identifiers, recognised by the
  // parser where a body entry starts. A property of either name could therefore not be read.
  bool AtKeyword(const char* keyword) const { return tok_.kind == FormToken::Ident && SameName(tok_.text, keyword); }

  void ExpectKeyword(const char* keyword) {
    if (!AtKeyword(keyword)) lexer_.Fail(tok_.line, String("'") + keyword + "' expected");
    Advance();
  }

  String ExpectIdent(const char* what) {
    if (tok_.kind != FormToken::Ident) lexer_.Fail(tok_.line, what);
    String text = tok_.text;
    Advance();
    return text;
  }

  void ExpectSymbol(char symbol) {
    if (tok_.kind != FormToken::Symbol || tok_.symbol != symbol) {
      lexer_.Fail(tok_.line, String("'") + symbol + "' expected");
    }
    Advance();
  }

  bool AtSymbol(char symbol) const { return tok_.kind == FormToken::Symbol && tok_.symbol == symbol; }

  // Properties and child objects up to and including the object's "end".
  void ReadBody(TComponent* component) {
    for (;;) {
      if (tok_.kind == FormToken::End) lexer_.Fail(tok_.line, "'end' expected");
      if (AtKeyword("end")) {
        Advance();
        return;
      }
      if (AtKeyword("object")) {
        ReadChild(component);
        continue;
      }
      const String property = ExpectIdent("Property name expected");
      ExpectSymbol('=');
      const FormValue value = ReadValue();
      // SetProperty gives just the reason; the component and property are added here, as in "Error
      // reading Button1.Caption: Invalid property value". Values and children are read outside
      // this try, so syntax errors keep their line number and a child's error is not wrapped again
      // at each level.
      try {
        SetProperty(root_, component, component->ClassInfo(), property, value);
      } catch (const Exception& e) {
        throw EReadError("Error reading " + component->Name() + "." + property + ": " + e.Message());
      }
    }
  }

  // The root owns the new component however deep it is nested; the enclosing one is used only for
  // parenting.
  void ReadChild(TComponent* enclosing) {
    Advance();  // "object"
    const String name = ExpectIdent("Object name expected");
    ExpectSymbol(':');
    const String className = ExpectIdent("Class name expected");
    const TClassInfo* info = FindClass(className);
    if (!info || !info->Create) throw EClassNotFound("Class " + className + " not found");
    // A constructor's exception leaves unchanged: it is the component's own
    // failure (a capture card that will not start), not a reading error.
    TComponent* child = info->Create(root_);
    // Listed before any step that can throw, so that ReadComponent can end its loading after a
    // failure.
    loaded_.push_back(child);
    child->BeginLoading();
    child->SetName(name);
    if (gFormParenting) gFormParenting(child, enclosing);
    ReadBody(child);
    // Done after the child's own body, nested objects included. A child without a matching field
    // in the root's class is simply not bound.
    if (const TFieldInfo* field = root_->ClassInfo()->FindField(name)) field->Bind(root_, child);
  }

  FormValue ReadValue() {
    FormValue value;
    switch (tok_.kind) {
      case FormToken::Integer:
        value.kind = FormValue::Integer;
        value.number = tok_.number;
        Advance();
        return value;
      case FormToken::Ident:
        value.kind = FormValue::Ident;
        value.text = tok_.text;
        Advance();
        return value;
      case FormToken::String:
        value.kind = FormValue::Text;
        value.text = tok_.text;
        Advance();
        // Long texts are split over lines as 'piece' + 'piece'.
        while (AtSymbol('+')) {
          Advance();
          if (tok_.kind != FormToken::String) lexer_.Fail(tok_.line, "String expected");
          value.text += tok_.text;
          Advance();
        }
        return value;
      case FormToken::Symbol:
        if (tok_.symbol == '[') {
          value.kind = FormValue::Set;
          Advance();
          // An empty set is allowed, but a name must follow each comma, so [a,] fails.
          if (!AtSymbol(']')) {
            value.items.push_back(ExpectIdent("Set element expected"));
            while (AtSymbol(',')) {
              Advance();
              value.items.push_back(ExpectIdent("Set element expected"));
            }
          }
          ExpectSymbol(']');
          return value;
        }
        break;
      case FormToken::End:
        break;
    }
    // Reached by the end of the text and by symbols other than '['. Fail does not return, so no
    // value is needed here.
    lexer_.Fail(tok_.line, "Property value expected");
  }

  TComponent* root_;
  FormLexer lexer_;
  FormTok tok_;
  std::vector<TComponent*> loaded_;
};

}  // namespace

void ReadComponent(TComponent* root, const String& text) {
  // Declared outside the try so that the handler can still reach the list of children.
  FormParser parser(root, text);
  try {
    parser.ReadRoot();
  } catch (...) {
    // Whatever was created stays owned by the root; it is no longer loading.
    for (TComponent* c : parser.Loaded()) c->EndLoading();
    root->EndLoading();
    throw;
  }
  // In creation order, so an enclosing component comes before its children and the root comes
  // last. By now all components exist with their stored properties set, which the root's Loaded
  // may build on, as a form does when it measures its controls.
  for (TComponent* c : parser.Loaded()) {
    c->EndLoading();
    c->Loaded();
  }
  root->EndLoading();
  root->Loaded();
}

void SetFormParenting(TFormParenting parenting) { gFormParenting = parenting; }
