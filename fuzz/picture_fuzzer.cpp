// Pictures, through the GDI+ layer's decoders.
#include <vector>

#include "fuzz/FuzzSandbox.h"
#include "platform/gdi/codecs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<BYTE> bytes(data, data + size);
  tx::gdi::Decoded decoded;
  if (tx::gdi::DecodeMemory(bytes, decoded) != Gdiplus::Ok) return 0;
  // A successful decode must give positive dimensions and at least stride times height bytes: a
  // stride of 12 and a height of 2 need 24.
  if (decoded.width <= 0 || decoded.height <= 0 || decoded.stride <= 0 ||
      decoded.pixels.size() < static_cast<size_t>(decoded.stride) * static_cast<size_t>(decoded.height))
    __builtin_trap();
  return 0;
}
