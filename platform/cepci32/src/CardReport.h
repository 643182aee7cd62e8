// The card's one-line reports on standard error, for what a caller of the
// 31 functions cannot see in their results (a setting it cannot use, a
// picture it skips).
#ifndef CEPCI32_SRC_CARDREPORT_H
#define CEPCI32_SRC_CARDREPORT_H

#include <string>

namespace cepci32 {

// Writes "CEPCI32: " and `what` as one line (line breaks in it become spaces).
void reportLine(std::string what);

}  // namespace cepci32

#endif
