#include "KVWebCameraSource/KVFilterStrings.h"

int LoadFilterString(UINT id, WCHAR* szBuffer, int cchMax) {
  static const struct {
    UINT id;
    const char16_t* szText;
  } kStrings[] = {{IDS_NO_CAPTURE_DEVICE, u"There is no available captured device."}};
  if (!szBuffer || cchMax <= 0) return 0;
  for (const auto& s : kStrings) {
    if (s.id != id) continue;
    lstrcpynW(szBuffer, s.szText, cchMax);
    return lstrlenW(szBuffer);
  }
  szBuffer[0] = 0;
  return 0;
}
