// The child of the mirror's main window that the engine draws the camera picture into. It shows
// the mirror's logo while there is no picture, and a press on it drags the whole window.
#pragma once

#include "outside/CtrlFactory/CGStatic.h"
#include "platform/base/base.h"

namespace txmirror {

class CPreviewWnd : public CGStatic {
 public:
  static constexpr UINT kControlId = 129;
  static constexpr DWORD kStyle = WS_CHILD | WS_VISIBLE | SS_NOTIFY;

  // Loads the logo of the program folder.
  CPreviewWnd();
  ~CPreviewWnd() override;
  CPreviewWnd(const CPreviewWnd&) = delete;
  CPreviewWnd& operator=(const CPreviewWnd&) = delete;

  static CString GetLogoPath();
  BOOL Create(const RECT& rect, CWnd* pParent);
  // The logo becomes the background, where the picture was.
  void ShowLogo();
  HBITMAP GetLogo() const { return m_hLogo; }

 protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  HBITMAP m_hLogo = nullptr;
};

}  // namespace txmirror
