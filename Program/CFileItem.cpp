/*
 * Holds one entry of a thumbnail list: a file, known by folder, name, kind and creation time, or a
 * function item with just a label and a bitmap. A file's thumbnail is made when first asked for,
 * from the media info engine's store or else by drawing with the player engine, and is then kept.
 * An item owns its children, and a presentation borrows its thumbnail from them, which
 * m_bOwnsThumbnail records.
 */
#include "Program/CFileItem.h"

#include "Interfaces/IKVMediaInfoEngine.h"
#include "Interfaces/IKVPlayerEngine.h"
#include "Program/Common/PathAux.h"
#include "Program/Common/SkinPath.h"
#include "Program/Definition/Definition.h"
#include "Program/Definition/MediaEngine.h"
#include "Program/Helper/ImageHelper.h"
#include "platform/kernel/kernel.h"

namespace {

constexpr int kThumbnailWidth = 80;
constexpr int kThumbnailHeight = 60;

// A zero file time means no time is known and gives an empty CTime, as does a failed conversion.
CTime LocalTime(const FILETIME& ftTime) {
  if (ftTime.dwLowDateTime == 0 && ftTime.dwHighDateTime == 0) return CTime();
  FILETIME ftLocal = {};
  SYSTEMTIME st = {};
  if (!FileTimeToLocalFileTime(&ftTime, &ftLocal) || !FileTimeToSystemTime(&ftLocal, &st)) return CTime();
  // With -1 the runtime works out itself whether daylight saving time applies to the date.
  return CTime(st, -1);
}

}  // namespace

CFileItem::CFileItem(LPCWSTR szName, const FILETIME& ftCreation, LPCWSTR szFolder, DWORD)
    : m_tmCreation(LocalTime(ftCreation)),
      m_strFileName(szName ? szName : u""),
      m_strFolder(szFolder ? szFolder : u"") {
  // The kind is found from the full path, so folder and name must be set first.
  m_eKind = GetFileKind(GetFullPath());
}

CFileItem::CFileItem(LPCWSTR szPath) {
  if (!szPath || !*szPath) return;
  WCHAR szFolder[MAX_PATH] = {0}, szName[MAX_PATH] = {0};
  GetFolderOfPath(szPath, szFolder);
  ExtractFileName(szPath, szName);
  m_strFolder = szFolder;
  m_strFileName = szName;
  FILETIME ftCreation = {};
  GetFileTimes(GetFullPath(), &ftCreation, nullptr, nullptr);
  m_tmCreation = LocalTime(ftCreation);
  m_eKind = GetFileKind(GetFullPath());
}

// The item keeps the result of CopyBitmap, not the caller's handle, and deletes it in its
// destructor.
CFileItem::CFileItem(HBITMAP hBitmap, LPCWSTR szLabel)
    : m_strFileName(szLabel ? szLabel : u""),
      m_hThumbnail(hBitmap ? CopyBitmap(hBitmap, FALSE) : nullptr),
      m_eKind(FILE_KIND_FUNCTION) {}

CFileItem::~CFileItem() {
  if (m_pChildren) {
    for (CThumbItem* pChild : *m_pChildren) delete pChild;
    delete m_pChildren;
  }
  __DeleteThumbnail();
}

// A borrowed bitmap is only forgotten, since the child deletes it. Ownership goes back to TRUE, so
// whatever LoadThumbnail stores next is freed by this item.
void CFileItem::__DeleteThumbnail() const {
  if (m_hThumbnail && m_bOwnsThumbnail) DeleteObject(m_hThumbnail);
  m_hThumbnail = nullptr;
  m_bOwnsThumbnail = TRUE;
}

CString CFileItem::GetFullPath() const {
  CString strPath = m_strFolder;
  AppendPath(strPath, m_strFileName);
  // Cut so that the path and its terminating null fit a buffer of MAX_PATH characters.
  return strPath.GetLength() < MAX_PATH ? strPath : strPath.Left(MAX_PATH - 1);
}

// While no thumbnail could be made, each call tries again. The bitmap returned stays with the
// item.
HBITMAP CFileItem::GetThumbnail() const {
  if (!m_hThumbnail && m_eKind != FILE_KIND_FUNCTION) LoadThumbnail(GetFullPath());
  return m_hThumbnail;
}

BOOL CFileItem::IsMissing() const {
  return m_eKind != FILE_KIND_FUNCTION && GetFileAttributesW(GetFullPath()) == INVALID_FILE_ATTRIBUTES;
}

void CFileItem::LoadThumbnail(LPCWSTR szPath) const {
  __DeleteThumbnail();
  auto* pPlayer = static_cast<IKVPlayerEngine*>(GetPlayerEngine());
  auto* pMediaInfo = static_cast<IKVMediaInfoEngine*>(GetMediaInfoEngine());
  HBITMAP hStored = nullptr;
  if (pMediaInfo && pMediaInfo->LookupThumbnail(szPath, 0, 0, &hStored) && hStored) {
    m_hThumbnail = hStored;
    return;
  }
  if (!pPlayer) return;
  pPlayer->SetMode(2);
  if (FAILED(pPlayer->Open(szPath, 0, 0, 0, 0, 0))) {
    WCHAR szLayout[MAX_PATH] = {0};
    GetSkinLayoutFolder(szLayout);
    CString strFallback(szLayout);
    // A file the player cannot open is shown with this skin picture instead.
    AppendPath(strFallback, u"MainFrame/UnsupportVideo.PNG");
    if (GetFileAttributesW(strFallback) == INVALID_FILE_ATTRIBUTES) return;
    pPlayer->Close();
    if (FAILED(pPlayer->Open(strFallback, 0, 0, 0, 0, 0))) return;
  }
  void* pBits = nullptr;
  if (!CreateDIBSection32(kThumbnailWidth, kThumbnailHeight, &m_hThumbnail, &pBits)) {
    pPlayer->Close();
    return;
  }
  pPlayer->DrawCurrentPicture(m_hThumbnail, 0, 0, 2);
  // Stored under the file's own path even when the fallback was drawn, so a later lookup can
  // answer without the player.
  if (pMediaInfo) pMediaInfo->StoreThumbnail(szPath, 0, 0, m_hThumbnail);
  pPlayer->Close();
}

// Takes ownership of the child. A presentation takes the thumbnail of its first slide that has
// one: if slide 1 gives none, slide 2 is asked, and later slides change nothing.
void CFileItem::AddChild(CThumbItem* pItem) {
  if (!pItem) return;
  if (!m_pChildren) m_pChildren = new std::vector<CThumbItem*>;
  m_pChildren->push_back(pItem);
  if (m_eKind == FILE_KIND_PPT && !m_hThumbnail) {
    m_hThumbnail = pItem->GetThumbnail();
    m_bOwnsThumbnail = FALSE;
  }
}

// Works only before any other child is added, so the function item comes first. It bypasses
// AddChild, which would make this bitmap the presentation's thumbnail.
void CFileItem::AddFunctionChild(HBITMAP hBitmap, LPCWSTR szLabel) {
  if (m_pChildren) return;
  m_pChildren = new std::vector<CThumbItem*>;
  m_pChildren->push_back(new CFileItem(hBitmap, szLabel));
}
