#include "Mirror/CPreviewWnd.h"

#include "Program/Common/DumpMsg.h"
#include "Program/Common/PathAux.h"
#include "Program/Helper/ImageHelper.h"
#include "platform/gdi/gdi.h"

namespace txmirror {

CPreviewWnd::CPreviewWnd() {
  // The logo's extension is no picture's: the picture format is read from its bytes.
  m_hLogo = LoadGdiplusBitmap(GetLogoPath());
  if (!m_hLogo) DumpMsgW(u"ZOreri.vur not found\n");
}

CPreviewWnd::~CPreviewWnd() {
  if (m_hWnd) DestroyWindow();
  if (m_hLogo) DeleteObject(m_hLogo);
}

CString CPreviewWnd::GetLogoPath() { return GetProgramFolder() + u"ZOReri.vur"; }

BOOL CPreviewWnd::Create(const RECT& rect, CWnd* pParent) {
  return MyCreate(u"", kStyle, rect, pParent, kControlId);
}

void CPreviewWnd::ShowLogo() {
  SetBkHBitmap(m_hLogo);
  if (m_hWnd) Invalidate();
}

LRESULT CPreviewWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_LBUTTONDOWN:
      // The parent moves as if its caption were pressed at this point.
      if (CWnd* pParent = GetParent()) {
        pParent->PostMessage(WM_NCLBUTTONDOWN, HTCAPTION, lParam);
      }
      return 0;
    case WM_MOUSEMOVE:
    case WM_LBUTTONUP:
      return 0;
    default:
      return CGStatic::WindowProc(message, wParam, lParam);
  }
}

}  // namespace txmirror
