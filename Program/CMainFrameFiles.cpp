// The main window's recorded-file list: loading the capture folder, new captures, the file-kind
// filter, and the mail, print and delete commands on the selected files.
#include <memory>

#include "Program/CMainFrame.h"
#include "Program/CPlaybackDlg.h"
#include "Program/FileKind.h"
#include "Program/CRecordedFileBrowser.h"
#include "Program/CSettingSheetDlg.h"
#include "Program/Common/DumpMsg.h"
#include "Program/Component/IListView.h"
#include "Program/Helper/CMailSender.h"
#include "Program/Resource.h"
#include "platform/kernel/kernel.h"
#include "platform/shell/execute.h"
#include "platform/mfc/controls.h"

namespace {

constexpr UINT kNothingSelected = 262;
constexpr UINT kDeleteConfirm = 261;
constexpr UINT kDeleteEffectHighlighted = 267;
constexpr UINT kFileGone = 264;
constexpr UINT kMailTooLarge = 791;
constexpr UINT kPrintSeveral = 1210;
constexpr UINT kPrintNotPhoto = 1211;
constexpr int kMailLimitMB = 20;
constexpr int kFilterAll = 0;  // then 1 videos, 2 photos
constexpr int kFilterPhotos = 2;

// A file that cannot be opened or measured counts as 0, so it adds nothing to the mail total
// instead of stopping the mail. Opening with read sharing only fails while another handle is
// writing the file, and that gives 0 too. A file of 5242880 bytes gives 5.0.
double FileSizeInMegabytes(LPCWSTR szPath) {
  HANDLE hFile = CreateFileW(szPath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                             nullptr);
  if (hFile == INVALID_HANDLE_VALUE) return 0;
  LARGE_INTEGER size = {};
  const BOOL bSized = GetFileSizeEx(hFile, &size);
  CloseHandle(hFile);
  return bSized ? static_cast<double>(size.QuadPart) / 1048576.0 : 0;
}

// Built on first use and kept until the program ends; callers borrow the pointer and must not
// delete it. Because the one sender is shared, its attachments outlast a call unless they are
// cleared.
CMailSender* ProgramMailSender() {
  static std::unique_ptr<CMailSender> s_pSender;
  if (!s_pSender) s_pSender = std::make_unique<CMailSender>();
  return s_pSender.get();
}

}  // namespace

// Rows carry the addresses of the browser's items, so the view is emptied before the items are
// cleared. When a load starts, the busy flag stays TRUE past the return and OnRecordedFilesLoaded
// resets it.
LRESULT CMainFrame::OnLoadRecordedFiles(WPARAM, LPARAM) {
  if (IListView* pFiles = m_lists[kListFiles]) pFiles->DeleteAllItems();
  m_pFileBrowser->ClearItems();
  if (m_pSettingSheet && m_pSettingSheet->IsLoadAfterLaunch()) {
    m_pFileBrowser->SetOwnerWindow(GetSafeHwnd());
    m_pFileBrowser->StartLoader(m_pSettingSheet->GetCaptureFolder(FALSE), FILE_KIND_VIDEO | FILE_KIND_PHOTO);
    m_bListBusy[2] = TRUE;
  } else {
    m_bListBusy[2] = FALSE;
  }
  m_selectedFiles.clear();
  return 0;
}

LRESULT CMainFrame::OnRecordedFilesLoaded(WPARAM, LPARAM) {
  FillFileListView();
  // The fill returns early when there is no list view, leaving the flag as it was; this line
  // resets it in that case too.
  m_bListBusy[2] = FALSE;
  return 0;
}

// Rebuilds the rows from the browser's items, keeping the kinds that m_nFileKindFilter lets
// through. Each row's data is the item's address, which CollectSelectedFiles casts back. Row
// numbers change here, so entries in m_selectedFiles from before a refill no longer match the
// view.
void CMainFrame::FillFileListView() {
  IListView* pList = m_lists[kListFiles];
  if (!pList) return;
  m_bListBusy[2] = TRUE;
  pList->DeleteAllItems();
  const IFileBrowserView* pView = m_pFileBrowser;
  for (int i = 0, nCount = pView->GetItemCount(); i < nCount; ++i) {
    const CThumbItem* pItem = pView->GetItem(i);
    if (pItem && IsKindInFilter(pItem->GetKind(), m_nFileKindFilter))
      pList->InsertItem(reinterpret_cast<DWORD_PTR>(pItem), -1, FALSE);
  }
  // Scrolling by the negated position returns to the start: from 0 across and 340 down the offset
  // is {0, -340}.
  const SIZE origin = {-pList->GetScrollPos(SB_HORZ), -pList->GetScrollPos(SB_VERT)};
  pList->Scroll(&origin);
  pList->Invalidate(TRUE);
  m_bListBusy[2] = FALSE;
  DumpMsgW(u"FillFileListView: %d of %d\n", pList->GetItemCount(), pView->GetItemCount());
}

void CMainFrame::AddNewCapturedFile(LPCWSTR szPath) {
  AddNewCapturedFiles({CString(szPath ? szPath : u"")});
}

void CMainFrame::AddNewCapturedFiles(const std::vector<CString>& paths) {
  for (const CString& strPath : paths) {
    // A file the list already holds (a split part reported twice) is not listed again.
    m_pFileBrowser->RemoveItem(strPath);
    // RemoveItem has already run, so a path that cannot be added also loses the entry it had.
    if (!m_pFileBrowser->AddFile(strPath)) DumpMsgW(u"AddNewCapturedFile: %s is missing\n", strPath.GetString());
  }
  // The rows may still point at removed items until the refill below, so nothing should read them
  // in between. One refill serves the whole batch.
  m_selectedFiles.clear();
  FillFileListView();
  if (IListView* pList = m_lists[kListFiles]; pList && pList->GetItemCount() > 0)
    pList->EnsureVisible(pList->GetItemCount() - 1, FALSE);
  if (m_pPlaybackDlg) m_pPlaybackDlg->RefreshFileList(TRUE);
}

// Returns the number of selected files and leaves (row, item) pairs in m_selectedFiles. Without a
// list window the earlier selection is kept and counted.
int CMainFrame::CollectSelectedFiles() {
  IListView* pList = m_lists[kListFiles];
  if (!pList || !pList->GetSafeHwnd()) return static_cast<int>(m_selectedFiles.size());
  m_selectedFiles.clear();
  DWORD_PTR dwData = 0;
  // The search starts before the first row and continues from each hit: with rows 2 and 5 selected
  // it yields 2, 5, then a negative number that ends the loop.
  for (int nItem = pList->GetNextSelected(-1, &dwData); nItem >= 0; nItem = pList->GetNextSelected(nItem, &dwData)) {
    // The row data was stored from a CThumbItem pointer, so it must be cast back to that type
    // first; only then can dynamic_cast find the CFileItem.
    auto* pItem = dynamic_cast<CFileItem*>(reinterpret_cast<CThumbItem*>(dwData));
    if (pItem) m_selectedFiles.emplace_back(nItem, pItem);
  }
  return static_cast<int>(m_selectedFiles.size());
}

void CMainFrame::MailSelectedFiles() {
  if (CollectSelectedFiles() == 0) {
    MessageBoxId(kNothingSelected, MB_OK, 0);
    return;
  }
  CMailSender* pSender = ProgramMailSender();
  if (!pSender->IsAvailable()) {
    DumpMsgW(u"MailSelectedFiles: no mail program\n");
    return;
  }
  pSender->ClearAttachments();
  double dTotalMB = 0;
  for (const auto& entry : m_selectedFiles) {
    const int nKind = entry.second->GetKind();
    if (nKind != FILE_KIND_VIDEO && nKind != FILE_KIND_PHOTO) continue;
    const CString strPath = entry.second->GetPath();
    pSender->AddAttachment(strPath);
    dTotalMB += FileSizeInMegabytes(strPath);
  }
  // The cast drops the fraction: a total of 20.9 passes as 20, while 21.0 brings up the message.
  if (static_cast<int>(dTotalMB) <= kMailLimitMB) {
    if (!pSender->SendMail(nullptr, nullptr)) DumpMsgW(u"MailSelectedFiles: the mail program failed\n");
  } else {
    CString strFormat, strText;
    if (!strFormat.LoadString(kMailTooLarge)) strFormat = u"%d";
    strText.Format(strFormat, kMailLimitMB);
    MessageBoxText(strText, MB_OK, 0);
  }
  pSender->ClearAttachments();
}

void CMainFrame::PrintSelectedPhoto() {
  const int nSelected = CollectSelectedFiles();
  if (nSelected == 0) {
    MessageBoxId(kNothingSelected, MB_OK, 0);
  } else if (nSelected > 1) {
    MessageBoxId(kPrintSeveral, MB_OK, 0);
  } else if (m_selectedFiles[0].second->GetKind() != FILE_KIND_PHOTO) {
    MessageBoxId(kPrintNotPhoto, MB_OK, 0);
  } else {
    // The branches above ensure exactly one photo, so index 0 exists. ShellExecuteW reports
    // success with a value above 32; 2, for instance, means the file was not found.
    const INT_PTR nResult = reinterpret_cast<INT_PTR>(ShellExecuteW(
        GetSafeHwnd(), u"print", m_selectedFiles[0].second->GetPath(), u"", u"", SW_HIDE));
    if (nResult <= 32) DumpMsgW(u"PrintSelectedPhoto: printing failed (%d)\n", static_cast<int>(nResult));
  }
}

void CMainFrame::DeleteSelectedFiles() {
  if (CollectSelectedFiles() == 0) {
    const BOOL bEffect = m_nHighlightedEmotion >= 0 || m_nSelectedList >= 0;
    MessageBoxId(bEffect ? kDeleteEffectHighlighted : kNothingSelected, MB_OK, 0);
    return;
  }
  if (MessageBoxId(kDeleteConfirm, MB_OKCANCEL, 0) != IDOK) return;
  ShowWaitCursor();
  m_bListBusy[2] = TRUE;
  // The selection is the input here, so it is cleared only afterwards, and the refill comes first
  // to drop rows of deleted files.
  const int nGone = m_pFileBrowser->DeleteFiles(m_selectedFiles, FALSE);
  FillFileListView();
  m_bListBusy[2] = FALSE;
  m_selectedFiles.clear();
  ShowArrowCursor();
  if (nGone > 0) MessageBoxId(kFileGone, MB_OK, 0);
}

void CMainFrame::OnFileKindChanged() {
  auto* pCombo = dynamic_cast<CComboBox*>(GetDlgItem(IDC_COMBOBOX_FILE_KIND));
  const int nSelection = pCombo ? pCombo->GetCurSel() : kFilterAll;
  // The combo index is itself the filter value. No selection gives -1, which falls back to showing
  // all kinds, as does a missing combo box.
  m_nFileKindFilter = nSelection >= kFilterAll && nSelection <= kFilterPhotos ? nSelection : kFilterAll;
  FillFileListView();
  m_selectedFiles.clear();
}
