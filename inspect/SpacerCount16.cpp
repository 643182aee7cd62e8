// The count in 16-byte vectors: SSE2, or the plain loops where the target has
// no SSE2 or FREEZE_SPACER_PORTABLE asks for them.
#define FREEZE_SPACER_KERNEL spacer_count_16
#include "SpacerCountKernel.h"
