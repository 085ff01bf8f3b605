#include "Program/Helper/SimpleMapi.h"

#include <mutex>

#include "Program/Common/DumpMsg.h"
#include "Program/Helper/ProgramLauncher.h"
#include "platform/kernel/kernel.h"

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

// The compose window of the user's mail program with the subject, the text and the files; the
// call returns when the mail program has taken the message (xdg-email has ended). Every value
// travels as an argument of its own: nothing goes through a shell.
ULONG SendMailWithXdgEmail(LHANDLE, ULONG_PTR, MapiMessage* pMessage, FLAGS, ULONG) {
  if (!pMessage) return MAPI_E_FAILURE;
  CString strProgram = FindProgramOnPath(u"xdg-email");
  if (strProgram.IsEmpty()) return MAPI_E_FAILURE;
  std::vector<CString> args{u"--utf8"};
  if (pMessage->lpszSubject && *pMessage->lpszSubject) {
    args.push_back(u"--subject");
    args.push_back(FromAnsi(pMessage->lpszSubject));
  }
  if (pMessage->lpszNoteText && *pMessage->lpszNoteText) {
    args.push_back(u"--body");
    args.push_back(FromAnsi(pMessage->lpszNoteText));
  }
  for (ULONG i = 0; i < pMessage->nFileCount; ++i) {
    const MapiFileDesc& file = pMessage->lpFiles[i];
    if (!file.lpszPathName) return MAPI_E_ATTACHMENT_NOT_FOUND;
    args.push_back(u"--attach");
    args.push_back(FromAnsi(file.lpszPathName));
  }
  DWORD dwExit = 1;
  if (!RunProgramAndWait(strProgram, args, INFINITE, &dwExit)) {
    DUMP_MSG_HEADER(__FILE__);
    DumpMsgW(u"xdg-email could not be run (%u)\n", GetLastError());
    return MAPI_E_FAILURE;
  }
  return dwExit == 0 ? SUCCESS_SUCCESS : MAPI_E_FAILURE;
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
