#include "KVWebCameraSource/KVFilterStrings.h"

#include <cstring>

namespace {

// Dialog units of the page's 8-point font, in pixels: 4 x units = 6 px, 8 y units = 13 px.
constexpr char16_t kPropertyPageDialog[] =
    u"size 413 202\n"
    u"style 0x40000400\n"
    u"control BUTTON -1 10 11 392 88 0x00000007 Capture Source\n"
    u"control STATIC -1 33 54 77 13 0x00000000 \"Video Source : \"\n"
    u"control COMBOBOX 1000 111 50 219 83 0x00210003\n"
    u"control BUTTON 1002 26 107 75 23 0x00010000 Advanced..\n"
    u"control COMBOBOX 1007 111 106 218 72 0x00210003\n";

}  // namespace

int LoadFilterString(UINT id, WCHAR* szBuffer, int cchMax) {
  static const struct {
    UINT id;
    const char16_t* szText;
  } kStrings[] = {{IDS_PROPERTY_PAGE_TITLE, u"Set Property"},
                  {IDS_NO_CAPTURE_DEVICE, u"There is no available captured device."}};
  if (!szBuffer || cchMax <= 0) return 0;
  for (const auto& s : kStrings) {
    if (s.id != id) continue;
    lstrcpynW(szBuffer, s.szText, cchMax);
    return lstrlenW(szBuffer);
  }
  szBuffer[0] = 0;
  return 0;
}

int LoadFilterResourceText(const char* szKind, UINT id, WCHAR* szBuffer, int cchMax) {
  if (!szKind || std::strcmp(szKind, "dialog") != 0 || id != IDD_KVWEBCAM_PROPERTY_PAGE) {
    if (szBuffer && cchMax > 0) szBuffer[0] = 0;
    return 0;
  }
  int nLength = lstrlenW(kPropertyPageDialog);
  if (szBuffer && cchMax > 0) lstrcpynW(szBuffer, kPropertyPageDialog, cchMax);
  return nLength;
}

void RegisterFilterResources(HINSTANCE hModule) {
  tx::RegisterStringTable(hModule, [](UINT id, std::u16string& out) {
    WCHAR szText[256];
    if (LoadFilterString(id, szText, 256) == 0) return false;
    out = szText;
    return true;
  });
  tx::RegisterResourceText(hModule, [](const char* szKind, UINT id, std::u16string& out) {
    int nLength = LoadFilterResourceText(szKind, id, nullptr, 0);
    if (nLength <= 0) return false;
    out.assign(static_cast<size_t>(nLength) + 1, u'\0');
    LoadFilterResourceText(szKind, id, out.data(), nLength + 1);
    out.resize(static_cast<size_t>(nLength));
    return true;
  });
}
