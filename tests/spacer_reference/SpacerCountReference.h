// The first spacer count, kept as the reference the station's count is
// checked against on random frames.
#ifndef TESTS_SPACER_REFERENCE_H
#define TESTS_SPACER_REFERENCE_H

#include <cstdint>

#include "SpacerCount.h"

namespace spacer_reference {

// Same contract as CountSpacers.
int32_t CountSpacersReference(uint8_t* frame);

}  // namespace spacer_reference

#endif
