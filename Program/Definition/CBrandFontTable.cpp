#include "Program/Definition/CBrandFontTable.h"

#include <fstream>
#include <sstream>
#include <string>

#include "Program/Common/DumpMsg.h"
#include "Program/Common/PathAux.h"
#include "Program/Helper/SystemUtility.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/files.h"

static const char* const s_szTraceSource = "./Definition/CBrandFontTable";

static const BrandFontEntry s_entries[CBrandFontTable::kEntryCount] = {
    {u"Orbeline-Book", u"ORBTXORO.kc"},   {u"Orbeline-BookItalic", u"ORBTXOIT.kc"},
    {u"Orbeline-Medium", u"ORBTXMRO.kc"}, {u"Orbeline-MediumItalic", u"ORBTXMIT.kc"},
    {u"Orbeline-Light", u"ORBTXLRO.kc"},  {u"Orbeline-LightItalic", u"ORBTXLIT.kc"},
    {u"Orbeline-Heavy", u"ORBTXHRO.kc"},  {u"Orbeline-HeavyItalic", u"ORBTXHIT.kc"},
    {u"Orbeline-Bold", u"ORBTXBRO.kc"},   {u"Orbeline-BoldItalic", u"ORBTXBIT.kc"},
};

CString GetBrandFontPath(const BrandFontEntry& entry) {
  CString strPath = GetProgramFolder();
  AppendPath(strPath, u"fonts");
  AppendPath(strPath, entry.szFileName);
  return strPath;
}

CBrandFontTable& CBrandFontTable::Instance() {
  static CBrandFontTable s_table;
  return s_table;
}

CBrandFontTable::CBrandFontTable() : m_bFallbackLoaded(FALSE) {
  __LoadFonts();
}

CBrandFontTable::~CBrandFontTable() {
  RemoveBrandFonts();
}

const BrandFontEntry& CBrandFontTable::GetEntry(int nIndex) const {
  return s_entries[nIndex];
}

// The font files are taken as the font data itself; a file the font engine cannot read (such as
// an enciphered one) is simply not loaded, and its face falls back.
void CBrandFontTable::__LoadFonts() {
  for (const BrandFontEntry& entry : s_entries) {
    CString strPath = GetBrandFontPath(entry);
    std::ifstream in(tx::NativePath(strPath), std::ios::binary);
    if (!in) continue;
    std::stringstream ss;
    ss << in.rdbuf();
    std::string data = ss.str();
    if (data.empty()) continue;
    DWORD dwCount = 0;
    HANDLE hFont = AddFontMemResourceEx(data.data(), static_cast<DWORD>(data.size()), nullptr, &dwCount);
    if (!hFont) continue;
    m_mapLoaded[CString(entry.szFace)] = LoadedFont{CString(entry.szFileName), hFont};
  }
}

int CBrandFontTable::IsBrandFace(LPCWSTR szFace) const {
  if (!szFace) return 2;
  for (const BrandFontEntry& entry : s_entries) {
    if (lstrcmpW(entry.szFace, szFace) == 0) {
      return m_mapLoaded.count(CString(szFace)) ? 0 : 1;
    }
  }
  return 2;
}

CString CBrandFontTable::GetFaceName(int nIndex) {
  if (nIndex >= 0 && nIndex < kEntryCount && IsBrandFace(s_entries[nIndex].szFace) == 0) {
    return CString(s_entries[nIndex].szFace);
  }
  if (!m_bFallbackLoaded) {
    m_strFallbackFace.LoadString(GetOSVersionCode() == 8 ? 155 : 158);
    m_bFallbackLoaded = TRUE;
  }
  return m_strFallbackFace;
}

void CBrandFontTable::RemoveBrandFonts() {
  for (auto& [strFace, font] : m_mapLoaded) {
    if (!RemoveFontMemResourceEx(font.hFont)) {
      for (const BrandFontEntry& entry : s_entries) {
        if (strFace.CompareNoCase(entry.szFace) == 0) {
          DUMP_MSG_HEADER(s_szTraceSource);
          DumpMsgW(u"remove font %s fail\n", GetBrandFontPath(entry).GetString());
        }
      }
    }
  }
  m_mapLoaded.clear();
}
