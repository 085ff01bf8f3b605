// Runs a layout builder's steps in their order, checking after each whether the switch was
// abandoned for a newer one, and puts the window at its saved place on the first build.
#pragma once

#include "platform/base/base.h"

class CMainFrame;
class UI_LayoutBuilder;

class UI_ModeDirector {
 public:
  enum { kBuilt = 0, kAbandoned = 3, kPrepareFailed = 4 };

  explicit UI_ModeDirector(CMainFrame* pFrame) : m_pFrame(pFrame) {}
  int Build(UI_LayoutBuilder* pBuilder, const WCHAR* szArg);

 private:
  BOOL __Abandoned();

  CMainFrame* m_pFrame;
};
