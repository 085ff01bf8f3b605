/*
 * Drives a builder from Prepare to SetWindowRect and reports how the run ended. The host supplies
 * the abort flag, the current mode and the window's rectangle.
 */
#include "Program/UI_ModeDirector.h"

#include "Program/Common/DumpMsg.h"
#include "Program/Common/RegSetting.h"
#include "Program/UI_LayoutBuilder.h"
#include "platform/mfc/geometry.h"

// This is more than a test: when it answers TRUE it has already ended the switch on the host, so
// the caller must return at once.
BOOL UI_ModeDirector::__Abandoned() {
  if (!m_pHost->IsAbortRequested()) return FALSE;
  m_pHost->EndAbandonedSwitch();
  return TRUE;
}

int UI_ModeDirector::Build(UI_LayoutBuilder* pBuilder, const WCHAR* szArg) {
  if (__Abandoned()) return kAbandoned;
  if (!pBuilder->Prepare(szArg)) return kPrepareFailed;
  if (__Abandoned()) return kAbandoned;
  pBuilder->Init();
  if (__Abandoned()) return kAbandoned;
  DumpMsgW(u"pBuilder->InitBorder - Begin");
  pBuilder->InitBorder();
  DumpMsgW(u"pBuilder->InitBorder - End");
  if (__Abandoned()) return kAbandoned;
  DumpMsgW(u"pBuilder->RoomSetting - Begin");
  pBuilder->RoomSetting();
  DumpMsgW(u"pBuilder->RoomSetting - End");
  if (__Abandoned()) return kAbandoned;
  pBuilder->ButtonSetting();
  if (__Abandoned()) return kAbandoned;
  DumpMsgW(u"pBuilder->ComponentsReposition - Begin");
  pBuilder->ComponentsReposition();
  DumpMsgW(u"pBuilder->ComponentsReposition - End");
  if (__Abandoned()) return kAbandoned;
  CRect rect;
  m_pHost->GetHostWindowRect(&rect);
  if (m_pHost->IsDuringInitialize()) {
    POINT saved = {-1, -1};
    if (IsIMMode(m_pHost->GetCurMode())) {
      GetIMTopLeft(&saved);
    } else {
      // Answers -1, -1 when no corner was saved.
      GetStandaloneTopLeft(&saved);
    }
    if (saved.x >= 0 && saved.y >= 0) rect.MoveToXY(saved.x, saved.y);
  }
  // No abort check follows, so once this step starts the build counts as built.
  pBuilder->SetWindowRect(&rect);
  return kBuilt;
}
