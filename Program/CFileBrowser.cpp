/*
 * Keeps the list of pictures and presentations to share, and saves it to an XML file between runs.
 * Pictures are copied, or made smaller, into a sharing folder, while a presentation becomes an
 * item whose children are its exported slides. The constructor reads the saved list back and the
 * destructor writes it when m_bChanged is set. Entering an item's children sets the view's order
 * aside, and leaving puts it back. Files and folders are deleted only if they lie below the
 * browser's own folders.
 */
#include "Program/CFileBrowser.h"

#include <algorithm>
#include <memory>

#include "Program/CFileSharingVisitor.h"
#include "Program/CSharedFileItem.h"
#include "Program/Common/CXMLParser.h"
#include "Program/Common/DumpMsg.h"
#include "Program/Common/PathAux.h"
#include "Program/Common/RegSetting.h"
#include "Program/Component/CListViewDecorator.h"
#include "Program/Helper/CPowerPointExporter.h"
#include "Program/Helper/ImageHelper.h"
#include "platform/kernel/kernel.h"
#include "platform/shell/path.h"
#include "platform/user/messages.h"

namespace {

constexpr UINT kBackLabel = 1253;
constexpr UINT kFunctionLabel = 1252;
constexpr ULONGLONG kMinimumFreeSpace = 104857600;
// 640 x 480, the pixel count given to ResizeBitmap as its limit.
constexpr UINT kMaxSharedPixels = 307200;
constexpr int kOrderCapacity = 100;

// The pictures of the latest list's function entries, for the whole process; not owned.
HBITMAP s_hFunctionBitmap = nullptr;
HBITMAP s_hPptFunctionBitmap = nullptr;

CString LoadText(UINT nId) {
  CString strText;
  if (!strText.LoadString(nId)) strText.Empty();
  return strText;
}

// Whether the path, with "." and ".." resolved, lies inside the folder (which ends in a separator).
BOOL IsBelowFolder(LPCWSTR szPath, const CString& strFolder) {
  if (!szPath || !*szPath || strFolder.IsEmpty()) return FALSE;
  WCHAR szFull[MAX_PATH] = {0};
  const DWORD nLength = GetFullPathNameW(szPath, MAX_PATH, szFull, nullptr);
  // A return of MAX_PATH or more means that the full path did not fit the buffer; such a path
  // counts as outside.
  if (nLength == 0 || nLength >= MAX_PATH) return FALSE;
  const CString strFull(szFull);
  // The folder itself does not count as below it, and letter case matters. The folder followed by
  // "../x.jpg" resolves to its parent and is refused.
  return strFull.GetLength() > strFolder.GetLength() && strFull.Left(strFolder.GetLength()) == strFolder;
}

// The list file holds its paths as UTF-8 text: a byte of the source's name that is no UTF-8 (a lone
// surrogate here) becomes U+FFFD in the name of the copy, so that the list can name it again.
CString ListableName(const CString& strName) {
  CString strListable(strName);
  for (int i = 0; i < strListable.GetLength(); ++i) {
    const WCHAR c = strListable.GetAt(i);
    const BOOL bHigh = c >= 0xD800 && c <= 0xDBFF;
    if (bHigh && i + 1 < strListable.GetLength() && strListable.GetAt(i + 1) >= 0xDC00 &&
        strListable.GetAt(i + 1) <= 0xDFFF) {
      // Steps over the low half of a valid pair, which the next round would otherwise replace as a
      // lone surrogate. D83D DE00 stays as it is, while D83D alone becomes FFFD.
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      strListable.SetAt(i, 0xFFFD);
    }
  }
  return strListable;
}

CListViewDecorator* OrderView(IListView* pListView) {
  // Null when the view is not a decorator; the callers then leave out the order handling.
  return dynamic_cast<CListViewDecorator*>(pListView);
}

}  // namespace

CFileBrowser::CFileBrowser(HBITMAP hFunctionBitmap, HBITMAP hPptFunctionBitmap, IListView* pListView,
                           HWND hOwner)
    : m_strBackLabel(LoadText(kBackLabel)),
      m_pListView(pListView),
      m_pSavedOrder(new CNameOrderList(u"", kOrderCapacity)),
      m_hOwner(hOwner) {
  // Shared by all browsers, so the latest one made decides the pictures for function entries added
  // afterwards.
  s_hFunctionBitmap = hFunctionBitmap;
  s_hPptFunctionBitmap = hPptFunctionBitmap;
  if (hFunctionBitmap) AddFunctionItem(hFunctionBitmap, LoadText(kFunctionLabel));
  if (IsFirstLaunch()) {
    // Asked for again, each folder comes back empty.
    DeleteFolderTree(GetFileSharingTempFolder());
    DeleteFolderTree(GetPptSplitFolder());
    GetFileSharingTempFolder();
    GetPptSplitFolder();
  }
  m_strListFilePath = GetFileSharingTempFolder();
  AppendPath(m_strListFilePath, u"FileSharingSaving.xml");
  if (PathFileExistsW(m_strListFilePath)) {
    __ReadListFile();
    // Reading back what is already on disk is no change; without this reset the destructor could
    // rewrite an untouched list.
    m_bChanged = FALSE;
  }
}

CFileBrowser::~CFileBrowser() {
  StopLoader();
  if (!m_strListFilePath.IsEmpty()) {
    while (!IsAtTop()) LeaveChildren();
    // SaveSharingList writes the current list, so the loop above must first have returned to the
    // top level, or a presentation's slides would be saved as the list.
    if (m_bChanged) SaveSharingList(m_strListFilePath);
  }
  delete m_pSavedOrder;
}

void CFileBrowser::__ReadListFile() {
  CFileSharingVisitor visitor(this, m_strListFilePath);
  CXMLParser parser;
  // Each call handles one step of the document, and the visitor does the work; the loop ends when
  // no step is left.
  while (parser.VisitStep(&visitor)) {
  }
}

int CFileBrowser::AddSharingFile(LPCWSTR szPath) {
  if (!szPath || PathIsDirectoryW(szPath)) return 0;
  // Set before the import is tried, so even a refused file makes the destructor write the list
  // again.
  m_bChanged = TRUE;
  const EFileKind eKind = GetFileKind(szPath);
  if (eKind == FILE_KIND_PHOTO) return ImportPhoto(szPath);
  // A presentation is listed under its own path, whereas a photo is listed under the path of its
  // copy.
  if (eKind == FILE_KIND_PPT) return CFileBrowserBase::AddFile(szPath);
  return 0;
}

CFileItem* CFileBrowser::CreateItem(LPCWSTR szName, const FILETIME* pftCreation, LPCWSTR szFolder,
                                    DWORD dwAttributes) {
  return new CSharedFileItem(szName, pftCreation ? *pftCreation : FILETIME{}, szFolder, dwAttributes);
}

CFileItem* CFileBrowser::CreateItem(LPCWSTR szPath) {
  return new CSharedFileItem(szPath);
}

int CFileBrowser::LoadChildren(CFileItem* pItem) {
  m_bChanged = TRUE;
  // The children of a presentation are its slides, which are made here on demand.
  return ExportPptSlides(pItem);
}

int CFileBrowser::ImportPhoto(LPCWSTR szPath) {
  if (!szPath || !PathFileExistsW(szPath) || PathIsDirectoryW(szPath)) return 0;
  WCHAR szName[MAX_PATH] = {0};
  ExtractFileName(szPath, szName);
  CString strStem(ListableName(szName)), strExtension;
  const int nDot = strStem.ReverseFind(u'.');
  if (nDot >= 0) {
    // The last dot splits the name: "a.b.jpg" gives the stem "a.b" and the extension ".jpg".
    strExtension = strStem.Mid(nDot);
    strStem = strStem.Left(nDot);
  }
  const CString& strFolder = GetFileSharingTempFolder();
  CString strCopy = strFolder;
  AppendPath(strCopy, MakeDatedFileName(strFolder, strExtension, strStem, -1, -1));
  // Checked before anything is written. Below 100 MB the import is refused and an export by the
  // owner's exporter is asked to stop as well.
  if (GetFreeDiskSpace(strFolder) < kMinimumFreeSpace) {
    m_bLowDisk = TRUE;
    if (m_pExporter) m_pExporter->RequestStop();
    return 0;
  }
  UINT nWidth = 0, nHeight = 0;
  GetImageFileSize(szPath, &nWidth, &nHeight);
  // A picture that does not decode (or is too large to) would reach the messenger blank.
  if (nWidth == 0 || nHeight == 0) {
    DumpMsgW(u"CFileBrowser: %s cannot be read as a picture\n", szPath);
    return 0;
  }
  // One side over its limit is enough: 800 x 200 is resampled although its 160000 pixels are under
  // the cap.
  if (nWidth > 640 || nHeight > 480) {
    HBITMAP hPicture = LoadBitmapFromFile(szPath, &nWidth, &nHeight);
    HBITMAP hSmall = hPicture ? ResizeBitmap(hPicture, static_cast<int>(nWidth), static_cast<int>(nHeight),
                                             TRUE, kMaxSharedPixels)
                              : nullptr;
    // E_FAIL stands for a failed load or resize, so one test below covers these and a failed save,
    // after both bitmaps are released.
    const HRESULT hr = hSmall ? SaveBitmapAsJpeg(hSmall, strCopy) : E_FAIL;
    if (hSmall) DeleteObject(hSmall);
    if (hPicture) DeleteObject(hPicture);
    if (FAILED(hr)) {
      DumpMsgW(u"CFileBrowser: %s could not be made smaller\n", szPath);
      ::DeleteFileW(strCopy);
      return 0;
    }
  } else if (lstrcmpiW(strCopy, szPath) != 0) {
    // Skipped when source and target are the same file. An existing target is overwritten.
    if (!CopyFileW(szPath, strCopy, FALSE)) return 0;
  }
  // Posted, not sent, so the owner's handler does not run inside this call before the item is
  // added.
  if (m_hOwner) PostMessageW(m_hOwner, WM_SHARING_LIST_CHANGED, 0, 0);
  return CFileBrowserBase::AddFile(strCopy);
}

int CFileBrowser::ExportPptSlides(CFileItem* pItem) {
  if (!pItem || !PathFileExistsW(pItem->GetFullPath())) return 0;
  // The entry that leads back goes in before the slides, so it precedes them among the children.
  pItem->AddFunctionChild(s_hPptFunctionBitmap, m_strBackLabel);
  CString strName = ListableName(pItem->GetFileName());
  if (const int nDot = strName.ReverseFind(u'.'); nDot >= 0) strName = strName.Left(nDot);
  const CString& strSplitFolder = GetPptSplitFolder();
  CString strSlides = strSplitFolder;
  AppendPath(strSlides, MakeDatedFileName(strSplitFolder, u"", strName, -1, -1));
  strSlides += u"/";
  CreateFolderPath(strSlides);
  // The item takes the slide folder as its shared path, because DeleteSharingFile later finds a
  // presentation by comparing that folder with the item's path.
  if (auto* pShared = dynamic_cast<CSharedFileItem*>(pItem)) pShared->SetSharedPath(strSlides);
  // Without an exporter of the owner's, one is made for this presentation: an office suite
  // installed meanwhile is found.
  if (!m_pExporter) m_pOwnExporter = std::make_unique<CPowerPointExporter>();
  CPowerPointExporter* pExporter = __Exporter();
  // A stop requested earlier, for instance by a photo import on a full disk, must not end this
  // export.
  pExporter->ClearStop();
  pExporter->SetOutputFolder(strSlides);
  std::vector<CString> slides;
  // Copied before the export, since the item may be deleted while it runs and the message below
  // still needs the path.
  const CString strPresentation = pItem->GetFullPath();
  // This browser is passed as the sink, so OnSlideExported is called back during the export.
  const int nResult = pExporter->ExportSlides(strPresentation, strSlides, 640, 480, &slides, this);
  if (nResult == PPT_EXPORT_DONE) {
    for (const CString& strSlide : slides) pItem->AddChild(CreateItem(strSlide));
    return static_cast<int>(slides.size());
  }
  // The item may be gone already: an export stopped early removes it through the sink.
  if (nResult == PPT_EXPORT_LOW_DISK) m_bLowDisk = TRUE;
  // A presentation without slides shows nothing: it goes, with its folder.
  DumpMsgW(u"CFileBrowser: the slides of %s were not exported (%d)\n", strPresentation.GetString(), nResult);
  DeleteSharingFile(strSlides);
  return 0;
}

void CFileBrowser::AddPptItem(const std::vector<CString>& slidePaths) {
  if (slidePaths.empty()) return;
  CFileItem* pItem = CreateItem(slidePaths.front());
  // The item is made from the first slide, a picture, so its kind has to be changed to
  // presentation.
  pItem->SetKind(FILE_KIND_PPT);
  WCHAR szFolder[MAX_PATH] = {0};
  GetFolderOfPath(slidePaths.front(), szFolder);
  if (auto* pShared = dynamic_cast<CSharedFileItem*>(pItem)) pShared->SetSharedPath(szFolder);
  AppendItem(pItem);
  pItem->AddFunctionChild(s_hPptFunctionBitmap, m_strBackLabel);
  for (const CString& strSlide : slidePaths) pItem->AddChild(CreateItem(strSlide));
}

int CFileBrowser::AddListedPhoto(LPCWSTR szPath) {
  if (!IsBelowFolder(szPath, GetFileSharingTempFolder())) {
    DumpMsgW(u"CFileBrowser: the list names %s outside the sharing folder\n", szPath ? szPath : u"");
    return 0;
  }
  return AddPhotoFile(szPath);
}

void CFileBrowser::AddListedPresentation(const std::vector<CString>& slidePaths) {
  std::vector<CString> kept;
  for (const CString& strSlide : slidePaths) {
    if (!IsBelowFolder(strSlide, GetPptSplitFolder())) {
      DumpMsgW(u"CFileBrowser: the list names %s outside the slide folder\n", strSlide.GetString());
    } else if (GetFileKind(strSlide) == FILE_KIND_PHOTO && PathFileExistsW(strSlide)) {
      kept.push_back(strSlide);
    }
  }
  AddPptItem(kept);
}

void CFileBrowser::DeleteSharingFile(LPCWSTR szPath) {
  m_bChanged = TRUE;
  if (!szPath || !*szPath) return;
  if (GetFileKind(szPath) == FILE_KIND_PHOTO) {
    // The item leaves the list first; if RemoveItem fails, the file is kept.
    if (!PathFileExistsW(szPath) || !RemoveItem(szPath)) return;
    // Only the list's own copies are deleted; a user's picture stays where it is.
    if (IsBelowFolder(szPath, GetFileSharingTempFolder())) ::DeleteFileW(szPath);
    return;
  }
  if (!PathFileExistsW(szPath)) return;
  std::vector<CThumbItem*>* pList = GetCurrentList();
  auto it = std::find_if(pList->begin(), pList->end(), [szPath](CThumbItem* pItem) {
    // Anything that is not a photo path is taken as a presentation's slide folder, and it must
    // match the item's path exactly, including case and a closing separator.
    return pItem->GetKind() == FILE_KIND_PPT && lstrcmpW(pItem->GetPath(), szPath) == 0;
  });
  if (it == pList->end()) return;
  CThumbItem* pFound = *it;
  // Taken out before it is deleted, so the list never holds a dangling pointer. Callers must not
  // use the item afterwards.
  pList->erase(it);
  delete pFound;
  if (IsBelowFolder(szPath, GetPptSplitFolder())) DeleteFolderTree(szPath);
}

void CFileBrowser::OnSlideExported(BOOL bExported) {
  if (bExported) {
    if (m_hOwner) PostMessageW(m_hOwner, WM_SHARING_LIST_CHANGED, 0, 0);
    return;
  }
  // A failed slide removes the whole presentation: the output folder names it, and the item and
  // the folder go together.
  if (CPowerPointExporter* pExporter = __Exporter()) DeleteSharingFile(pExporter->GetOutputFolder());
}

CPowerPointExporter* CFileBrowser::__Exporter() const {
  // The owner's exporter takes precedence; the browser's own is used only when there is none, and
  // the result is null before either exists.
  return m_pExporter ? m_pExporter : m_pOwnExporter.get();
}

int CFileBrowser::EnterChildren(CThumbItem* pItem) {
  m_pSavedOrder->Clear();
  if (CListViewDecorator* pView = OrderView(m_pListView)) {
    // The top level's order is saved before it is cleared, so that the children do not start with
    // an order made of other paths.
    pView->GetOrder(m_pSavedOrder);
    pView->ClearOrder();
  }
  return CFileBrowserBase::EnterChildren(pItem);
}

int CFileBrowser::LeaveChildren() {
  if (IsAtTop()) return 0;
  // Must run while the children are still the current list and the view still holds their order.
  // Only then is the saved order put back and the level left.
  __SortByListOrder();
  if (CListViewDecorator* pView = OrderView(m_pListView)) pView->SetOrder(m_pSavedOrder);
  return CFileBrowserBase::LeaveChildren();
}

void CFileBrowser::__SortByListOrder() {
  CListViewDecorator* pView = OrderView(m_pListView);
  if (!pView) return;
  CNameOrderList order(u"", kOrderCapacity);
  pView->GetOrder(&order);
  std::vector<CThumbItem*>* pList = GetCurrentList();
  // Function entries come first, as the lists show them; a path the order does not hold (-1)
  // goes after every one it does.
  auto rank = [&order](CThumbItem* pItem) {
    // Function entries rank 0 and index 0 ranks 1. An unknown path gives -1, which becomes
    // 4294967295 as unsigned and ranks 4294967296. The 64-bit sum matters, as 32 bits would wrap
    // to 0 and put it among the function entries.
    return pItem->IsFunctionItem() ? 0ull : 1ull + static_cast<unsigned>(order.IndexOf(pItem->GetPath()));
  };
  // A stable sort keeps items of equal rank, such as several unknown paths, in their present
  // order.
  std::stable_sort(pList->begin(), pList->end(),
                   [&rank](CThumbItem* a, CThumbItem* b) { return rank(a) < rank(b); });
}

void CFileBrowser::SaveSharingList(LPCWSTR szListFilePath) {
  if (!szListFilePath || !*szListFilePath) return;
  CXMLParser parser;
  if (FAILED(parser.CreateDocument())) return;
  parser.NewDocument(u"RootTag");
  int nWritten = 0;
  for (CThumbItem* pThumb : *GetCurrentList()) {
    auto* pItem = dynamic_cast<CFileItem*>(pThumb);
    // Entries that are not file items have no place in the saved list.
    if (!pItem) continue;
    const std::vector<CThumbItem*>* pChildren = pItem->GetChildren();
    const BOOL bHasChildren = pChildren && !pChildren->empty();
    // A presentation is saved as the paths of its slides, not its own, so one whose slides were
    // not yet exported is left out.
    if (pItem->GetKind() == FILE_KIND_PPT && bHasChildren) {
      IXMLDOMElementPtr pFile = parser.AppendElement(parser.GetRoot(), u"File");
      parser.SetAttribute(pFile, u"Type", GetFileKindName(FILE_KIND_PPT));
      for (CThumbItem* pChild : *pChildren) {
        // Passes over the entry that leads back, which is no picture.
        if (pChild->GetKind() != FILE_KIND_PHOTO) continue;
        parser.SetNodeText(parser.AppendElement(pFile, u"Split_File"), pChild->GetPath());
      }
      ++nWritten;
    } else if (pItem->GetKind() == FILE_KIND_PHOTO && !bHasChildren) {
      IXMLDOMElementPtr pFile = parser.AppendElement(parser.GetRoot(), u"File");
      parser.SetAttribute(pFile, u"Type", GetFileKindName(FILE_KIND_PHOTO));
      parser.SetNodeText(pFile, pItem->GetFullPath());
      ++nWritten;
    }
  }
  // Nothing to list: no list file.
  if (nWritten == 0) {
    ::DeleteFileW(szListFilePath);
    return;
  }
  // Written beside the old list and then moved over it, so a failed write leaves the old list
  // intact.
  const CString strNew = CString(szListFilePath) + u".new";
  if (FAILED(parser.GetDocument()->save(strNew)) ||
      !MoveFileExW(strNew, szListFilePath, MOVEFILE_REPLACE_EXISTING)) {
    DumpMsgW(u"CFileBrowser: %s could not be written\n", szListFilePath);
    ::DeleteFileW(strNew);
    return;
  }
  // The moved file replaces the old one with its own attributes, so hidden is set again after each
  // save.
  SetFileAttributesW(szListFilePath, FILE_ATTRIBUTE_HIDDEN);
}
