// Rows of pixels from one packing to another, for the filters that convert camera pictures.
#pragma once

#include "platform/base/types.h"

namespace tx::dshow {

// B, G, R to B, G, R, 0xFF: width pixels, sixteen a step where the processor can.
void Row24To32(const BYTE* src, BYTE* dst, int width);

}  // namespace tx::dshow
