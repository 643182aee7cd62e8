// The spacer count written out plainly, pixel by pixel, as the tests' own
// statement of the rule, against which the station's count is checked on
// random frames.
#ifndef TESTS_SPACER_REFERENCE_H
#define TESTS_SPACER_REFERENCE_H

#include <cstdint>

namespace spacer_reference {

// Marks and counts the spacers of a 640 x 480 frame of 3 bytes a pixel
// (blue, green, red; the bottom row first), in place; returns the count.
int32_t CountSpacersReference(uint8_t* frame);

}  // namespace spacer_reference

#endif
