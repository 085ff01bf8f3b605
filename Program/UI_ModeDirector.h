// Runs a layout builder's steps in their order, checking after each whether the switch was
// abandoned for a newer one, and puts the window at its saved place on the first build.
#pragma once

#include "Program/IModeSwitchHost.h"
#include "platform/base/base.h"

class UI_LayoutBuilder;

class UI_ModeDirector {
 public:
  enum { kBuilt = 0, kAbandoned = 3, kPrepareFailed = 4 };

  explicit UI_ModeDirector(IModeSwitchHost* pHost) : m_pHost(pHost) {}
  int Build(UI_LayoutBuilder* pBuilder, const WCHAR* szArg);

 private:
  BOOL __Abandoned();

  IModeSwitchHost* m_pHost;
};
