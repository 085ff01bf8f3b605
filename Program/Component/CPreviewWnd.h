// The child window of the stand-alone mode in which the camera picture is shown. It paints the
// program's logo while no video covers it, keeps mouse clicks from activating it, and hands the
// mouse to the free-hand drawing panel while that panel is open.
#pragma once

#include "Program/Component/IPreviewOwner.h"
#include "platform/mfc/mfc.h"

class CPreviewWnd : public CStatic {
 public:
  explicit CPreviewWnd(IPreviewOwner* pOwner);
  ~CPreviewWnd() override;

  static CString GetLogoPath();
  BOOL DrawLogo();

 protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  void PaintLogo();
  // The owner's drawing panel while it exists and shows.
  IPreviewDrawPanel* VisiblePanel() const;
  void BringOwnerToFront() const;

  IPreviewOwner* m_pOwner;
};
