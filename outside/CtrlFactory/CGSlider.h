// A skinned slider over the layer's trackbar: WM_HSCROLL (WM_VSCROLL when vertical) reaches the
// parent as the trackbar sends it.
#pragma once

#include "platform/mfc/controls.h"

class CGSlider : public CSliderCtrl {
 public:
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CSliderCtrl::Create(style | WS_CHILD, rect, parent, id);
  }
};
