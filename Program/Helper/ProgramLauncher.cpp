#include "Program/Helper/ProgramLauncher.h"

#include "platform/kernel/kernel.h"

CString QuoteCommandLineArgument(const CString& strArg) {
  if (!strArg.IsEmpty() && strArg.FindOneOf(u" \t\n\v\"") < 0) return strArg;
  CString strOut = u"\"";
  int nSlashes = 0;
  for (int i = 0; i < strArg.GetLength(); ++i) {
    WCHAR c = strArg[i];
    if (c == u'\\') {
      ++nSlashes;
      continue;
    }
    strOut += CString(u'\\', c == u'"' ? nSlashes * 2 + 1 : nSlashes);
    nSlashes = 0;
    strOut += c;
  }
  strOut += CString(u'\\', nSlashes * 2);
  strOut += u'"';
  return strOut;
}

CString FindProgramOnPath(LPCWSTR szName) {
  if (!szName || !*szName) return CString();
  DWORD dwSize = GetEnvironmentVariableW(u"PATH", nullptr, 0);
  if (dwSize == 0) return CString();
  CString strPath;
  DWORD dwLength = GetEnvironmentVariableW(u"PATH", strPath.GetBuffer(static_cast<int>(dwSize)), dwSize);
  strPath.ReleaseBuffer(dwLength < dwSize ? static_cast<int>(dwLength) : 0);
  int nStart = 0;
  while (nStart <= strPath.GetLength()) {
    int nEnd = strPath.Find(u':', nStart);
    if (nEnd < 0) nEnd = strPath.GetLength();
    CString strDir = strPath.Mid(nStart, nEnd - nStart);
    nStart = nEnd + 1;
    if (strDir.IsEmpty() || strDir[0] != u'/') continue;
    CString strCandidate = strDir;
    strCandidate.TrimRight(u'/');
    strCandidate += u"/";
    strCandidate += szName;
    DWORD dwAttributes = GetFileAttributesW(strCandidate);
    if (dwAttributes != INVALID_FILE_ATTRIBUTES && !(dwAttributes & FILE_ATTRIBUTE_DIRECTORY))
      return strCandidate;
  }
  return CString();
}

BOOL RunProgramAndWait(const CString& strProgram, const std::vector<CString>& args, DWORD dwTimeoutMs,
                       DWORD* pdwExitCode) {
  CString strLine = QuoteCommandLineArgument(strProgram);
  for (const CString& strArg : args) {
    strLine += u" ";
    strLine += QuoteCommandLineArgument(strArg);
  }
  PROCESS_INFORMATION pi = {};
  if (!CreateProcessW(strProgram, strLine.GetBuffer(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr,
                      &pi)) {
    return FALSE;
  }
  BOOL bEnded = WaitForSingleObject(pi.hProcess, dwTimeoutMs) == WAIT_OBJECT_0;
  DWORD dwExit = 1;
  if (bEnded) GetExitCodeProcess(pi.hProcess, &dwExit);
  if (pi.hThread && pi.hThread != pi.hProcess) CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  if (pdwExitCode) *pdwExitCode = dwExit;
  if (!bEnded) SetLastError(WAIT_TIMEOUT);
  return bEnded;
}
