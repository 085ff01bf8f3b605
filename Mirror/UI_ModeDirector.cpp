/*
 * Runs the layout builder's steps in a fixed order, then gives it the window rectangle.
 */
#include "Mirror/UI_ModeDirector.h"

#include "Mirror/CLayoutBuilder.h"
#include "Mirror/CMainFrame.h"
#include "Mirror/Common/MirrorRegSetting.h"

namespace txmirror {

int UI_ModeDirector::Build(CLayoutBuilder* pBuilder) {
  pBuilder->Prepare();
  pBuilder->Init();
  pBuilder->InitBorder();
  pBuilder->RoomSetting();
  CRect rect;
  m_pFrame->GetWindowRect(&rect);
  if (m_pFrame->IsFirstStart()) {
    // Negative values mark "no stored corner". The move changes the position and keeps the size.
    POINT corner = {-1, -1};
    GetMirrorTopLeft(&corner);
    if (corner.x >= 0 && corner.y >= 0) rect.MoveToXY(corner.x, corner.y);
  }
  pBuilder->SetWindowRect(&rect);
  return 0;
}

}  // namespace txmirror
