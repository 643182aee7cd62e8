// Published-property tables: what a stored form description can set on an
// object and what a form writer stores of it. Each class that publishes
// properties has one TClassInfo listing its own properties in declaration
// order; its ancestors' tables come first.
#ifndef VCL_TYPINFO_H
#define VCL_TYPINFO_H

#include <functional>
#include <type_traits>
#include <utility>
#include <vector>

#include "vcl/Classes.h"

// Names of an enumeration's values (or of a set's elements), by ordinal.
struct TEnumInfo {
  const char* TypeName;
  std::vector<std::pair<const char*, long long>> Values;

  const char* NameOf(long long ordinal) const;           // nullptr when none
  bool OrdinalOf(const String& name, long long& ordinal) const;  // case-insensitive
};

// Symbolic constants an integer property accepts in a form description, such
// as colour names (clBtnFace) and character sets (DEFAULT_CHARSET).
using TIdentMap = TEnumInfo;

enum class TPropKind { Integer, Boolean, Enumeration, Set, Text, Class, Method };

struct TPropInfo {
  const char* Name = "";
  TPropKind Kind = TPropKind::Integer;
  const TEnumInfo* Enum = nullptr;    // Enumeration, Set
  const TIdentMap* Idents = nullptr;  // Integer with symbolic constants
  // Integer, Boolean (0/1), Enumeration (ordinal), Set (bit mask)
  std::function<long long(TObject*)> GetOrdinal;
  std::function<void(TObject*, long long)> SetOrdinal;
  // Text
  std::function<String(TObject*)> GetString;
  std::function<void(TObject*, const String&)> SetString;
  // Class: the sub-object whose own properties are stored as Name.Property
  std::function<TPersistent*(TObject*)> GetObject;
  // Method: the event's stored name, and binding it to a published method
  std::function<String(TObject*)> GetMethodName;
  std::function<void(TObject*, const TNotifyEvent&)> SetMethod;
  // A property is stored when its value differs from the default; `NoDefault`
  // properties are always stored.
  long long Default = 0;
  bool NoDefault = false;
};

// A published field of a form: the loader points it at the component of the
// same name.
struct TFieldInfo {
  const char* Name;
  std::function<void(TObject* root, TComponent* component)> Bind;
};

// A published method of a form: the loader binds events stored with its name.
struct TMethodInfo {
  const char* Name;
  std::function<void(TObject* root, TObject* sender)> Call;
};

struct TClassInfo {
  const char* Name = "";
  const TClassInfo* Parent = nullptr;
  std::vector<TPropInfo> Properties;
  std::vector<TFieldInfo> Fields;
  std::vector<TMethodInfo> Methods;
  // Creates an instance with the given owner; set for component classes the
  // loader may construct by name.
  std::function<TComponent*(TComponent* owner)> Create;

  // Own and inherited properties, the ancestors' first.
  std::vector<const TPropInfo*> AllProperties() const;
  const TPropInfo* FindProperty(const String& name) const;  // case-insensitive
  const TMethodInfo* FindMethod(const String& name) const;
  const TFieldInfo* FindField(const String& name) const;
};

// A class's table, built from the class and its parent class as types: the
// table is named after the class, its parent is the parent class's table,
// and `describe` adds the class's own properties, fields, methods and
// constructor. Parent must be a base class of C, so an unrelated parent or
// the class itself does not compile.
template <class C, class Parent, class Describe>
TClassInfo DescribeClass(const char* name, Describe describe) {
  static_assert(std::is_base_of_v<Parent, C> && !std::is_same_v<Parent, C>, "the parent must be a base class");
  TClassInfo c;
  c.Name = name;
  c.Parent = &Parent::StaticClassInfo();
  describe(c);
  return c;
}

// Defines Class::StaticClassInfo() (the table, built once) and
// Class::ClassInfo(). The rest of the arguments is a callable taking the
// TClassInfo& to fill, usually a lambda:
//   VCL_CLASS_INFO(TButton, TWinControl, [](TClassInfo& c) { c.Properties = {...}; })
#define VCL_CLASS_INFO(Class, Parent, ...)                                                 \
  const TClassInfo& Class::StaticClassInfo() {                                              \
    static const TClassInfo info = DescribeClass<Class, Parent>(#Class, __VA_ARGS__);      \
    return info;                                                                            \
  }                                                                                         \
  const TClassInfo* Class::ClassInfo() const { return &StaticClassInfo(); }

// The same inside the class's own body (classes defined in one file).
#define VCL_INLINE_CLASS_INFO(Class, Parent, ...)                                          \
  static const TClassInfo& StaticClassInfo() {                                              \
    static const TClassInfo info = DescribeClass<Class, Parent>(#Class, __VA_ARGS__);      \
    return info;                                                                            \
  }                                                                                         \
  const TClassInfo* ClassInfo() const override { return &StaticClassInfo(); }

// Classes the loader can construct by name.
void RegisterClass(const TClassInfo& info);
const TClassInfo* FindClass(const String& name);

// Helpers that build table entries from a class's reader and writer.
namespace prop {

template <class C, class V>
TPropInfo Integer(const char* name, V (C::*get)() const, void (C::*set)(V), long long def = 0,
                  const TIdentMap* idents = nullptr) {
  TPropInfo p;
  p.Name = name;
  p.Kind = TPropKind::Integer;
  p.Idents = idents;
  p.GetOrdinal = [get](TObject* o) { return static_cast<long long>((static_cast<C*>(o)->*get)()); };
  p.SetOrdinal = [set](TObject* o, long long v) { (static_cast<C*>(o)->*set)(static_cast<V>(v)); };
  p.Default = def;
  return p;
}

template <class C>
TPropInfo Boolean(const char* name, bool (C::*get)() const, void (C::*set)(bool), bool def = false) {
  TPropInfo p;
  p.Name = name;
  p.Kind = TPropKind::Boolean;
  p.GetOrdinal = [get](TObject* o) { return (static_cast<C*>(o)->*get)() ? 1LL : 0LL; };
  p.SetOrdinal = [set](TObject* o, long long v) { (static_cast<C*>(o)->*set)(v != 0); };
  p.Default = def ? 1 : 0;
  return p;
}

template <class C, class E>
TPropInfo Enumeration(const char* name, const TEnumInfo& info, E (C::*get)() const, void (C::*set)(E),
                      E def = E(0)) {
  TPropInfo p;
  p.Name = name;
  p.Kind = TPropKind::Enumeration;
  p.Enum = &info;
  p.GetOrdinal = [get](TObject* o) { return static_cast<long long>((static_cast<C*>(o)->*get)()); };
  p.SetOrdinal = [set](TObject* o, long long v) { (static_cast<C*>(o)->*set)(static_cast<E>(v)); };
  p.Default = static_cast<long long>(def);
  return p;
}

template <class C, class S>
TPropInfo Set(const char* name, const TEnumInfo& elements, S (C::*get)() const, void (C::*set)(S)) {
  TPropInfo p;
  p.Name = name;
  p.Kind = TPropKind::Set;
  p.Enum = &elements;
  p.GetOrdinal = [get](TObject* o) { return static_cast<long long>((static_cast<C*>(o)->*get)().Bits()); };
  p.SetOrdinal = [set](TObject* o, long long v) { (static_cast<C*>(o)->*set)(S::FromBits(static_cast<uint64_t>(v))); };
  return p;
}

template <class C>
TPropInfo Text(const char* name, String (C::*get)() const, void (C::*set)(const String&)) {
  TPropInfo p;
  p.Name = name;
  p.Kind = TPropKind::Text;
  p.GetString = [get](TObject* o) { return (static_cast<C*>(o)->*get)(); };
  p.SetString = [set](TObject* o, const String& v) { (static_cast<C*>(o)->*set)(v); };
  return p;
}

template <class C, class S>
TPropInfo Object(const char* name, S* (C::*get)() const) {
  TPropInfo p;
  p.Name = name;
  p.Kind = TPropKind::Class;
  p.GetObject = [get](TObject* o) -> TPersistent* { return (static_cast<C*>(o)->*get)(); };
  return p;
}

// An event held as a data member of type TEvent<...>. Only events of the
// notify kind can be bound to a form's published methods.
template <class C, class Ev>
TPropInfo Event(const char* name, Ev C::*field) {
  TPropInfo p;
  p.Name = name;
  p.Kind = TPropKind::Method;
  p.GetMethodName = [field](TObject* o) { return (static_cast<C*>(o)->*field).MethodName; };
  if constexpr (std::is_same_v<Ev, TNotifyEvent>) {
    p.SetMethod = [field](TObject* o, const TNotifyEvent& e) { static_cast<C*>(o)->*field = e; };
  } else {
    p.SetMethod = [name](TObject*, const TNotifyEvent&) {
      throw Exception(String("Invalid property value for event ") + name);
    };
  }
  return p;
}

inline TPropInfo Always(TPropInfo p) {
  p.NoDefault = true;
  return p;
}

}  // namespace prop

#endif
