#include "Program/Component/CGBasePropertyPage.h"

BEGIN_MESSAGE_MAP(CGBasePropertyPage, CGBaseDialog)
ON_WM_PAINT()
ON_WM_DESTROY()
ON_WM_ERASEBKGND()
ON_WM_KEYDOWN()
END_MESSAGE_MAP()

CGBasePropertyPage::CGBasePropertyPage(UINT nIDTemplate, CUILayoutMgr* pParentLayout, LPCWSTR szLayoutFile,
                                       IPageEventSink* pSink, const RECT* pFixedRect)
    : CGBaseDialog(nullptr, nIDTemplate, pParentLayout, szLayoutFile, pFixedRect), m_pEventSink(pSink) {}

CGBasePropertyPage::~CGBasePropertyPage() = default;

BOOL CGBasePropertyPage::CanGoBack() {
  return TRUE;
}

void CGBasePropertyPage::ShowPage(int nCmdShow) {
  ShowWindow(nCmdShow);
}

BOOL CGBasePropertyPage::Create(UINT nIDTemplate, CWnd* pParent) {
  // The sheet's client area is the page's layout rectangle.
  m_pOwnerWnd = pParent;
  return CDialog::Create(nIDTemplate, pParent);
}

BOOL CGBasePropertyPage::OnInitDialog() {
  ModifyStyle(WS_CAPTION, 0);
  CGBaseDialog::OnInitDialog();
  return TRUE;
}

void CGBasePropertyPage::OnOK() {
  if (m_pEventSink) m_pEventSink->OnPageEvent(nullptr, 0);
}

void CGBasePropertyPage::OnCancel() {
  if (m_pEventSink) m_pEventSink->OnPageEvent(nullptr, 1);
}

void CGBasePropertyPage::OnKeyDown(UINT nChar, UINT, UINT) {
  if (nChar == VK_BACK && m_pEventSink) m_pEventSink->OnPageEvent(nullptr, 2);
  Default();
}

BOOL CGBasePropertyPage::PreTranslateMessage(MSG* pMsg) {
  if (pMsg->message == WM_KEYDOWN) SendMessage(WM_KEYDOWN, pMsg->wParam, pMsg->lParam);
  return CDialog::PreTranslateMessage(pMsg);
}
