#include "Program/Component/CPreviewWnd.h"

#include <memory>

#include "Program/Common/DumpMsg.h"
#include "Program/Common/PathAux.h"
#include "platform/gdi/gdiplus.h"
#include "platform/kernel/kernel.h"

namespace {

// The program-wide logo, loaded on the first paint of any preview window and kept to the end.
std::unique_ptr<Gdiplus::Image>& Logo() {
  static std::unique_ptr<Gdiplus::Image>* s_pLogo = new std::unique_ptr<Gdiplus::Image>;
  return *s_pLogo;
}

POINT PointOf(LPARAM lParam) {
  return POINT{static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam))};
}

}  // namespace

CPreviewWnd::CPreviewWnd(IPreviewOwner* pOwner) : m_pOwner(pOwner) {}

CPreviewWnd::~CPreviewWnd() = default;

CString CPreviewWnd::GetLogoPath() {
  CString strPath = GetProgramFolder();
  AppendPath(strPath, u"Logo.jpg");
  if (GetFileAttributesW(strPath.GetString()) == INVALID_FILE_ATTRIBUTES) {
    DUMP_MSG_HEADER("./Component/PreviewWnd");
    DumpMsgA("logo.jpg not found\n");
    return CString();
  }
  return strPath;
}

BOOL CPreviewWnd::DrawLogo() {
  static bool s_bLoaded = false;
  if (!s_bLoaded) {
    s_bLoaded = true;
    Logo().reset(Gdiplus::Image::FromFile(GetLogoPath().GetString()));
  }
  PaintLogo();
  return TRUE;
}

void CPreviewWnd::PaintLogo() {
  if (!m_hWnd) return;
  CRect rcWindow;
  GetWindowRect(&rcWindow);
  INT nWidth = rcWindow.Width() + 1, nHeight = rcWindow.Height() + 1;
  CClientDC dc(this);
  Gdiplus::Graphics graphics(dc.GetSafeHdc());
  Gdiplus::Image* pLogo = Logo().get();
  // An image without pixels fails every call, so it is black on every paint, not only the first
  // after its status was read.
  bool bUsable = pLogo && pLogo->GetLastStatus() == Gdiplus::Ok;
  UINT nImageWidth = bUsable ? pLogo->GetWidth() : 0, nImageHeight = bUsable ? pLogo->GetHeight() : 0;
  if (!bUsable || nImageWidth == 0 || nImageHeight == 0) {
    if (pLogo) pLogo->GetLastStatus();
    Gdiplus::SolidBrush black(Gdiplus::Color(0xFF, 0, 0, 0));
    graphics.FillRectangle(&black, 0, 0, nWidth, nHeight);
    return;
  }
  graphics.DrawImage(pLogo, Gdiplus::Rect(0, 0, nWidth, nHeight), 0, 0, static_cast<INT>(nImageWidth),
                     static_cast<INT>(nImageHeight), Gdiplus::UnitPixel, nullptr);
}

IPreviewDrawPanel* CPreviewWnd::VisiblePanel() const {
  IPreviewDrawPanel* pPanel = m_pOwner ? m_pOwner->GetDrawPanel() : nullptr;
  return pPanel && ::IsWindowVisible(pPanel->GetPanelHwnd()) ? pPanel : nullptr;
}

void CPreviewWnd::BringOwnerToFront() const {
  if (m_pOwner) ::SetForegroundWindow(m_pOwner->GetOwnerHwnd());
}

LRESULT CPreviewWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      BeginPaint(m_hWnd, &ps);
      DrawLogo();
      EndPaint(m_hWnd, &ps);
      return 1;
    }
    case WM_ACTIVATE:
    case WM_ERASEBKGND:
    case WM_WINDOWPOSCHANGED:
    case WM_NCACTIVATE:
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONUP:
      return 1;
    case WM_NCHITTEST:
      // A plain static lets presses through to the frame beneath; the open panel draws with them.
      if (VisiblePanel()) return HTCLIENT;
      break;
    case WM_MOUSEMOVE: {
      IPreviewDrawPanel* pPanel = VisiblePanel();
      if (pPanel && ::GetCapture() == m_hWnd) {
        POINT pt = PointOf(lParam);
        pPanel->OnDrawMouseMove(&pt);
      }
      break;
    }
    case WM_LBUTTONDOWN: {
      if (IPreviewDrawPanel* pPanel = VisiblePanel()) {
        ::SetCapture(m_hWnd);
        POINT pt = PointOf(lParam);
        pPanel->OnDrawMouseDown(&pt);
      }
      BringOwnerToFront();
      return 1;
    }
    case WM_LBUTTONUP: {
      // A panel closed during the press (a mode switch) leaves no one else to give the mouse back.
      if (::GetCapture() == m_hWnd) {
        POINT pt = PointOf(lParam);
        if (IPreviewDrawPanel* pPanel = VisiblePanel()) pPanel->OnDrawMouseUp(&pt);
        ::ReleaseCapture();
      }
      BringOwnerToFront();
      return 1;
    }
    default:
      if (message == WM_MOUSEACTIVATE || (message >= WM_LBUTTONDBLCLK && message <= 0x020D)) {
        BringOwnerToFront();
        return 1;
      }
      break;
  }
  return CStatic::WindowProc(message, wParam, lParam);
}
