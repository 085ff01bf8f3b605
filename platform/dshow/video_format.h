// Uncompressed RGB video types as the converters offer and check them.
#pragma once

#include "platform/dshow/mtype.h"

namespace tx::dshow {

// Bits per pixel of an uncompressed RGB subtype; 0 for any other.
WORD RgbBitCount(REFGUID subtype);
// DIB rows are padded to four bytes.
inline LONG DibStride(LONG width, WORD bitCount) {
  return ((width * bitCount + 31) / 32) * 4;
}
// The largest picture side the converters take, which keeps every size within 32 bits.
constexpr LONG kMaxVideoSide = 16384;
// A VideoInfo type of the subtype, size and frame time, with biSizeImage and lSampleSize set.
HRESULT MakeVideoType(CMediaType* mt, REFGUID subtype, LONG width, LONG height, REFERENCE_TIME frameTime,
                      DWORD compression = 0, WORD bitCount = 0);

}  // namespace tx::dshow
