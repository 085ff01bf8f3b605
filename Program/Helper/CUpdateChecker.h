// Asks the maker's update service, once per program start and on a worker thread, which program
// update and add-ons are offered, through the update library Farroway/UloParser; tells a window
// when it has finished.
#pragma once

#include <atomic>

#include "Program/Definition/ProductVersion.h"
#include "platform/base/base.h"

class IUpgradeObj;

constexpr UINT WM_UPDATE_CHECK_DONE = 2524;

constexpr int UPDATE_CATEGORY_PACK = 2000;
constexpr int UPDATE_CATEGORY_PROGRAM = 3000;
constexpr int UPDATE_CATEGORY_PLUGIN = 4000;
constexpr int UPDATE_CATEGORY_PROMOTION = 5000;

// The product identification sent with a query.
struct UpdateRequestInfo {
  CString strProductName;
  CString strProductVersion;
  CString strMajor;
  CString strMinor;
  CString strBuild;
  CString strChannel;
  CString strVersionType;
  CString strLanguage;
  CString strVendor;
  CString strSR;
  CString strBU;
};

class CUpdateChecker {
 public:
  explicit CUpdateChecker(HWND hNotifyWnd);
  virtual ~CUpdateChecker();

  void Start();
  BOOL IsDone() const;
  BOOL CheckForUpdate(BOOL bFirstRun);

  // The text of a field of the last answer, passed once through the ANSI code page.
  CString GetField(int nCategory, int nIndex, int nField);
  int GetPackCount();
  void GetPackInfo(int nIndex, CString* pstrName, CString* pstrText);
  // The value of the parameter szName ("DisplayBuildNumber=") of the installation's shortcut
  // address: the URL of section szSection of APREG.url in the program folder. FALSE when the
  // file, the section, the address or the parameter is missing.
  BOOL GetAPREGParameter(LPCWSTR szName, LPCWSTR szSection, CString* pstrValue);

  int GetQueryResult() const { return m_nQueryResult; }
  int GetOnlineFlag() const { return m_nOnline; }
  const CString& GetUpdateText() const { return m_strUpdateText; }
  const CString& GetPackText() const { return m_strPackText; }
  const CString& GetPlugInText() const { return m_strPlugInText; }
  int GetUpdateIndex() const { return m_nUpdateIndex; }
  int GetEntryIndex() const { return m_nEntryIndex; }

  // How the done message is posted: PostMessageW unless a test replaces it (null restores it).
  using PostMessageFn = BOOL (*)(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
  static void SetMessagePoster(PostMessageFn pfnPost);

 private:
  static DWORD ThreadProc(LPVOID pParam);
  BOOL __ReadField(int nCategory, int nIndex, int nField, CString* pstrText);
  void __SelectNewestUpdate();
  void __SelectEntries(int nCategory);

  HMODULE m_hUloParser;
  int m_nOnline = 0;
  IUpgradeObj* m_pQuery = nullptr;
  int m_nQueryResult = -106;
  CString m_strUpdateText;
  CString m_strPackText;
  CString m_strPlugInText;
  int m_nUpdateIndex = -1;
  int m_nEntryIndex = -1;
  HANDLE m_hWorker = nullptr;
  std::atomic<BYTE> m_bDone{0};
  HWND m_hNotifyWnd;
};

// Program folder + "Farroway/UloParser.dll", computed once.
const CString& GetUloParserPath();
// TRUE when the first "major.minor.rest" version is older than the second.
BOOL CompareVersionStrings(LPCWSTR szFirst, LPCWSTR szSecond);
// The installed program's path from the machine's App Paths key, by name or by name + ".exe".
BOOL GetAppPathExe(LPCWSTR szName, CString* pstrPath);
// The ProductVersion of the file's version record, cut at its first two points; the running
// program's own file for an empty path.
BOOL GetProductVersionOfFile(LPCWSTR szPath, CString* pstrMajor, CString* pstrMinor, CString* pstrRest);
void BuildUpdateRequestInfo(UpdateRequestInfo* pInfo);


// The function plug-in type of the add-on range (field 4001).
constexpr WCHAR UPDATE_FUNCTION_PLUGIN_TYPE[] = u"FunctionPlugin";
