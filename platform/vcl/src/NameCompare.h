// Names in property tables, form descriptions and the class registry match
// without regard to ASCII letter case, as the stored forms were written by
// tools that did not preserve it reliably.
#ifndef VCL_SRC_NAMECOMPARE_H
#define VCL_SRC_NAMECOMPARE_H

#include <cstring>
#include <string>

namespace vcl_detail {

inline char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

inline bool SameName(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b) {
    if (LowerAscii(*a) != LowerAscii(*b)) return false;
  }
  return *a == *b;
}

inline bool SameName(const std::string& a, const char* b) {
  return std::strlen(b) == a.size() && SameName(a.c_str(), b);
}

inline bool SameName(const std::string& a, const std::string& b) {
  return a.size() == b.size() && SameName(a.c_str(), b.c_str());
}

inline std::string UpperAscii(std::string s) {
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return s;
}

}  // namespace vcl_detail

#endif
