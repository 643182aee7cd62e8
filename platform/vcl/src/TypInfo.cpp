// Lookups in published-property tables, and the registry of classes the
// form loader can construct by name.
#include "vcl/TypInfo.h"

#include <algorithm>

#include <map>

#include "NameCompare.h"

const char* TEnumInfo::NameOf(long long ordinal) const {
  for (const auto& value : Values) {
    if (value.second == ordinal) return value.first;
  }
  return nullptr;
}

bool TEnumInfo::OrdinalOf(const String& name, long long& ordinal) const {
  for (const auto& value : Values) {
    if (vcl_detail::SameName(name, value.first)) {
      ordinal = value.second;
      return true;
    }
  }
  return false;
}

std::vector<const TPropInfo*> TClassInfo::AllProperties() const {
  std::vector<const TClassInfo*> chain;
  for (const TClassInfo* c = this; c; c = c->Parent) chain.push_back(c);
  std::vector<const TPropInfo*> all;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    for (const TPropInfo& p : (*it)->Properties) {
      // A class that publishes an ancestor's property again (with another
      // default, say) replaces it where the ancestor declared it, so the
      // property is listed and stored once.
      auto same = std::find_if(all.begin(), all.end(),
                               [&](const TPropInfo* q) { return vcl_detail::SameName(q->Name, p.Name); });
      if (same != all.end())
        *same = &p;
      else
        all.push_back(&p);
    }
  }
  return all;
}

const TPropInfo* TClassInfo::FindProperty(const String& name) const {
  // The most derived declaration wins when a class publishes a property of
  // its ancestor again.
  for (const TClassInfo* c = this; c; c = c->Parent) {
    for (const TPropInfo& p : c->Properties) {
      if (vcl_detail::SameName(name, p.Name)) return &p;
    }
  }
  return nullptr;
}

const TMethodInfo* TClassInfo::FindMethod(const String& name) const {
  for (const TClassInfo* c = this; c; c = c->Parent) {
    for (const TMethodInfo& m : c->Methods) {
      if (vcl_detail::SameName(name, m.Name)) return &m;
    }
  }
  return nullptr;
}

const TFieldInfo* TClassInfo::FindField(const String& name) const {
  for (const TClassInfo* c = this; c; c = c->Parent) {
    for (const TFieldInfo& f : c->Fields) {
      if (vcl_detail::SameName(name, f.Name)) return &f;
    }
  }
  return nullptr;
}

namespace {

// Keyed by the upper-cased name. Never destroyed, so that registrations
// from static initialisers and lookups from static destructors are safe in
// any order.
std::map<String, const TClassInfo*>& Registry() {
  static auto* registry = new std::map<String, const TClassInfo*>;
  return *registry;
}

}  // namespace

void RegisterClass(const TClassInfo& info) { Registry()[vcl_detail::UpperAscii(info.Name)] = &info; }

const TClassInfo* FindClass(const String& name) {
  auto& registry = Registry();
  auto it = registry.find(vcl_detail::UpperAscii(name));
  return it == registry.end() ? nullptr : it->second;
}
