// A ".prx" profile, read from its text and written back.
#include "fuzz/FuzzSandbox.h"
#include "platform/base/wstr.h"
#include "platform/wm/profile_objects.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Profile files are UTF-16 with a byte order mark; without one the bytes are taken as UTF-8.
  std::u16string text;
  if (size >= 2 && data[0] == 0xFF && data[1] == 0xFE) {
    for (size_t i = 2; i + 1 < size; i += 2) text.push_back(static_cast<char16_t>(data[i] | data[i + 1] << 8));
  } else {
    text = tx::FromUtf8(std::string_view(reinterpret_cast<const char*>(data), size));
  }
  tx::wm::Profile* profile = nullptr;
  if (FAILED(tx::wm::ProfileFromXml(text, &profile)) || !profile) return 0;
  std::u16string written = tx::wm::ProfileToXml(*profile);
  tx::wm::Profile* again = nullptr;
  if (FAILED(tx::wm::ProfileFromXml(written, &again)) || !again) __builtin_trap();
  again->Release();
  profile->Release();
  return 0;
}
