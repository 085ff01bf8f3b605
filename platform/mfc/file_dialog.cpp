#include "platform/mfc/file_dialog.h"

CFileDialog::CFileDialog(BOOL bOpenFileDialog, LPCWSTR lpszDefExt, LPCWSTR lpszFileName, DWORD dwFlags,
                         LPCWSTR lpszFilter, CWnd* pParentWnd)
    : CDialog(static_cast<UINT>(0), pParentWnd), m_bOpenFileDialog(bOpenFileDialog) {
  if (lpszDefExt) m_strDefExt = lpszDefExt;
  if (lpszFileName) lstrcpynW(m_szFileName, lpszFileName, static_cast<int>(_countof(m_szFileName)));
  // "a|b|c|d||" becomes the list of terminated strings the dialog takes.
  if (lpszFilter) {
    for (const WCHAR* p = lpszFilter; *p; ++p) m_filter.push_back(*p == u'|' ? u'\0' : *p);
  }
  m_filter.push_back(u'\0');
  m_filter.push_back(u'\0');
  m_ofn.lStructSize = sizeof(m_ofn);
  m_ofn.lpstrFilter = m_filter.data();
  m_ofn.nFilterIndex = 1;
  m_ofn.lpstrFile = m_szFileName;
  m_ofn.nMaxFile = _countof(m_szFileName);
  m_ofn.lpstrFileTitle = m_szFileTitle;
  m_ofn.nMaxFileTitle = _countof(m_szFileTitle);
  m_ofn.lpstrDefExt = m_strDefExt.IsEmpty() ? nullptr : m_strDefExt.GetString();
  m_ofn.Flags = dwFlags | OFN_EXPLORER;
}

INT_PTR CFileDialog::DoModal() {
  m_ofn.hwndOwner = ParentForDialog();
  if (m_ofn.Flags & OFN_ENABLETEMPLATE) {
    m_ofn.Flags |= OFN_ENABLEHOOK;
    m_ofn.lpfnHook = &CFileDialog::HookProc;
    m_ofn.lCustData = reinterpret_cast<LPARAM>(this);
  }
  BOOL ok = m_bOpenFileDialog ? GetOpenFileNameW(&m_ofn) : GetSaveFileNameW(&m_ofn);
  // The custom part went with the dialog; nothing may stay attached to its handle.
  if (m_hWnd) Detach();
  return ok ? IDOK : IDCANCEL;
}

UINT_PTR CFileDialog::HookProc(HWND hwnd, UINT message, WPARAM, LPARAM lParam) {
  if (message != WM_INITDIALOG) return FALSE;
  auto* ofn = reinterpret_cast<LPOPENFILENAMEW>(lParam);
  auto* dialog = ofn ? reinterpret_cast<CFileDialog*>(ofn->lCustData) : nullptr;
  if (!dialog || !dialog->SubclassWindow(hwnd)) return TRUE;
  return static_cast<UINT_PTR>(dialog->OnInitDialog());
}

CString CFileDialog::GetFileName() const {
  return CString(m_szFileName + m_ofn.nFileOffset);
}

CString CFileDialog::GetFileExt() const {
  if (m_ofn.nFileExtension == 0 || m_szFileName[m_ofn.nFileExtension] == 0) return CString();
  return CString(m_szFileName + m_ofn.nFileExtension);
}
