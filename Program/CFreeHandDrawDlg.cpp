/*
 * Runs a skinned drawing window whose preview shows pixels handed in from outside. Show rebuilds
 * the preview when the layout changes, places the window and restores the remembered tools; hiding
 * blanks the preview and saves them. Mouse input is shifted to preview coordinates and passed to
 * the tools object, which also answers the tool buttons. The layout number selects the tags, the
 * preview size and the backgrounds, so __LayOut has to store it before __Place reads them.
 */
#include "Program/CFreeHandDrawDlg.h"

#include <cstring>

#include "Program/Component/CSkinRegion.h"
#include "Program/Definition/BrandFont.h"
#include "Program/Definition/Definition.h"
#include "Program/Helper/ImageHelper.h"
#include "outside/CtrlFactory/CGStatic.h"

BEGIN_MESSAGE_MAP(CFreeHandDrawDlg, CGBaseDialog)
ON_WM_PAINT()
ON_WM_DESTROY()
ON_WM_NCHITTEST()
ON_WM_LBUTTONDOWN()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONUP()
ON_BN_CLICKED(CFreeHandDrawTools::kClearCommand, OnClear)
ON_BN_CLICKED(CFreeHandDrawDlg::kCloseCommand, OnClose)
ON_FREE_HAND_DRAW_BUTTONS(OnPageButton, OnToolButton)
END_MESSAGE_MAP()

namespace {

constexpr UINT kCaptionString = 1052;

// What differs between the two layouts. nPenBackground is the first of two consecutive background
// indices: the large layout uses 0 for the pen page and 1 for the others, the small one 2 and 3.
struct LayoutTags {
  LPCWSTR szPreview;
  SIZE sizePreview;
  LPCWSTR szBackground;
  LPCWSTR szShape;
  LPCWSTR szCaption;
  int nDragBand;
  int nPenBackground;
};

const LayoutTags& TagsOf(BOOL bLarge) {
  static const LayoutTags kLarge = {u"IDR_IM_LARGE_PREVIEW_WND",  {560, 420}, u"IDR_IM_LARGE_BACKGROUND",
                                    u"IDP_IM_LARGE_BACKGROUND",   u"IDR_IM_LARGE_FREE_HAND_DRAW_CAPTION",
                                    64,                           0};
  static const LayoutTags kSmall = {u"IDR_IM_SMALL_PREVIEW_WND",  {420, 315}, u"IDR_IM_SMALL_BACKGROUND",
                                    u"IDP_IM_SMALL_BACKGROUND",   u"IDR_IM_SMALL_FREE_HAND_DRAW_CAPTION",
                                    50,                           2};
  return bLarge ? kLarge : kSmall;
}

// The two shapes, cut once from their pictures.
CSkinRegion* ShapeOf(CUILayoutMgr* pLayout, BOOL bLarge) {
  static CSkinRegion* s_pShapes[2] = {};
  CSkinRegion*& pShape = s_pShapes[bLarge ? 1 : 0];
  // A shape is made on first use and then shared by later calls; without a layout manager the slot
  // stays null and the next call tries again.
  if (!pShape && pLayout) {
    pShape = new CSkinRegion;
    pShape->LoadFromTag(pLayout, TagsOf(bLarge).szShape);
  }
  return pShape;
}

}  // namespace

CFreeHandDrawDlg::CFreeHandDrawDlg(CWnd* pParent, CUILayoutMgr* pLayout)
    : CGBaseDialog(pParent, kTemplateId, pLayout, u"skin_FreeHandDrawDlg.xml", nullptr) {}

CFreeHandDrawDlg::~CFreeHandDrawDlg() {
  // The window has to go here, while the object is still of this class: from a base destructor
  // OnDestroy below would no longer be reached. __DestroyPreview can run a second time because it
  // nulls what it frees.
  if (m_hWnd) DestroyWindow();
  __DestroyPreview();
}

BOOL CFreeHandDrawDlg::OnInitDialog() {
  CGBaseDialog::OnInitDialog();
  ModifyStyle(WS_CAPTION, 0);
  m_tools.SetupButtons(this);
  return TRUE;
}

void CFreeHandDrawDlg::__DestroyPreview() {
  if (m_pPreview) {
    // The control goes before the bitmap it was created with. Deleting the bitmap also frees the
    // pixel memory, so m_pPreviewBits is cleared with it and later frames are dropped.
    if (m_pPreview->GetSafeHwnd()) m_pPreview->DestroyWindow();
    delete m_pPreview;
    m_pPreview = nullptr;
  }
  if (m_hPreviewBitmap) DeleteObject(m_hPreviewBitmap);
  m_hPreviewBitmap = nullptr;
  m_pPreviewBits = nullptr;
}

void CFreeHandDrawDlg::__LayOut(int nLayout) {
  // An unchanged layout keeps its preview. m_nLayout is -1 at the start and after OnDestroy, so
  // layout 0 or 1 is then built in full.
  if (nLayout == m_nLayout) return;
  __DestroyPreview();
  // Stored first, because __IsLarge reads it to choose the tags.
  m_nLayout = nLayout;
  const LayoutTags& tags = TagsOf(__IsLarge());
  m_sizePreview = tags.sizePreview;
  m_rcPreview = m_pUILayoutMgr ? m_pUILayoutMgr->GetRectTag(tags.szPreview) : CRect();
  void* pBits = nullptr;
  if (CreateDIBSection32(m_sizePreview.cx, m_sizePreview.cy, &m_hPreviewBitmap, &pBits)) {
    m_pPreviewBits = static_cast<BYTE*>(pBits);
    // Four bytes a pixel: the large preview takes 560 x 420 x 4 = 940800 bytes.
    std::memset(m_pPreviewBits, 0, static_cast<size_t>(m_sizePreview.cx) * m_sizePreview.cy * 4);
  }
  m_pPreview = new CGStatic;
  m_pPreview->MyCreate(u"", WS_CHILD | WS_VISIBLE, m_rcPreview, this, kPreviewId, m_hPreviewBitmap);
  // Every control to its place of the new layout; the stamp buttons' faces are the layout's own.
  m_nViewState = tags.nPenBackground;
  CRect rcClient;
  GetClientRect(&rcClient);
  MoveControls(rcClient);
}

void CFreeHandDrawDlg::__Place() {
  const LayoutTags& tags = TagsOf(__IsLarge());
  const CRect rcBackground = m_pUILayoutMgr ? m_pUILayoutMgr->GetRectTag(tags.szBackground) : CRect();
  CRect rcNow;
  GetWindowRect(&rcNow);
  // The window keeps its top left corner and takes the size of the layout's background.
  m_rcWindow = CRect(rcNow.TopLeft(), rcBackground.Size());
  ClampRectToScreen(&m_rcWindow, rcBackground.Width(), rcBackground.Height());
  MoveWindow(&m_rcWindow, FALSE);
  m_nBackgroundIndex = tags.nPenBackground;
  m_nViewState = m_nBackgroundIndex;
  if (m_pUILayoutMgr) {
    CRect rcLayout(0, 0, m_rcWindow.Width(), m_rcWindow.Height());
    m_pUILayoutMgr->RefreshLayout(&rcLayout, nullptr, nullptr, nullptr, nullptr, 0);
  }
  MoveControls(CRect(0, 0, m_rcWindow.Width(), m_rcWindow.Height()));
  // Clipping keeps a child from painting over a sibling that lies above it.
  for (HWND hChild = ::GetWindow(GetSafeHwnd(), GW_CHILD); hChild; hChild = ::GetWindow(hChild, GW_HWNDNEXT))
    ::SetWindowLongW(hChild, GWL_STYLE, ::GetWindowLongW(hChild, GWL_STYLE) | WS_CLIPSIBLINGS);
  CenterOnOwner(m_pOwnerWnd);
  // Centring can move the window, so the rectangle is read back; OnPaint takes its size from
  // m_rcWindow.
  GetWindowRect(&m_rcWindow);
}

void CFreeHandDrawDlg::Show(int nCmdShow, int nLayout) {
  if (!GetSafeHwnd()) return;
  if (nCmdShow == SW_SHOW) {
    ::LockWindowUpdate(GetSafeHwnd());
    // Updates are locked from here until the page is chosen, so the steps in between do not show.
    __LayOut(nLayout);
    __Place();
    if (m_tools.GetDrawer()) {
      m_tools.ApplyRemembered();
      __SelectPage(CFreeHandDrawTools::kToolPen);
    }
    ::LockWindowUpdate(nullptr);
  } else {
    // __LayOut keeps the bitmap when the layout is unchanged, so without this the next showing
    // would begin with the last frame of this one.
    if (m_pPreviewBits)
      std::memset(m_pPreviewBits, 0, static_cast<size_t>(m_sizePreview.cx) * m_sizePreview.cy * 4);
    if (m_pPreview && m_pPreview->GetSafeHwnd()) m_pPreview->Invalidate(FALSE);
    m_tools.SaveRemembered();
  }
  if (m_pPreview && m_pPreview->GetSafeHwnd()) m_pPreview->ShowWindow(nCmdShow);
  ShowWindow(nCmdShow);
}

// pBits must hold a whole frame of the current preview size. While there is no bitmap the frame is
// dropped.
void CFreeHandDrawDlg::UpdatePreviewBits(const BYTE* pBits) {
  if (!pBits || !m_pPreviewBits) return;
  std::memcpy(m_pPreviewBits, pBits, static_cast<size_t>(m_sizePreview.cx) * m_sizePreview.cy * 4);
  if (m_pPreview && m_pPreview->GetSafeHwnd()) {
    m_pPreview->Invalidate(FALSE);
    m_pPreview->UpdateWindow();
  }
}

void CFreeHandDrawDlg::__SelectPage(int nPage) {
  m_tools.SelectPage(nPage);
  const int nPenBackground = TagsOf(__IsLarge()).nPenBackground;
  // In the small layout the pen page gives 2, the stamp and eraser pages 3.
  m_nBackgroundIndex = nPage == CFreeHandDrawTools::kToolPen ? nPenBackground : nPenBackground + 1;
  m_nViewState = m_nBackgroundIndex;
  Invalidate(FALSE);
}

void CFreeHandDrawDlg::OnPaint() {
  CPaintDC dc(this);
  if (!m_pUILayoutMgr) return;
  CRect rcLayout(0, 0, m_rcWindow.Width(), m_rcWindow.Height());
  int nChanged = 0;
  if (m_pUILayoutMgr->SDPaintView(&dc, &rcLayout, m_nViewState, nullptr, &nChanged, 0) < 0) return;
  if (nChanged) {
    // Below 2 means the large layout, whose backgrounds are 0 and 1. The system takes over the
    // region given to SetWindowRgn, so it gets a copy and the shared shape stays usable.
    if (CSkinRegion* pShape = ShapeOf(m_pUILayoutMgr, m_nBackgroundIndex < 2)) SetWindowRgn(pShape->CopyRegion(), TRUE);
    MoveControls(rcLayout);
    Invalidate(FALSE);
  }
  if (m_strCaption.IsEmpty()) m_strCaption.LoadString(kCaptionString);
  CRect rcCaption = m_pUILayoutMgr->GetRectTag(TagsOf(__IsLarge()).szCaption);
  dc.SetTextColor(RGB(255, 255, 255));
  dc.SetBkMode(TRANSPARENT);
  HGDIOBJ hOld = dc.SelectObject(GetBrandFont2());
  dc.DrawText(m_strCaption.GetString(), -1, &rcCaption, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
  dc.SelectObject(hOld);
}

// Answering HTCAPTION lets the system drag the window by its upper band, although it has no
// caption; presses there do not reach OnLButtonDown. With the top at 100 and a band of 64, y from
// 101 to 163 drags.
LRESULT CFreeHandDrawDlg::OnNcHitTest(CPoint point) {
  CRect rc;
  GetWindowRect(&rc);
  const int nBand = TagsOf(__IsLarge()).nDragBand;
  if (point.x > rc.left && point.x < rc.right && point.y > rc.top && point.y < rc.top + nBand) return HTCAPTION;
  return HTCLIENT;
}

POINT CFreeHandDrawDlg::__InPreview(CPoint point) const {
  // The result is not clamped: a drag beyond the preview gives negative values or values above its
  // size.
  return POINT{point.x - m_rcPreview.left, point.y - m_rcPreview.top};
}

void CFreeHandDrawDlg::OnLButtonDown(UINT, CPoint point) {
  // The capture keeps movements and the release coming when the pointer leaves the window. It also
  // marks a running stroke: the other two handlers do nothing without it.
  SetCapture();
  m_tools.MouseDown(__InPreview(point), m_sizePreview.cx, m_sizePreview.cy);
}

void CFreeHandDrawDlg::OnMouseMove(UINT, CPoint point) {
  if (::GetCapture() == GetSafeHwnd()) m_tools.MouseMove(__InPreview(point), m_sizePreview.cx, m_sizePreview.cy);
}

void CFreeHandDrawDlg::OnLButtonUp(UINT, CPoint point) {
  if (::GetCapture() != GetSafeHwnd()) return;
  m_tools.MouseUp(__InPreview(point), m_sizePreview.cx, m_sizePreview.cy);
  ::ReleaseCapture();
}

void CFreeHandDrawDlg::OnClear() {
  CFreeHandDrawTools::PostClear(m_pOwnerWnd);
}

void CFreeHandDrawDlg::OnClose() {
  // The layout argument is not read when hiding.
  Show(SW_HIDE, m_nLayout);
}

// MFC's own OnOK and OnCancel would end the dialog; hiding leaves the window for the next Show.
void CFreeHandDrawDlg::OnOK() {
  if (UpdateData(TRUE)) Show(SW_HIDE, m_nLayout);
}

void CFreeHandDrawDlg::OnCancel() {
  Show(SW_HIDE, m_nLayout);
}

void CFreeHandDrawDlg::OnPageButton(UINT nId) {
  // The page number is the distance from the first page command, so the page commands must be
  // consecutive and in page order.
  __SelectPage(static_cast<int>(nId) - static_cast<int>(CFreeHandDrawTools::kPageCommands[0]));
}

void CFreeHandDrawDlg::OnToolButton(UINT nId) {
  m_tools.OnToolCommand(nId);
}

void CFreeHandDrawDlg::OnDestroy() {
  if (m_pPreview && m_pPreview->GetSafeHwnd()) m_pPreview->ShowWindow(SW_HIDE);
  // The canvas leaves the messenger's picture with the dialog.
  if (m_tools.GetDrawer()) m_tools.GetDrawer()->EnableDrawing(FALSE);
  // The preview goes with the window: a window made again lays itself out anew.
  __DestroyPreview();
  m_nLayout = -1;
  CGBaseDialog::OnDestroy();
}
