// CFileDialog: the open or save dialog of the user area, with MFC's "desc|pattern||" filters.
// With OFN_ENABLETEMPLATE in m_ofn.Flags (and m_ofn.hInstance, m_ofn.lpTemplateName set), the
// object is attached to the custom part while the dialog runs, as MFC does: OnInitDialog runs
// for it, GetDlgItem finds its items and GetParent() is the file dialog.
#pragma once

#include <vector>

#include "platform/mfc/dialog.h"
#include "platform/user/controls_file_dialog.h"

class CFileDialog : public CDialog {
 public:
  explicit CFileDialog(BOOL bOpenFileDialog, LPCWSTR lpszDefExt = nullptr, LPCWSTR lpszFileName = nullptr,
                       DWORD dwFlags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, LPCWSTR lpszFilter = nullptr,
                       CWnd* pParentWnd = nullptr);
  INT_PTR DoModal() override;
  CString GetPathName() const { return CString(m_szFileName); }
  CString GetFileName() const;
  CString GetFileExt() const;

  OPENFILENAMEW m_ofn{};

 protected:
  static UINT_PTR HookProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

  BOOL m_bOpenFileDialog;
  WCHAR m_szFileName[MAX_PATH * 4] = {};
  WCHAR m_szFileTitle[MAX_PATH] = {};
  std::vector<WCHAR> m_filter;
  CString m_strDefExt;
};
