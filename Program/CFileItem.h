// An entry of a file list: a recording, a snapshot, a picture to share, a presentation with its
// slides, or a function entry that stands for a command. The item does not hold its file open:
// a file deleted meanwhile is found missing (IsMissing) the next time the list touches it.
#pragma once

#include <vector>

#include "Program/Component/CThumbItem.h"
#include "Program/FileKind.h"
#include "platform/mfc/mfc_time.h"

class CFileItem : public CThumbItem {
 public:
  // A folder-scan entry; the attributes are not kept.
  CFileItem(LPCWSTR szName, const FILETIME& ftCreation, LPCWSTR szFolder, DWORD dwAttributes);
  explicit CFileItem(LPCWSTR szPath);
  // A function entry: the label and a copy of the bitmap.
  CFileItem(HBITMAP hBitmap, LPCWSTR szLabel);
  CFileItem(const CFileItem&) = delete;
  CFileItem& operator=(const CFileItem&) = delete;
  ~CFileItem() override;

  int GetKind() const override { return static_cast<int>(m_eKind); }
  HBITMAP GetThumbnail() const override;
  BOOL IsFunctionItem() const override { return m_eKind == FILE_KIND_FUNCTION; }
  CString GetPath() const override { return GetFullPath(); }

  CString GetFullPath() const;
  const CString& GetFileName() const { return m_strFileName; }
  const CString& GetFolder() const { return m_strFolder; }
  const CTime& GetCreationTime() const { return m_tmCreation; }
  // The 80 x 60 thumbnail made again for the path, by the media-information component or the
  // player; without a picture the item keeps none.
  void LoadThumbnail(LPCWSTR szPath) const;
  // Whether the file the item stands for is gone (never for function entries).
  BOOL IsMissing() const;

  // A presentation read back from its slides is a PPT item whatever its first slide's name.
  void SetKind(EFileKind eKind) { m_eKind = eKind; }
  void AddChild(CThumbItem* pItem);
  void AddFunctionChild(HBITMAP hBitmap, LPCWSTR szLabel);
  const std::vector<CThumbItem*>* GetChildren() const { return m_pChildren; }
  // The children as a browser's current list; null until the first child.
  std::vector<CThumbItem*>* GetChildList() { return m_pChildren; }

 private:
  void __DeleteThumbnail() const;

  CTime m_tmCreation;
  CString m_strFileName;
  CString m_strFolder;
  mutable HBITMAP m_hThumbnail = nullptr;
  mutable BOOL m_bOwnsThumbnail = TRUE;  // a presentation shows its first slide's
  EFileKind m_eKind = FILE_KIND_UNKNOWN;
  std::vector<CThumbItem*>* m_pChildren = nullptr;
};
