#include "platform/mfc/gdi_object.h"

#include <map>
#include <memory>

#include "platform/base/wstr.h"
#include "platform/mfc/dc.h"

BOOL CGdiObject::Attach(HGDIOBJ hObject) {
  if (!hObject) return FALSE;
  DeleteObject();
  m_hObject = hObject;
  return TRUE;
}

HGDIOBJ CGdiObject::Detach() {
  HGDIOBJ h = m_hObject;
  m_hObject = nullptr;
  return h;
}

BOOL CGdiObject::DeleteObject() {
  if (!m_hObject) return FALSE;
  BOOL ok = ::DeleteObject(m_hObject);
  m_hObject = nullptr;
  return ok;
}

int CGdiObject::GetObject(int nCount, LPVOID lpObject) const {
  return m_hObject ? GetObjectW(m_hObject, nCount, lpObject) : 0;
}

BOOL CFont::CreateFontIndirect(const LOGFONTW* lpLogFont) {
  return Attach(CreateFontIndirectW(lpLogFont));
}

BOOL CFont::CreatePointFont(int nPointSize, LPCWSTR lpszFaceName) {
  LOGFONTW lf = {};
  // Tenths of a point at 96 pixels per inch.
  lf.lfHeight = -(nPointSize * 96 / 720);
  lf.lfCharSet = DEFAULT_CHARSET;
  lstrcpynW(lf.lfFaceName, lpszFaceName ? lpszFaceName : u"", _countof(lf.lfFaceName));
  return CreateFontIndirect(&lf);
}

BOOL CBitmap::CreateCompatibleBitmap(CDC* pDC, int nWidth, int nHeight) {
  return Attach(::CreateCompatibleBitmap(pDC ? pDC->GetSafeHdc() : nullptr, nWidth, nHeight));
}

CBitmap* CBitmap::FromHandle(HBITMAP hBitmap) {
  // Temporary wrappers never own the handle they wrap, so they let go before they are deleted.
  struct LetGo {
    void operator()(CBitmap* b) const {
      b->Detach();
      delete b;
    }
  };
  thread_local std::map<HBITMAP, std::unique_ptr<CBitmap, LetGo>> temporary;
  if (!hBitmap) return nullptr;
  auto& slot = temporary[hBitmap];
  if (!slot) slot.reset(new CBitmap);
  slot->m_hObject = hBitmap;
  return slot.get();
}
