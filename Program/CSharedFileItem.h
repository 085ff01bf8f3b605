// A file item of the file-sharing list: a photo is shared as itself, anything else by its
// shared path (a presentation's folder of exported slides).
#pragma once

#include "Program/CFileItem.h"

class CSharedFileItem : public CFileItem {
 public:
  CSharedFileItem(LPCWSTR szName, const FILETIME& ftCreation, LPCWSTR szFolder, DWORD dwAttributes);
  explicit CSharedFileItem(LPCWSTR szPath);
  CSharedFileItem(HBITMAP hBitmap, LPCWSTR szLabel);

  // An empty path stands for a function entry.
  int GetKind() const override;
  CString GetPath() const override;
  void SetSharedPath(LPCWSTR szPath) { m_strSharedPath = szPath ? szPath : u""; }

 private:
  CString m_strSharedPath;
  BOOL m_bFunction = FALSE;
};
