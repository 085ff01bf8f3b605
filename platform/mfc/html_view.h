// CHtmlView: a view that holds a web browser child window. The browser renders HTML and CSS
// through the html area (litehtml over the GDI layer), reads local files and about:blank, and
// http(s) addresses only once remote content is allowed; a click on a link hands its address to
// the desktop's browser through the shell.
#pragma once

#include "platform/base/cstring.h"
#include "platform/mfc/wnd.h"

enum READYSTATE {
  READYSTATE_UNINITIALIZED = 0,
  READYSTATE_LOADING = 1,
  READYSTATE_LOADED = 2,
  READYSTATE_INTERACTIVE = 3,
  READYSTATE_COMPLETE = 4,
};

// The message the browser posts to itself when a remote page has arrived.
constexpr UINT TX_WM_HTML_LOADED = WM_APP + 0x3F10;

class CHtmlBrowserWnd;

class CHtmlView : public CWnd {
 public:
  CHtmlView();
  ~CHtmlView() override;

  // Makes the view and its browser, which fills the view's client area.
  BOOL Create(LPCWSTR lpszClassName, LPCWSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
              CWnd* pParentWnd, UINT nID, LPVOID pContext = nullptr) override;

  // A file path, a file: URL, "about:blank", or an http(s) address. The flags, target frame,
  // headers and post data of the browser's call are accepted and not used.
  void Navigate2(LPCWSTR lpszURL, DWORD dwFlags = 0, LPCWSTR lpszTargetFrameName = nullptr,
                 LPCWSTR lpszHeaders = nullptr, LPVOID lpvPostData = nullptr, DWORD dwPostDataLen = 0);
  READYSTATE GetReadyState() const;
  CString GetLocationURL() const;
  // The browser shows no dialog of its own either way; the property is kept for its callers.
  BOOL GetSilent() const { return m_bSilent; }
  void SetSilent(BOOL bNewValue) { m_bSilent = bNewValue; }
  // The browser window's place in the view's client area.
  long GetLeft() const;
  void SetLeft(long nNewValue);
  long GetTop() const;
  void SetTop(long nNewValue);
  long GetWidth() const;
  void SetWidth(long nNewValue);
  long GetHeight() const;
  void SetHeight(long nNewValue);
  // Whether files dropped on the browser are opened in it (TRUE at creation).
  BOOL GetRegisterAsDropTarget() const;
  void SetRegisterAsDropTarget(BOOL bNewValue);
  // Layer: whether http(s) addresses are read at all (FALSE at construction); a refused address
  // shows an empty page.
  void SetRemoteContent(BOOL bAllow);
  CWnd* GetBrowserWnd() const;

  // Keyboard messages for the browser go to it here, as the browser's own accelerators take them.
  BOOL PreTranslateMessage(MSG* pMsg) override;

 protected:
  // A view belongs to nobody once its window is gone.
  void PostNcDestroy() override { delete this; }
  afx_msg void OnSize(UINT nType, int cx, int cy);

  CHtmlBrowserWnd* m_pBrowser;
  BOOL m_bSilent;
  BOOL m_bRemoteContent;

  DECLARE_MESSAGE_MAP()
};
