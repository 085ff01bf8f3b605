// What the preview window needs of the main frame that owns it: the frame's window, brought to the
// foreground after clicks, and its free-hand drawing panel, which takes the preview's mouse while
// it is open. The frame and the panel live above the foundation and implement these.
#pragma once

#include "platform/base/base.h"

class IPreviewDrawPanel {
 public:
  virtual ~IPreviewDrawPanel() = default;
  virtual HWND GetPanelHwnd() const = 0;
  // Points in the preview window's client pixels.
  virtual HRESULT OnDrawMouseDown(POINT* pPoint) = 0;
  virtual HRESULT OnDrawMouseMove(POINT* pPoint) = 0;
  virtual HRESULT OnDrawMouseUp(POINT* pPoint) = 0;
};

class IPreviewOwner {
 public:
  virtual ~IPreviewOwner() = default;
  virtual HWND GetOwnerHwnd() const = 0;
  // Null while no panel exists.
  virtual IPreviewDrawPanel* GetDrawPanel() const = 0;
};
