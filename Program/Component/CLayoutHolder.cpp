/*
 * Ties a window to its skin in a fixed order: Init stores the file and owner, CreateLayout makes
 * the layout manager, CreateControls makes the factory and the controls on it, and Destroy
 * releases both. The parent layout lends its view tag and is not owned. LoadSkinImageToBitmap
 * stands apart and tiles a skin image into a new bitmap.
 */
#include "Program/Component/CLayoutHolder.h"

#include "Program/Common/SkinPath.h"
#include "Program/Definition/BrandFont.h"
#include "platform/shell/shell.h"

namespace {

// The skin folder with a separator at its end; empty when there is no skin.
CString SkinFolder() {
  WCHAR szFolder[MAX_PATH] = {};
  GetSkinFolder(szFolder);
  if (szFolder[0]) PathAddBackslashW(szFolder);
  return szFolder;
}

CString LayoutFolder() {
  WCHAR szFolder[MAX_PATH] = {};
  GetSkinLayoutFolder(szFolder);
  return szFolder;
}

// The program's control font, fetched on first use.
LOGFONTW* ControlFont() {
  static LOGFONTW s_font;
  static bool s_bFetched = false;
  if (!s_bFetched) {
    // Set before the fetch, so a missing font is not asked for again and the record stays zeroed.
    // All callers share this one record.
    s_bFetched = true;
    if (CFont* pFont = GetBrandFont1Small()) pFont->GetLogFont(&s_font);
  }
  return &s_font;
}

}  // namespace

CLayoutHolder::CLayoutHolder()
    : m_pCtrlFactory(nullptr),
      m_pUILayoutMgr(nullptr),
      m_pParentLayoutMgr(nullptr),
      m_pOwner(nullptr),
      m_nViewState(0) {}

// Frees nothing: the owner has to call Destroy while its window still exists, as CGBaseWnd does in
// OnDestroy.
CLayoutHolder::~CLayoutHolder() = default;

void CLayoutHolder::Init(CUILayoutMgr* pParentLayout, LPCWSTR szLayoutFile, CWnd* pOwner) {
  m_pParentLayoutMgr = pParentLayout;
  m_strLayoutFile = szLayoutFile ? szLayoutFile : u"";
  m_pOwner = pOwner;
}

BOOL CLayoutHolder::CreateLayout(const RECT& rect) {
  CString strFile = SkinFolder() + m_strLayoutFile;
  CString strFolder = LayoutFolder();
  CRect rcLayout(rect);
  ViewTag* pViewTag = m_pParentLayoutMgr ? m_pParentLayoutMgr->GetViewTag() : nullptr;
  // The pointer is simply replaced, so Destroy has to come between two calls. With no skin folder
  // the path is the bare layout file name.
  m_pUILayoutMgr = new CUILayoutMgr(strFolder, strFile, pViewTag, &rcLayout);
  return TRUE;
}

BOOL CLayoutHolder::CreateControls(const RECT& rect) {
  // Controls need the layout that names them.
  if (!m_pUILayoutMgr) return TRUE;
  CString strFolder = LayoutFolder();
  WCHAR szHeader[MAX_PATH] = {};
  // A failed call may leave part of a path behind, so it is emptied.
  if (FAILED(GetResourceHeaderPath(szHeader))) szHeader[0] = 0;
  ViewTag* pViewTag = m_pParentLayoutMgr ? m_pParentLayoutMgr->GetViewTag() : nullptr;
  m_pCtrlFactory = new CCtrlFactory(m_pOwner, strFolder, m_pUILayoutMgr, pViewTag);
  CRect rcLayout(rect);
  m_pUILayoutMgr->RefreshLayout(&rcLayout, nullptr, nullptr, nullptr, nullptr, 1);
  HBITMAP hBackground = nullptr;
  // Painted without a device context just to get the background bitmap, which the controls are
  // created with. The refresh above has to place the layout first.
  m_pUILayoutMgr->SDPaintView(nullptr, &rcLayout, m_nViewState, &hBackground, nullptr, 0);
  m_pCtrlFactory->CreateCtrl(ControlFont(), hBackground, AfxGetResourceHandle(), szHeader);
  return TRUE;
}

BOOL CLayoutHolder::Destroy() {
  if (m_pCtrlFactory) {
    // The factory was given the layout manager, so it goes first. The null pointers make a second
    // call harmless.
    m_pCtrlFactory->DestroyCtrl();
    delete m_pCtrlFactory;
    m_pCtrlFactory = nullptr;
  }
  if (m_pUILayoutMgr) {
    delete m_pUILayoutMgr;
    m_pUILayoutMgr = nullptr;
  }
  return TRUE;
}

void CLayoutHolder::RefreshLayout(RECT* pRect, CWnd* pWnd) {
  if (!pWnd || !m_pUILayoutMgr || !pRect) return;
  CRect rcLayout(*pRect);
  m_pUILayoutMgr->RefreshLayout(&rcLayout, nullptr, nullptr, nullptr, nullptr, TRUE);
  CRect rcView;
  if (m_pUILayoutMgr->GetViewRect(rcView)) pWnd->MoveWindow(&rcView, TRUE);
}

HBITMAP LoadSkinImageToBitmap(int cx, int cy, CUILayoutMgr* pLayoutMgr, LPCWSTR szTag) {
  HDC hDisplay = CreateDCW(u"DISPLAY", nullptr, nullptr, nullptr);
  HDC hImageDC = CreateCompatibleDC(hDisplay);
  HDC hTargetDC = CreateCompatibleDC(hDisplay);
  HBITMAP hTarget = CreateCompatibleBitmap(hDisplay, cx, cy);
  HGDIOBJ hOldTarget = SelectObject(hTargetDC, hTarget);
  HBITMAP hImage = nullptr;
  if (pLayoutMgr && pLayoutMgr->LoadImageTag(szTag, hImage) && hImage) {
    BITMAP bm = {};
    GetObjectW(hImage, sizeof bm, &bm);
    HGDIOBJ hOldImage = SelectObject(hImageDC, hImage);
    // A zero width or height would keep the loops below from advancing.
    if (bm.bmWidth > 0 && bm.bmHeight > 0) {
      for (int y = 0; y < cy; y += bm.bmHeight) {
        // For cx 100 and an image 30 wide the copies start at 0, 30, 60 and 90; the bitmap's edge
        // cuts off the last.
        for (int x = 0; x < cx; x += bm.bmWidth)
          BitBlt(hTargetDC, x, y, bm.bmWidth, bm.bmHeight, hImageDC, 0, 0, SRCCOPY);
      }
    }
    SelectObject(hImageDC, hOldImage);
  }
  // The bitmap has to leave this context before the caller can select it into another. When the
  // tag has no image it is returned with nothing drawn.
  SelectObject(hTargetDC, hOldTarget);
  DeleteDC(hTargetDC);
  DeleteDC(hImageDC);
  DeleteDC(hDisplay);
  return hTarget;
}
