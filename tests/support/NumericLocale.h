// Number texts as the station and freeze-measure write them: with the
// decimal separator of the environment's numeric locale (LC_ALL, LC_NUMERIC,
// LANG), whatever locale the test process itself runs in.
#ifndef TESTS_SUPPORT_NUMERIC_LOCALE_H
#define TESTS_SUPPORT_NUMERIC_LOCALE_H

#include <langinfo.h>
#include <locale.h>

#include <string>

namespace test_support {

// `text` written with '.', its '.' replaced by the environment's separator.
inline std::string InEnvironmentLocale(std::string text) {
  std::string separator = ".";
  if (locale_t environment = newlocale(LC_NUMERIC_MASK, "", nullptr)) {
    const char* radix = nl_langinfo_l(RADIXCHAR, environment);
    if (radix != nullptr && *radix != '\0') separator = radix;
    freelocale(environment);
  }
  const size_t at = text.find('.');
  return at == std::string::npos ? text : text.replace(at, 1, separator);
}

}  // namespace test_support

#endif
