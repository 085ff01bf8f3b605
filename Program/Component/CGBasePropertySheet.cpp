/*
 * Keeps the pages in a list with two iterators into it, one for the page shown and one for the
 * page it replaces. A page change moves the iterators, hides the old page with its tab, then shows
 * the new one, whose window is made at that point if it has none. Pages have to be added before
 * the dialog initialises, since OnInitDialog activates the start index at once. Backspace steps
 * back through the list order, not through a history of visits.
 */
#include "Program/Component/CGBasePropertySheet.h"

#include "Program/Common/DumpMsg.h"

namespace {

constexpr int kDragStripHeight = 28;

void TracePageOverflow() {
  DUMP_MSG_HEADER("./Component/CGBasePropertySheet");
  DumpMsgA("Page size overflow\n");
}

}  // namespace

BEGIN_MESSAGE_MAP(CGBasePropertySheet, CGBaseDialog)
ON_WM_PAINT()
ON_WM_DESTROY()
ON_WM_ERASEBKGND()
ON_WM_KEYDOWN()
ON_WM_NCHITTEST()
END_MESSAGE_MAP()

CGBasePropertySheet::CGBasePropertySheet(CWnd* pParent, UINT nIDTemplate, CUILayoutMgr* pParentLayout,
                                         LPCWSTR szLayoutFile, int nStartIndex, int nPageLeft, int nPageTop,
                                         BOOL bKeepCaption, const RECT* pFixedRect)
    : CGBaseDialog(pParent, nIDTemplate, pParentLayout, szLayoutFile, pFixedRect),
      m_nPageTop(nPageTop),
      m_nPageLeft(nPageLeft),
      m_nPageWidth(0),
      m_nPageHeight(0),
      m_posCurrent(m_listPages.end()),
      m_posPrevious(m_listPages.end()),
      m_bKeepCaption(bKeepCaption),
      m_nStartIndex(nStartIndex) {}

CGBasePropertySheet::~CGBasePropertySheet() {
  m_listPages.clear();
}

// The list holds the bare pointer and the destructor frees no page, so the caller keeps ownership.
// A tab ID of 0 means a page without a button.
void CGBasePropertySheet::AddPage(CGBasePropertyPage* pPage, UINT nTabButtonID) {
  m_listPages.push_back({pPage, nTabButtonID});
}

void CGBasePropertySheet::CheckTab(UINT nTabButtonID, int nCheck) {
  if (nTabButtonID == 0) return;
  // An ID with no control, or with one that is not a CGButton, gives null and is passed over.
  if (auto* pButton = dynamic_cast<CGButton*>(GetDlgItem(static_cast<int>(nTabButtonID))))
    pButton->SetCheck(nCheck);
}

void CGBasePropertySheet::HidePreviousPage() {
  // On the first activation there is no page to hide yet.
  if (m_posPrevious == m_listPages.end()) return;
  CGBasePropertyPage* pPage = m_posPrevious->pPage;
  if (pPage->GetSafeHwnd()) pPage->ShowPage(SW_HIDE);
  CheckTab(m_posPrevious->nTabButtonID, 0);
}

BOOL CGBasePropertySheet::ShowActivePage() {
  if (m_posCurrent == m_listPages.end()) {
    TracePageOverflow();
    return FALSE;
  }
  CGBasePropertyPage* pPage = m_posCurrent->pPage;
  if (!pPage->GetSafeHwnd()) {
    pPage->Create(pPage->GetTemplateID(), this);
    CRect rcClient;
    pPage->GetClientRect(&rcClient);
    // The size grows to the largest page made so far: after a page of 300 x 200, one of 280 x 240
    // is placed at 300 x 240.
    m_nPageWidth = std::max(m_nPageWidth, static_cast<int>(rcClient.Width()));
    m_nPageHeight = std::max(m_nPageHeight, static_cast<int>(rcClient.Height()));
    pPage->MoveWindow(m_nPageLeft, m_nPageTop, m_nPageWidth, m_nPageHeight, TRUE);
  }
  CheckTab(m_posCurrent->nTabButtonID, 1);
  pPage->ShowPage(SW_SHOW);
  return TRUE;
}

BOOL CGBasePropertySheet::SetActivePage(CGBasePropertyPage* pPage) {
  m_posPrevious = m_posCurrent;
  for (auto pos = m_listPages.begin(); pos != m_listPages.end(); ++pos) {
    if (pos->pPage != pPage) continue;
    m_posCurrent = pos;
    // Hiding comes before showing, so choosing the current page again, when both iterators are
    // equal, still ends with it visible and its tab checked.
    HidePreviousPage();
    return ShowActivePage();
  }
  return FALSE;
}

BOOL CGBasePropertySheet::SetActivePage(int nIndex) {
  if (nIndex >= static_cast<int>(m_listPages.size())) {
    TracePageOverflow();
    return FALSE;
  }
  m_posPrevious = m_posCurrent;
  int i = 0;
  for (auto pos = m_listPages.begin(); pos != m_listPages.end(); ++pos, ++i) {
    if (i != nIndex) continue;
    m_posCurrent = pos;
    HidePreviousPage();
    return ShowActivePage();
  }
  return FALSE;
}

BOOL CGBasePropertySheet::PreviousPage() {
  if (m_posCurrent == m_listPages.end()) return FALSE;
  if (!m_posCurrent->pPage->CanGoBack()) return FALSE;
  // On the first page the position stays put and that page is simply shown again.
  if (m_posCurrent != m_listPages.begin()) {
    m_posPrevious = m_posCurrent;
    --m_posCurrent;
  }
  HidePreviousPage();
  return ShowActivePage();
}

void CGBasePropertySheet::GoBack() {
  if (m_posCurrent != m_listPages.end() && m_posCurrent != m_listPages.begin()) PreviousPage();
}

BOOL CGBasePropertySheet::OnInitDialog() {
  if (!m_bKeepCaption) ModifyStyle(WS_CAPTION, 0);
  CGBaseDialog::OnInitDialog();
  // HidePreviousPage has no old page to uncheck at the first activation, so every tab starts
  // cleared.
  for (const PageEntry& entry : m_listPages) CheckTab(entry.nTabButtonID, 0);
  SetActivePage(m_nStartIndex);
  return TRUE;
}

void CGBasePropertySheet::OnOK() {
  EndDialog(IDOK);
}

void CGBasePropertySheet::OnCancel() {
  EndDialog(IDCANCEL);
}

LRESULT CGBasePropertySheet::OnNcHitTest(CPoint point) {
  if (m_bKeepCaption) return Default();
  CRect rcWindow;
  GetWindowRect(&rcWindow);
  // HTCAPTION lets the system drag the window. With its top at 100, rows 101 to 127 form the
  // strip.
  if (rcWindow.left < point.x && point.x < rcWindow.right && rcWindow.top < point.y &&
      point.y < rcWindow.top + kDragStripHeight) {
    return HTCAPTION;
  }
  return HTCLIENT;
}

void CGBasePropertySheet::OnKeyDown(UINT nChar, UINT, UINT) {
  if (nChar == VK_BACK) GoBack();
  Default();
}

BOOL CGBasePropertySheet::PreTranslateMessage(MSG* pMsg) {
  // The focused child control receives the key, so the sheet sends itself a copy for OnKeyDown to
  // see.
  if (pMsg->message == WM_KEYDOWN) SendMessage(WM_KEYDOWN, pMsg->wParam, pMsg->lParam);
  return CDialog::PreTranslateMessage(pMsg);
}
