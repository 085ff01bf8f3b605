// What the mode director needs of the frame whose layout it builds: whether a newer request has
// abandoned the switch, and ending the switch then; whether this is the program's first build,
// which puts the window at the corner saved for its kind of mode; and the window's rectangle.
#pragma once

#include "Program/FrameMode.h"
#include "platform/base/base.h"

class IModeSwitchHost {
 public:
  virtual ~IModeSwitchHost() = default;
  virtual BOOL IsAbortRequested() const = 0;
  // Nothing runs any longer and the effect buttons work again.
  virtual void EndAbandonedSwitch() = 0;
  virtual BOOL IsDuringInitialize() const = 0;
  virtual EFrameMode GetCurMode() const = 0;
  virtual void GetHostWindowRect(RECT* pRect) const = 0;
};
