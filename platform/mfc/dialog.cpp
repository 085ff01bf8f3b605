#include "platform/mfc/dialog.h"

#include "platform/mfc/app.h"

BEGIN_MESSAGE_MAP(CDialog, CWnd)
ON_COMMAND(IDOK, OnOK)
ON_COMMAND(IDCANCEL, OnCancel)
END_MESSAGE_MAP()

CDialog::CDialog(UINT nIDTemplate, CWnd* pParentWnd)
    : m_nIDHelp(nIDTemplate), m_lpszTemplateName(MAKEINTATOM(nIDTemplate)), m_pParentWnd(pParentWnd) {}

CDialog::CDialog(LPCWSTR lpszTemplateName, CWnd* pParentWnd)
    : m_lpszTemplateName(lpszTemplateName), m_pParentWnd(pParentWnd) {}

INT_PTR CDialog::DialogProc(HWND hwnd, UINT message, WPARAM, LPARAM) {
  if (message != WM_INITDIALOG) return FALSE;
  auto* dialog = dynamic_cast<CDialog*>(CWnd::FromHandlePermanent(hwnd));
  return dialog ? dialog->OnInitDialog() : TRUE;
}

HWND CDialog::ParentForDialog() const {
  HWND parent = CWnd::HwndOf(m_pParentWnd);
  if (!parent) {
    CWnd* main = AfxGetMainWnd();
    if (main && main != this) parent = main->GetSafeHwnd();
  }
  // A disabled owner is in another modal state: the dialog belongs to its top popup.
  if (parent && !(GetWindowLongW(parent, GWL_STYLE) & WS_CHILD)) parent = ::GetLastActivePopup(parent);
  return parent;
}

INT_PTR CDialog::DoModal() {
  if (!IS_INTRESOURCE(m_lpszTemplateName)) return -1;
  auto t = tx::LoadDialogTemplate(AfxGetResourceHandle(),
                                  static_cast<UINT>(reinterpret_cast<ULONG_PTR>(m_lpszTemplateName)));
  if (!t) return -1;
  m_bModal = true;
  HookWindowCreate(this);
  INT_PTR result = tx::DialogBoxFromTemplate(*t, ParentForDialog(), &CDialog::DialogProc, 0);
  UnhookWindowCreate();
  m_bModal = false;
  if (m_hWnd) Detach();
  return result;
}

BOOL CDialog::Create(UINT nIDTemplate, CWnd* pParentWnd) {
  return Create(MAKEINTATOM(nIDTemplate), pParentWnd);
}

BOOL CDialog::Create(LPCWSTR lpszTemplateName, CWnd* pParentWnd) {
  if (!IS_INTRESOURCE(lpszTemplateName)) return FALSE;
  m_lpszTemplateName = lpszTemplateName;
  if (pParentWnd) m_pParentWnd = pParentWnd;
  auto t = tx::LoadDialogTemplate(AfxGetResourceHandle(),
                                  static_cast<UINT>(reinterpret_cast<ULONG_PTR>(lpszTemplateName)));
  if (!t) return FALSE;
  m_bModal = false;
  HookWindowCreate(this);
  HWND hwnd = tx::CreateDialogFromTemplate(*t, CWnd::HwndOf(m_pParentWnd), &CDialog::DialogProc, 0);
  UnhookWindowCreate();
  return hwnd != nullptr;
}

void CDialog::EndDialog(int nResult) {
  if (m_bModal)
    ::EndDialog(m_hWnd, nResult);
  else
    ShowWindow(SW_HIDE);  // a modeless dialog ends with DestroyWindow; this only hides it
}

BOOL CDialog::OnInitDialog() {
  UpdateData(FALSE);
  return TRUE;
}

void CDialog::OnOK() {
  if (!UpdateData(TRUE)) return;
  EndDialog(IDOK);
}

void CDialog::OnCancel() {
  EndDialog(IDCANCEL);
}

BOOL CDialog::UpdateData(BOOL) {
  return TRUE;
}

BOOL CDialog::PreTranslateMessage(MSG* pMsg) {
  // Keys of a modeless dialog's controls go through the dialog manager (Enter, Escape, Tab).
  if (pMsg->message >= WM_KEYFIRST && pMsg->message <= WM_KEYLAST && m_hWnd &&
      (pMsg->hwnd == m_hWnd || ::IsChild(m_hWnd, pMsg->hwnd)))
    return ::IsDialogMessageW(m_hWnd, pMsg);
  return FALSE;
}

void CDialog::NextDlgCtrl() const {
  MSG msg{::GetFocus(), WM_KEYDOWN, VK_TAB, 0, 0, {}};
  if (msg.hwnd) ::IsDialogMessageW(m_hWnd, &msg);
}

void CDialog::PrevDlgCtrl() const {
  NextDlgCtrl();
}

void CDialog::GotoDlgCtrl(CWnd* pWndCtrl) {
  if (pWndCtrl) pWndCtrl->SetFocus();
}
