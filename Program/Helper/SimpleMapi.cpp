#include "Program/Helper/SimpleMapi.h"

#include <mutex>

#include "Program/Common/DumpMsg.h"
#include "Program/Common/PathAux.h"
#include "Program/Helper/ProgramLauncher.h"
#include "platform/kernel/kernel.h"
#include "platform/shell/shell.h"

static const char* const s_szTraceSource = "./Helper/SimpleMapi";

namespace {

CString FromAnsi(LPCSTR szText) {
  if (!szText) return CString();
  int cch = MultiByteToWideChar(CP_ACP, 0, szText, -1, nullptr, 0);
  if (cch <= 0) return CString();
  CString strText;
  MultiByteToWideChar(CP_ACP, 0, szText, -1, strText.GetBuffer(cch), cch);
  strText.ReleaseBuffer();
  return strText;
}

// Hand-over folders older than this are the mail program's no longer.
constexpr ULONGLONG kHandOverLifetime = 7ULL * 24 * 3600 * 10000000;  // FILETIME ticks

ULONGLONG Ticks(const FILETIME& time) {
  return (static_cast<ULONGLONG>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

// Where the attachments wait for the mail program: xdg-email ends when it has handed the message
// on, and a mail program already running reads the files later (when the mail is sent), long after
// the caller removed its own copies.
CString HandOverRoot() {
  WCHAR szLocal[MAX_PATH] = {};
  if (FAILED(SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT,
                              szLocal)))
    return CString();
  CString strRoot(szLocal);
  AppendPath(strRoot, u"TXVendalo");
  AppendPath(strRoot, u"Mail");
  return strRoot;
}

void RemoveOldHandOvers(const CString& strRoot, ULONGLONG ullNow) {
  CString strPattern = strRoot;
  AppendPath(strPattern, u"*");
  WIN32_FIND_DATAW data;
  HANDLE hFind = FindFirstFileW(strPattern, &data);
  if (hFind == INVALID_HANDLE_VALUE) return;
  do {
    if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || data.cFileName[0] == u'.') continue;
    if (Ticks(data.ftLastWriteTime) + kHandOverLifetime > ullNow) continue;
    CString strOld = strRoot;
    AppendPath(strOld, data.cFileName);
    DeleteFolderTree(strOld);
  } while (FindNextFileW(hFind, &data));
  FindClose(hFind);
}

// Copies each attachment, under the name the message shows, into a folder of this send's own
// (one sub-folder an attachment, so that two files of one name both go). Answers the copies'
// paths and the send's folder, or an empty list when one could not be made.
std::vector<CString> HandOverAttachments(const MapiMessage& message, CString* pSendFolder) {
  std::vector<CString> copies;
  if (message.nFileCount == 0) return copies;
  const CString strRoot = HandOverRoot();
  if (strRoot.IsEmpty() || !CreateFolderPath(strRoot + u"/")) return copies;
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  RemoveOldHandOvers(strRoot, Ticks(now));
  CString strSend;
  for (int nTry = 0; nTry < 100 && strSend.IsEmpty(); ++nTry) {
    CString strName;
    strName.Format(u"%llu-%lu-%d", Ticks(now), GetCurrentProcessId(), nTry);
    CString strFolder = strRoot;
    AppendPath(strFolder, strName);
    if (CreateDirectoryW(strFolder, nullptr)) strSend = strFolder;
  }
  if (strSend.IsEmpty()) return copies;
  for (ULONG i = 0; i < message.nFileCount; ++i) {
    const MapiFileDesc& file = message.lpFiles[i];
    WCHAR szName[MAX_PATH] = {};
    ExtractFileName(FromAnsi(file.lpszFileName && *file.lpszFileName ? file.lpszFileName : file.lpszPathName),
                    szName);
    CString strIndex;
    strIndex.Format(u"%lu", i + 1);
    CString strFolder = strSend;
    AppendPath(strFolder, strIndex);
    CString strCopy = strFolder;
    AppendPath(strCopy, szName);
    if (!szName[0] || !CreateDirectoryW(strFolder, nullptr) ||
        !CopyFileW(FromAnsi(file.lpszPathName), strCopy, TRUE)) {
      DUMP_MSG_HEADER(s_szTraceSource);
      DumpMsgW(u"Attachment could not be handed over: %s\n", static_cast<LPCWSTR>(strCopy));
      DeleteFolderTree(strSend);
      return {};
    }
    copies.push_back(strCopy);
  }
  *pSendFolder = strSend;
  return copies;
}

// The compose window of the user's mail program with the subject, the text and the files; the
// call returns when the mail program has taken the message (xdg-email has ended). Every value
// travels as an argument of its own: nothing goes through a shell.
ULONG SendMailWithXdgEmail(LHANDLE, ULONG_PTR, MapiMessage* pMessage, FLAGS, ULONG) {
  if (!pMessage) return MAPI_E_FAILURE;
  CString strProgram = FindProgramOnPath(u"xdg-email");
  if (strProgram.IsEmpty()) return MAPI_E_FAILURE;
  for (ULONG i = 0; i < pMessage->nFileCount; ++i) {
    if (!pMessage->lpFiles[i].lpszPathName) return MAPI_E_ATTACHMENT_NOT_FOUND;
  }
  CString strSendFolder;
  const std::vector<CString> copies = HandOverAttachments(*pMessage, &strSendFolder);
  if (copies.size() != pMessage->nFileCount) return MAPI_E_ATTACHMENT_NOT_FOUND;
  std::vector<CString> args{u"--utf8"};
  if (pMessage->lpszSubject && *pMessage->lpszSubject) {
    args.push_back(u"--subject");
    args.push_back(FromAnsi(pMessage->lpszSubject));
  }
  if (pMessage->lpszNoteText && *pMessage->lpszNoteText) {
    args.push_back(u"--body");
    args.push_back(FromAnsi(pMessage->lpszNoteText));
  }
  for (const CString& strCopy : copies) {
    args.push_back(u"--attach");
    args.push_back(strCopy);
  }
  DWORD dwExit = 1;
  const BOOL bRan = RunProgramAndWait(strProgram, args, INFINITE, &dwExit);
  if (!bRan) {
    DUMP_MSG_HEADER(s_szTraceSource);
    DumpMsgW(u"xdg-email could not be run (%u)\n", GetLastError());
  }
  // Nothing took the message: its copies go.
  if ((!bRan || dwExit != 0) && !strSendFolder.IsEmpty()) DeleteFolderTree(strSendFolder);
  return bRan && dwExit == 0 ? SUCCESS_SUCCESS : MAPI_E_FAILURE;
}

}  // namespace

void RegisterSimpleMapiModule() {
  static std::once_flag s_once;
  std::call_once(s_once, [] {
    if (FindProgramOnPath(u"xdg-email").IsEmpty()) return;
    tx::RegisterVirtualModule(u"MAPI32.DLL",
                              {{"MAPISendMail", reinterpret_cast<void*>(&SendMailWithXdgEmail)}});
  });
}
