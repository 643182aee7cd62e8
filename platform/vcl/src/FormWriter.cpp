// Stores a component and the components it owns as a form description.
#include <string>

#include "FormText.h"
#include "vcl/FormIO.h"
#include "vcl/TypInfo.h"

namespace {

// Printable ASCII goes between quotes; every other character becomes #n,
// so the text stays plain ASCII whatever the value holds.
String QuoteText(const String& value) {
  String out;
  // True while a quoted piece is open. A, line feed, B becomes 'A'#10'B': the piece is closed
  // before the code and reopened after it, with no blanks between, so the lexer joins all three
  // into one string.
  bool quoted = false;
  for (uint32_t cp : vcl_detail::DecodeUtf8(value)) {
    if (cp >= 0x20 && cp < 0x7F) {
      if (!quoted) out += '\'';
      quoted = true;
      if (cp == '\'') out += '\'';
      out += static_cast<char>(cp);
    } else {
      if (quoted) out += '\'';
      quoted = false;
      out += '#' + std::to_string(cp);
    }
  }
  if (quoted) out += '\'';
  // An empty value still needs a token after the '=', or the reader would find no value there.
  return out.empty() ? String("''") : out;
}

String SetText(uint64_t bits, const TEnumInfo& elements) {
  String out = "[";
  bool first = true;
  for (const auto& element : elements.Values) {
    // Ordinals outside 0 to 63 are skipped before the shift, which would be undefined for them.
    // With bits 5, the elements with ordinals 0 and 2 are listed, in the table's order; bits
    // without an element are left out.
    if (element.second < 0 || element.second > 63 || !(bits & (uint64_t(1) << element.second))) continue;
    if (!first) out += ", ";
    out += element.first;
    first = false;
  }
  return out + "]";
}

class FormWriter {
 public:
  String Text() const { return out_; }

  // Writes the component's properties first, then the components it owns, one level deeper.
  // Nesting thus follows ownership, not which control sits on which.
  void WriteObject(TComponent* component, int depth) {
    Line(depth, "object " + component->Name() + ": " + component->ClassInfo()->Name);
    WriteProperties(component, component->ClassInfo(), String(), depth + 1);
    for (int i = 0; i < component->ComponentCount(); ++i) WriteObject(component->Components(i), depth + 1);
    Line(depth, "end");
  }

 private:
  void Line(int depth, const String& text) {
    out_.append(static_cast<std::size_t>(depth) * 2, ' ');
    out_ += text;
    out_ += '\n';
  }

  void WriteProperties(TObject* object, const TClassInfo* info, const String& prefix, int depth) {
    for (const TPropInfo* p : info->AllProperties()) {
      const String name = prefix + p->Name;
      switch (p->Kind) {
        case TPropKind::Class:
          // A sub-object gets no line of its own: its properties are written at the same depth
          // under a dotted name such as Font.Size, and a null one is skipped.
          if (TPersistent* sub = p->GetObject(object)) WriteProperties(sub, sub->ClassInfo(), name + ".", depth);
          break;
        case TPropKind::Method: {
          const String method = p->GetMethodName(object);
          if (!method.empty()) Line(depth, name + " = " + method);
          break;
        }
        case TPropKind::Text: {
          const String value = p->GetString(object);
          if (!value.empty() || p->NoDefault) Line(depth, name + " = " + QuoteText(value));
          break;
        }
        default: {
          const long long value = p->GetOrdinal(object);
          // A value equal to the default is left out, and reading then leaves what the constructor
          // set. Default must therefore agree with the constructor, unless NoDefault forces the
          // line.
          if (value != p->Default || p->NoDefault) Line(depth, name + " = " + OrdinalText(*p, value));
          break;
        }
      }
    }
  }

  static String OrdinalText(const TPropInfo& p, long long value) {
    switch (p.Kind) {
      case TPropKind::Boolean:
        return value ? "True" : "False";
      case TPropKind::Set:
        return SetText(static_cast<uint64_t>(value), *p.Enum);
      case TPropKind::Enumeration:
      case TPropKind::Integer: {
        // An enumeration has its element table, while an integer may have no names at all. A value
        // without a name is written as a number.
        const TEnumInfo* names = p.Kind == TPropKind::Enumeration ? p.Enum : p.Idents;
        if (names) {
          if (const char* ident = names->NameOf(value)) return ident;
        }
        return std::to_string(value);
      }
      default:
        return std::to_string(value);
    }
  }

  String out_;
};

}  // namespace

String WriteComponent(TComponent* root) {
  FormWriter writer;
  writer.WriteObject(root, 0);
  return writer.Text();
}
