// The unpacked effects of an imported pack. Until the frame loads the effect decoder that lists
// effect folders, a reported folder is only noted.
#include "Program/CMainFrame.h"
#include "Program/Common/DumpMsg.h"

void CMainFrame::ImportExtractedEffects(const CString& strFolder) {
  if (strFolder.IsEmpty()) return;
  DumpMsgW(u"ImportExtractedEffects:%s\n", strFolder.GetString());
}
