// Form descriptions compiled into the program, found by resource name.
#include <map>

#include "NameCompare.h"
#include "vcl/FormIO.h"

namespace {

// Filled by static initialisers of the program's resource files, so it must
// exist before any of them runs and outlive them all.
std::map<String, const char*>& Resources() {
  static auto* resources = new std::map<String, const char*>;
  return *resources;
}

}  // namespace

void RegisterFormResource(const char* resourceName, const char* text) {
  Resources()[vcl_detail::UpperAscii(resourceName)] = text;
}

const char* FindFormResource(const String& resourceName) {
  auto& resources = Resources();
  auto it = resources.find(vcl_detail::UpperAscii(resourceName));
  return it == resources.end() ? nullptr : it->second;
}
