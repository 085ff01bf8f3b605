/*
 * Builds a stamp's path under the program folder and finds out by a trial load whether GDI+ can
 * read the picture. The outcome stays in m_nUsable: -1 not tried yet, 0 unusable, 1 usable.
 */
#include "Program/CStampItem.h"

#include <memory>

#include "Program/Common/PathAux.h"
#include "platform/gdi/gdiplus.h"

CStampItem::CStampItem(LPCWSTR szFileName) : m_strFileName(szFileName ? szFileName : u"") {}

const CString& CStampItem::GetStampFolder() {
  static const CString s_strFolder = [] {
    CString strFolder = GetProgramFolder();
    AppendPath(strFolder, u"Cute_Stamp");
    return strFolder;
  }();
  return s_strFolder;
}

CString CStampItem::GetFilePath() const {
  CString strPath = GetStampFolder();
  AppendPath(strPath, m_strFileName.GetString());
  return strPath;
}

BOOL CStampItem::IsUsable() const {
  if (m_nUsable < 0) {
    // FromFile can return an object for a file it could not read, so the status is tested as well
    // as the pointer.
    std::unique_ptr<Gdiplus::Image> pImage(Gdiplus::Image::FromFile(GetFilePath().GetString()));
    m_nUsable = pImage && pImage->GetLastStatus() == Gdiplus::Ok && pImage->GetWidth() > 0 &&
                        pImage->GetHeight() > 0
                    ? 1
                    : 0;
  }
  return m_nUsable == 1;
}
