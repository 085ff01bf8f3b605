// Hands files to the user's mail program: each attachment is copied to a temporary file of the
// same extension, the mail program's compose window opens with the copies attached, and the
// copies are deleted when it has taken them.
#pragma once

#include <vector>

#include "Program/Helper/SimpleMapi.h"
#include "platform/base/base.h"

class CMailSender {
 public:
  CMailSender();
  virtual ~CMailSender();

  BOOL IsAvailable() const;
  BOOL AddAttachment(LPCWSTR szPath);
  void ClearAttachments();
  // Either text may be null. A compose window closed without sending counts as success.
  BOOL SendMail(LPCWSTR szSubject, LPCWSTR szText);

 private:
  HMODULE m_hMapi;
  LPMAPISENDMAIL m_pfnSendMail;
  WCHAR m_szTempFolder[MAX_PATH];
  std::vector<CString> m_attachments;
};

// szTarget holds MAX_PATH characters and receives the copy's path. szPlaceholder (MAX_PATH too)
// receives the empty file that reserves the copy's number; it is deleted with the copy, so that
// a later name cannot fall on a copy still in use.
BOOL CopyToTempWithExtension(LPCWSTR szSource, WCHAR* szTarget, WCHAR* szPlaceholder);
LPSTR WideToAnsi(LPSTR szBuffer, LPCWSTR szText, int cbBuffer, UINT uCodePage);
