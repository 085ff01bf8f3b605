// A skinned scroll bar over the layer's scroll bar control.
#pragma once

#include "platform/mfc/wnd.h"

class CGScrollBar : public CScrollBar {
 public:
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CScrollBar::Create(style | WS_CHILD, rect, parent, id);
  }
};
