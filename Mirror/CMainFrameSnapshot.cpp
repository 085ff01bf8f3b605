/*
 * Takes photos, answers the shortcut keys and closes the window. The photo button, F2 and the
 * remote's RECORD key meet in TakeSnapshot, which gets the folder from the settings sheet and
 * hands the finished path to the mode. OnClose stores the window's corner for the next start
 * before it ends the message loop.
 */
#include "Mirror/CMainFrame.h"

#include "Mirror/CSettingSheetDlg.h"
#include "Mirror/CStandAloneMode.h"
#include "Mirror/Common/MirrorRegSetting.h"
#include "Program/Common/DumpMsg.h"
#include "Program/Common/PathAux.h"

namespace txmirror {

BOOL CMainFrame::TakeSnapshot() {
  if (!m_pSettingSheet || !m_pMode) return FALSE;
  const CString strFolder = m_pSettingSheet->GetCaptureFolder(TRUE);
  if (strFolder.IsEmpty() || !m_pSettingSheet->HasCaptureDevice()) return FALSE;
  m_pMode->PlaySnapshotSound();
  // The name is free in the folder; the photo goes there, not where the program was started.
  CString strPath = strFolder;
  AppendPath(strPath, MakeDatedFileName(strFolder, u".jpg", u"Snapshot", -1, -1));
  DumpMsgW(u"SnapShotPath:%s\n", strPath.GetString());
  const HRESULT hr = m_pMode->Snapshot(strPath);
  // Both S_OK (0) and S_FALSE (1) count as a photo taken.
  return hr == 0 || hr == 1;
}

void CMainFrame::OnClose() {
  CRect rect;
  GetWindowRect(&rect);
  SetMirrorTopLeft(&rect);
  PostQuitMessage(0);
}

BOOL CMainFrame::OnShortcutKey(UINT nKey, BOOL bCtrl, BOOL bAlt) {
  // m_bInShortcut refuses a key that arrives while an earlier one is still being handled, for
  // instance during a snapshot.
  if (!GetSafeHwnd() || !IsWindowEnabled() || !IsWindowVisible() || m_bInShortcut) return FALSE;
  (void)bCtrl;
  BOOL bTaken = FALSE;
  m_bInShortcut = TRUE;
  switch (nKey) {
    case VK_F2:
      if (m_bSnapshotEnabled) TakeSnapshot();
      bTaken = TRUE;
      break;
    case VK_F4:
      if (bAlt) OnClose();
      // F4 without Alt is taken too, but does nothing.
      bTaken = TRUE;
      break;
    case VK_DELETE:
    case VK_F3:
    case VK_F5:
      bTaken = TRUE;
      break;
    default:
      break;
  }
  m_bInShortcut = FALSE;
  return bTaken;
}

}  // namespace txmirror
