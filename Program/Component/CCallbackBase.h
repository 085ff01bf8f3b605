// The listener of a skinned scroll bar: every mouse action on the bar and its owner's timer.
#pragma once

#include "platform/base/base.h"

class CCallbackBase {
 public:
  virtual ~CCallbackBase() = default;
  virtual void OnScrollBarMouse(UINT nFlags, const POINT* pPoint, UINT nMessage, BOOL bGrabbed) = 0;
  virtual void OnScrollBarTimer() = 0;
};
