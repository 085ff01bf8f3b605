#include "Program/Helper/CMailSender.h"

#include <memory>
#include <string>

#include "Program/Common/DumpMsg.h"
#include "Program/Helper/ProcAddress.h"
#include "platform/kernel/kernel.h"
#include "platform/shell/shell.h"

static const char* const s_szTraceSource = "./Helper/CMailSender";

namespace {

// A text in the code page, owned; null for a null text.
std::unique_ptr<char[]> ToCodePage(LPCWSTR szText, UINT uCodePage) {
  if (!szText) return nullptr;
  int cb = WideCharToMultiByte(uCodePage, 0, szText, -1, nullptr, 0, nullptr, nullptr);
  if (cb <= 0) return nullptr;
  std::unique_ptr<char[]> pText(new char[static_cast<size_t>(cb)]);
  if (!WideToAnsi(pText.get(), szText, cb, uCodePage)) return nullptr;
  return pText;
}

}  // namespace

LPSTR WideToAnsi(LPSTR szBuffer, LPCWSTR szText, int cbBuffer, UINT uCodePage) {
  if (!szBuffer || !szText || cbBuffer <= 0) return nullptr;
  int cb = WideCharToMultiByte(uCodePage, 0, szText, -1, szBuffer, cbBuffer, nullptr, nullptr);
  if (cb <= 0) return nullptr;
  szBuffer[cbBuffer - 1] = '\0';
  return szBuffer;
}

BOOL CopyToTempWithExtension(LPCWSTR szSource, WCHAR* szTarget, WCHAR* szPlaceholder) {
  WCHAR szFolder[MAX_PATH] = {};
  if (!GetTempPathW(MAX_PATH, szFolder)) return FALSE;
  LPCWSTR szExtension = PathFindExtensionW(szSource);
  // A foreign file that already has the name with the extension is never overwritten: another
  // number is taken instead.
  for (int nTry = 0; nTry < 16; ++nTry) {
    if (!GetTempFileNameW(szFolder, u"", 0, szPlaceholder)) return FALSE;
    lstrcpynW(szTarget, szPlaceholder, MAX_PATH);
    PathRemoveExtensionW(szTarget);
    if (*szExtension && !PathRenameExtensionW(szTarget, szExtension)) {
      DeleteFileW(szPlaceholder);
      return FALSE;
    }
    if (lstrcmpW(szTarget, szPlaceholder) == 0) {
      // Same name as the reservation: the copy takes its place.
      szPlaceholder[0] = 0;
      return CopyFileW(szSource, szTarget, FALSE);
    }
    if (GetFileAttributesW(szTarget) == INVALID_FILE_ATTRIBUTES) {
      if (CopyFileW(szSource, szTarget, TRUE)) return TRUE;
      DeleteFileW(szPlaceholder);
      return FALSE;
    }
    DeleteFileW(szPlaceholder);
  }
  return FALSE;
}

CMailSender::CMailSender() : m_hMapi(nullptr), m_pfnSendMail(nullptr) {
  m_szTempFolder[0] = 0;
  GetTempPathW(MAX_PATH, m_szTempFolder);
  RegisterSimpleMapiModule();
  m_hMapi = LoadLibraryW(u"MAPI32.DLL");
  if (m_hMapi) m_pfnSendMail = GetProcAddressAs<LPMAPISENDMAIL>(m_hMapi, "MAPISendMail");
}

CMailSender::~CMailSender() {
  if (m_hMapi) FreeLibrary(m_hMapi);
  m_attachments.clear();
}

BOOL CMailSender::IsAvailable() const {
  return m_hMapi && m_pfnSendMail;
}

BOOL CMailSender::AddAttachment(LPCWSTR szPath) {
  if (!szPath || !PathFileExistsW(szPath)) return FALSE;
  m_attachments.emplace_back(szPath);
  return TRUE;
}

void CMailSender::ClearAttachments() {
  m_attachments.clear();
}

BOOL CMailSender::SendMail(LPCWSTR szSubject, LPCWSTR szText) {
  if (!m_szTempFolder[0] || !m_pfnSendMail) return FALSE;
  const UINT uCodePage = CP_THREAD_ACP;
  std::unique_ptr<char[]> pSubject = ToCodePage(szSubject, uCodePage);
  std::unique_ptr<char[]> pText = ToCodePage(szText, uCodePage);

  struct CTempCopy {
    WCHAR szCopy[MAX_PATH];
    WCHAR szPlaceholder[MAX_PATH];
    std::unique_ptr<char[]> pPath;
    std::unique_ptr<char[]> pName;
  };
  std::vector<CTempCopy> copies(m_attachments.size());
  std::vector<MapiFileDesc> files(m_attachments.size());
  auto DeleteCopies = [&copies](size_t nCount) {
    for (size_t i = 0; i < nCount; ++i) {
      if (copies[i].szCopy[0]) DeleteFileW(copies[i].szCopy);
      if (copies[i].szPlaceholder[0]) DeleteFileW(copies[i].szPlaceholder);
    }
  };
  for (size_t i = 0; i < m_attachments.size(); ++i) {
    CTempCopy& copy = copies[i];
    copy.szCopy[0] = copy.szPlaceholder[0] = 0;
    if (!CopyToTempWithExtension(m_attachments[i], copy.szCopy, copy.szPlaceholder)) {
      DUMP_MSG_HEADER(s_szTraceSource);
      DumpMsgW(u"Attachment could not be copied: %s\n", static_cast<LPCWSTR>(m_attachments[i]));
      // Copies left behind would pile up in the temporary folder: they are removed here too.
      DeleteCopies(i);
      return FALSE;
    }
    copy.pPath = ToCodePage(copy.szCopy, uCodePage);
    copy.pName = ToCodePage(m_attachments[i], uCodePage);
    files[i] = MapiFileDesc{0, 0, 0xFFFFFFFF, copy.pPath.get(), copy.pName.get(), nullptr};
  }

  MapiMessage message = {};
  message.lpszSubject = pSubject.get();
  message.lpszNoteText = pText.get();
  message.nFileCount = static_cast<ULONG>(files.size());
  message.lpFiles = files.empty() ? nullptr : files.data();
  ULONG ulResult = m_pfnSendMail(0, 0, &message, MAPI_LOGON_UI | MAPI_DIALOG, 0);
  DeleteCopies(copies.size());
  return ulResult == SUCCESS_SUCCESS || ulResult == MAPI_USER_ABORT;
}
