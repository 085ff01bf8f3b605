// The main frame's playback of its recorded files: a click on a thumbnail of the recorded-file
// list opens the modal playback dialog over the frame.
#include "Program/CFileItem.h"
#include "Program/CMainFrame.h"
#include "Program/CPlaybackDlg.h"
#include "Program/CRecordedFileBrowser.h"
#include "Program/CStandAloneMode.h"
#include "Program/Common/DumpMsg.h"
#include "Program/Component/IListView.h"
#include "Program/FileKind.h"
#include "Program/IFileBrowserView.h"
#include "platform/shell/path.h"

namespace {

constexpr UINT kFileGone = 264;

}  // namespace

IFileBrowserView* CMainFrame::GetRecordedFileView() const {
  return m_pFileBrowser;
}

LRESULT CMainFrame::OnThumbClickFilebrowser(WPARAM wParam, LPARAM) {
  DumpMsgW(u"MainFrame::OnThumbClickFilebrowser\n");
  if (!IsStandAloneMode(m_eCurMode) || m_pPlaybackDlg) return 0;
  IListView* pList = m_lists[kListFiles];
  DWORD_PTR dwData = 0;
  if (!pList || !pList->GetItemData(static_cast<int>(wParam), &dwData) || !dwData) return 0;
  auto* pItem = dynamic_cast<CFileItem*>(reinterpret_cast<CThumbItem*>(dwData));
  if (!pItem) return 0;
  IFileBrowserView* pView = GetRecordedFileView();
  if (!pView) {
    DumpMsgW(u"MainFrame::OnThumbClickFilebrowser : no recorded-file browser\n");
    return 0;
  }
  // A file deleted outside the program leaves the list instead of opening an empty dialog.
  if (const CString strPath = pItem->GetFullPath(); !PathFileExistsW(strPath)) {
    DumpMsgW(u"MainFrame::OnThumbClickFilebrowser : %s is gone\n", strPath.GetString());
    m_pFileBrowser->RemoveItem(strPath);
    m_selectedFiles.clear();
    FillFileListView();
    MessageBoxId(kFileGone, MB_OK, 0);
    return 0;
  }

  m_bBusy = TRUE;
  DisableCaptureButtons();
  m_pPlaybackDlg = new CPlaybackDlg(this, m_pUILayoutMgr, pView, pItem, m_nFileKindFilter,
                                    m_eCurMode == kModeStandAloneLarge);
  BeginModal();
  m_pPlaybackDlg->DoModal();
  EndModal();
  // Without a camera the capture buttons stay off, as before the dialog.
  if (m_pStandAloneModeInstance && m_pStandAloneModeInstance->HasCurrentDevice()) {
    EnableCaptureButtons();
  } else {
    DisableCaptureButtonsKeepBrowse();
  }
  // The files the dialog deleted leave the frame's list too.
  if (m_pPlaybackDlg->IsListChanged()) FillFileListView();
  delete m_pPlaybackDlg;
  m_pPlaybackDlg = nullptr;
  m_bBusy = FALSE;
  Invalidate(FALSE);
  return 0;
}
