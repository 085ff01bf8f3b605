// One stamp of the drawing tools: a picture "shape<n>.png" in the program folder's "Cute_Stamp".
// Only its alpha counts: the drawer paints it in the pen colour.
#pragma once

#include "platform/base/base.h"

class CStampItem {
 public:
  explicit CStampItem(LPCWSTR szFileName);

  // Built once and kept.
  static const CString& GetStampFolder();
  CString GetFilePath() const;
  const CString& GetFileName() const { return m_strFileName; }
  // The picture loads with pixels; a stamp whose file is missing or damaged is left out. Read once.
  BOOL IsUsable() const;

 private:
  CString m_strFileName;
  mutable int m_nUsable = -1;
};
