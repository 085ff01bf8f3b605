// The unpacked effects of an imported pack join the Emotion and Frame lists after their
// more-effects item; an object effect in the pack is told once and ends the walk.
#include "Interfaces/IKVFxDec.h"
#include "Program/CMainFrame.h"
#include "Program/Common/DumpMsg.h"
#include "Program/Component/IListView.h"
#include "Program/UserEffectSet.h"
#include "platform/shell/path.h"

namespace {

constexpr UINT kObjectEffectInPack = 1411;

void AddImportedEffect(IKVFxEffectEntry* pEntry, LPVOID pContext) {
  AddUserEffectItem(pEntry, static_cast<CMainFrame*>(pContext)->IsDuringInitialize());
}

}  // namespace

void CMainFrame::ImportExtractedEffects(const CString& strFolder) {
  if (strFolder.IsEmpty()) return;
  DumpMsgW(u"ImportExtractedEffects:%s\n", strFolder.GetString());
  if (m_pEffectDecoder) m_pEffectDecoder->EnumEffects(strFolder, &AddImportedEffect, this, nullptr);
  if (!PathFileExistsW(strFolder)) return;
  for (const CEffectItem& item : GetUserEffectSet()) {
    if (item.GetFolder() != strFolder) continue;
    int nList = -1;
    if (item.GetClassId().CompareNoCase(u"CLASSID_EMOTION") == 0) {
      nList = kListEmotion;
    } else if (item.GetClassId().CompareNoCase(u"CLASSID_FRAME") == 0) {
      nList = kListFrame;
    } else if (item.GetClassId().CompareNoCase(u"CLASSID_OBJECT") == 0) {
      MessageBoxId(kObjectEffectInPack, MB_OK, 0);
      return;
    }
    if (nList < 0 || !m_lists[nList]) continue;
    m_lists[nList]->InsertItem(reinterpret_cast<DWORD_PTR>(&item), 1, FALSE);
    m_lists[nList]->Invalidate(TRUE);
  }
}
