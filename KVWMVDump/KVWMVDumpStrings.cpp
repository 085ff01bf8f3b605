#include "KVWMVDump/KVWMVDumpStrings.h"

#include <cstring>

namespace {

// Dialog units of the page's 8-point font, in pixels: 4 x units = 6 px, 8 y units = 13 px.
constexpr char16_t kPropertyPageDialog[] =
    u"size 366 330\n"
    u"style 0x40000400\n"
    u"control BUTTON -1 10 11 345 55 0x00000007 Stream Delivery Policy\n"
    u"control COMBOBOX 1002 21 32 160 65 0x00210003\n"
    u"control STATIC -1 195 34 88 20 0x00000000 \"Lapsed Time : \"\n"
    u"control EDIT 1016 268 32 69 20 0x00810080\n"
    u"control BUTTON -1 10 73 345 245 0x00000007 Profile Setting\n"
    u"control STATIC -1 24 91 250 15 0x00000000 Output Path:\n"
    u"control EDIT 1003 22 112 291 20 0x00810080\n"
    u"control BUTTON 1004 318 112 21 20 0x00010000 ...\n"
    u"control BUTTON 1017 24 141 314 20 0x00010003 Output Audio\n"
    u"control STATIC -1 32 174 72 20 0x00000000 Video Format :\n"
    u"control EDIT 1005 110 172 56 21 0x00810880\n"
    u"control STATIC -1 206 174 72 20 0x00000000 Audio Format :\n"
    u"control EDIT 1006 284 172 56 21 0x00810880\n"
    u"control STATIC -1 32 202 72 20 0x00000000 Output Width :\n"
    u"control EDIT 1007 110 200 56 21 0x00810080\n"
    u"control STATIC -1 202 202 75 20 0x00000000 Output Height :\n"
    u"control EDIT 1008 284 200 56 21 0x00810080\n"
    u"control STATIC -1 32 231 72 20 0x00000000 Video Bitrate :\n"
    u"control EDIT 1009 110 228 56 21 0x00810080\n"
    u"control STATIC -1 206 229 72 20 0x00000000 Audio Bitrate :\n"
    u"control EDIT 1010 284 228 56 21 0x00810080\n"
    u"control STATIC -1 16 257 87 20 0x00000000 Video Framerate :\n"
    u"control EDIT 1011 110 255 56 21 0x00810080\n"
    u"control STATIC -1 174 257 104 20 0x00000000 Audio Sample Rate :\n"
    u"control EDIT 1012 284 255 56 21 0x00810080\n"
    u"control STATIC -1 16 284 87 20 0x00000000 Quality Level :\n"
    u"control EDIT 1013 110 284 56 21 0x00810080\n"
    u"control STATIC -1 190 286 87 20 0x00000000 Audio Channel :\n"
    u"control EDIT 1014 284 284 56 21 0x00810080\n";

}  // namespace

int LoadKVWMVDumpString(UINT id, WCHAR* szBuffer, int cchMax) {
  if (!szBuffer || cchMax <= 0) return 0;
  if (id != IDS_KVWMVDUMP_PROPERTY_PAGE_TITLE) {
    szBuffer[0] = 0;
    return 0;
  }
  lstrcpynW(szBuffer, u"Korvane WMV Dumper Property Page", cchMax);
  return lstrlenW(szBuffer);
}

int LoadKVWMVDumpResourceText(const char* szKind, UINT id, WCHAR* szBuffer, int cchMax) {
  if (!szKind || std::strcmp(szKind, "dialog") != 0 || id != IDD_KVWMVDUMP_PROPERTY_PAGE) {
    if (szBuffer && cchMax > 0) szBuffer[0] = 0;
    return 0;
  }
  int nLength = lstrlenW(kPropertyPageDialog);
  if (szBuffer && cchMax > 0) lstrcpynW(szBuffer, kPropertyPageDialog, cchMax);
  return nLength;
}

void RegisterKVWMVDumpResources(HINSTANCE hModule) {
  tx::RegisterStringTable(hModule, [](UINT id, std::u16string& out) {
    WCHAR szText[256];
    if (LoadKVWMVDumpString(id, szText, 256) == 0) return false;
    out = szText;
    return true;
  });
  tx::RegisterResourceText(hModule, [](const char* szKind, UINT id, std::u16string& out) {
    int nLength = LoadKVWMVDumpResourceText(szKind, id, nullptr, 0);
    if (nLength <= 0) return false;
    out.assign(static_cast<size_t>(nLength) + 1, u'\0');
    LoadKVWMVDumpResourceText(szKind, id, out.data(), nLength + 1);
    out.resize(static_cast<size_t>(nLength));
    return true;
  });
}
