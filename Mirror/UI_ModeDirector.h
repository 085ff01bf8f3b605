// Runs the mirror's layout builder and places the window at the corner it was closed at.
#pragma once

#include "platform/base/base.h"

namespace txmirror {

class CMainFrame;
class CLayoutBuilder;

class UI_ModeDirector {
 public:
  explicit UI_ModeDirector(CMainFrame* pFrame) : m_pFrame(pFrame) {}
  int Build(CLayoutBuilder* pBuilder);

 private:
  CMainFrame* m_pFrame;
};

}  // namespace txmirror
