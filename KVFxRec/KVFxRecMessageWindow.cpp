// The hidden message window: device changes, graph events and the recording timer arrive here on
// the thread that called Initialize.
#include <algorithm>

#include "KVFxRec/GraphUtility.h"
#include "KVFxRec/KVFxRec.h"
#include "platform/base/format.h"
#include "platform/base/wstr.h"
#include "platform/kernel/disk.h"
#include "platform/kernel/files.h"
#include "platform/kernel/handle.h"
#include "platform/shell/path.h"

namespace {

constexpr UINT WM_GRAPHNOTIFY = WM_APP + 1;
constexpr UINT_PTR TIMER_EVENT_RECORDING = 1;
// A file splits when it comes within this many bytes of the split size.
constexpr LONGLONG kSplitMargin = 1048576;
// A write that found the disk full (ERROR_DISK_FULL).
constexpr HRESULT kDiskFull = HRESULT_FROM_WIN32(112);
// No split name fits in a path of 259 characters (ERROR_FILENAME_EXCED_RANGE).
constexpr HRESULT kNameTooLong = HRESULT_FROM_WIN32(206);

}  // namespace

LRESULT KVFxRec::MessageWindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  KVFxRec* pEngine = GetCurrentEngine();
  if (!pEngine) return DefWindowProcW(hWnd, uMsg, wParam, lParam);
  return pEngine->OnMessage(hWnd, uMsg, wParam, lParam);
}

LRESULT KVFxRec::OnMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  switch (uMsg) {
    case WM_DEVICECHANGE:
      return OnDeviceChange(wParam, lParam);
    case WM_GRAPHNOTIFY:
      return OnGraphNotify();
    case WM_TIMER:
      if (wParam == TIMER_EVENT_RECORDING) OnRecordTimer();
      break;
    default:
      break;
  }
  return DefWindowProcW(hWnd, uMsg, wParam, lParam);
}

LRESULT KVFxRec::OnDeviceChange(WPARAM wParam, LPARAM lParam) {
  Log(u"WM_DEVICECHANGE received");
  const auto* pHeader = reinterpret_cast<const DEV_BROADCAST_HDR*>(lParam);
  if ((wParam != DBT_DEVICEARRIVAL && wParam != DBT_DEVICEREMOVECOMPLETE) || !pHeader ||
      pHeader->dbch_devicetype != DBT_DEVTYP_DEVICEINTERFACE ||
      pHeader->dbch_size < sizeof(DEV_BROADCAST_DEVICEINTERFACE_W))
    return 0;
  const auto* pInterface = reinterpret_cast<const DEV_BROADCAST_DEVICEINTERFACE_W*>(pHeader);
  // The name runs to the end of the broadcast; a name without its terminator is cut there.
  const size_t cchMax = (pHeader->dbch_size - offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, dbcc_name)) / sizeof(WCHAR);
  CString strPath;
  for (size_t i = 0; i < cchMax && pInterface->dbcc_name[i]; ++i) {
    const WCHAR ch = pInterface->dbcc_name[i];
    strPath += (ch >= u'A' && ch <= u'Z') ? static_cast<WCHAR>(ch - u'A' + u'a') : ch;
  }
  if (pInterface->dbcc_classguid != KSCATEGORY_CAPTURE) return 0;
  if (wParam == DBT_DEVICEARRIVAL) {
    Log(u"WM_DEVICECHANGE/DBT_DEVICEARRIVAL received and the device is an capture device");
    Log(u"Path of the arrived device is %s", strPath.GetString());
  } else {
    Log(u"WM_DEVICECHANGE/DBT_DEVICEREMOVECOMPLETE received and the device is an capture device");
    Log(u"Path of the removed device is %s", strPath.GetString());
  }
  if (m_hNotifyWnd)
    SendMessageW(m_hNotifyWnd, WM_KVFXREC_DEVICECHANGE, reinterpret_cast<WPARAM>(strPath.GetString()),
                 static_cast<LPARAM>(wParam));
  return 0;
}

LRESULT KVFxRec::OnGraphNotify() {
  Log(u"Receive WM_GRAPHNOTIFY");
  if (!m_pGraph || !m_pMediaEvent) return 0;
  LONG lCode = 0;
  LONG_PTR lParam1 = 0, lParam2 = 0;
  HRESULT hrWriteFailed = S_OK;
  while (m_pMediaEvent->GetEvent(&lCode, &lParam1, &lParam2, 0) == S_OK) {
    // A writer that can no longer write aborts with the file system's error.
    const HRESULT hrAbort = static_cast<HRESULT>(lParam1);
    if (lCode == EC_ERRORABORT && (hrAbort == kDiskFull || hrAbort == E_ACCESSDENIED)) hrWriteFailed = hrAbort;
    m_pMediaEvent->FreeEventParams(lCode, lParam1, lParam2);
    Log(u"VEDovazeri::WM_CAPGRAPHNOTIFY the event code is 0x%x", lCode);
  }
  if (FAILED(hrWriteFailed) && m_nStatus == 2) __FailRecording(hrWriteFailed);
  return 0;
}

void KVFxRec::OnRecordTimer() {
  if (!m_bLowDiskNotified) {
    ULARGE_INTEGER freeToCaller = {}, total = {}, totalFree = {};
    // What the writer may still fill: the blocks kept for root are not the user's to record into.
    if (GetDiskFreeSpaceExW(m_Profile.wszOutputFileName, &freeToCaller, &total, &totalFree) &&
        freeToCaller.QuadPart < static_cast<ULONGLONG>(m_llBoundarySize)) {
      Log(u"VEDovazeri::WM_TIMER, event: TIMER_EVENT_RECORDING. Free space(%I64d) < Boundary Size(%I64d)",
          static_cast<LONGLONG>(freeToCaller.QuadPart), m_llBoundarySize);
      // Set first: the client's answer may run a message loop that delivers the next tick.
      m_bLowDiskNotified = TRUE;
      if (m_hNotifyWnd)
        SendMessageW(m_hNotifyWnd, WM_KVFXREC_LOWDISKSPACE,
                     static_cast<WPARAM>(static_cast<DWORD>(freeToCaller.QuadPart)), 0);
    }
  }

  if (m_llSplitSize <= 0) return;
  HANDLE hFile = CreateFileW(m_szCurrentOutputFile, 0,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (hFile == INVALID_HANDLE_VALUE) return;
  LARGE_INTEGER size = {};
  const BOOL bSize = GetFileSizeEx(hFile, &size);
  CloseHandle(hFile);
  if (!bSize || m_llSplitSize - size.QuadPart >= kSplitMargin) return;

  if (!__NextOutputFileName(m_szCurrentOutputFile)) {
    Log(u"%s Failed with code 0x%x", u"NextOutputFileName", kNameTooLong);
    return;
  }
  if (FAILED(__ProbeOutputFile())) return;
  const HRESULT hrSwitch = __SwitchOutputFile();
  if (FAILED(hrSwitch)) {
    // The old file is finished and the next one takes nothing.
    __FailRecording(hrSwitch);
    return;
  }
  if (m_hNotifyWnd)
    SendMessageW(m_hNotifyWnd, WM_KVFXREC_FILESPLIT, reinterpret_cast<WPARAM>(m_szCurrentOutputFile), 0);
  Log(u"VEDovazeri::WM_TIMER, event: TIMER_EVENT_RECORDING. Current FileSize(%I64d)+1MB > Split Size(%I64d), split "
      u"and save new file to[%s]",
      size.QuadPart, m_llSplitSize, m_szCurrentOutputFile);
}

// clip.wmv goes on in clip0.wmv, clip1.wmv ..., passing over names that exist. A name that would
// not fit is made to by shortening the file's own name, never its extension or its folder; FALSE
// when not one character of the name would be left.
BOOL KVFxRec::__NextOutputFileName(WCHAR* szName) {
  WCHAR szBase[260];
  lstrcpynW(szBase, m_Profile.wszOutputFileName, 260);
  WCHAR szExt[260];
  lstrcpynW(szExt, PathFindExtensionW(szBase), 260);
  PathRemoveExtensionW(szBase);
  const int cchFolder = static_cast<int>(PathFindFileNameW(szBase) - szBase);
  for (int n = 0;; ++n) {
    WCHAR szNumber[16];
    _snwprintf_s(szNumber, 16, _TRUNCATE, u"%d", n);
    const int cchRoom = 259 - lstrlenW(szNumber) - lstrlenW(szExt);
    if (cchRoom <= cchFolder) return FALSE;
    WCHAR szCandidate[260];
    lstrcpynW(szCandidate, szBase, std::min(lstrlenW(szBase), cchRoom) + 1);
    lstrcatW(szCandidate, szNumber);
    lstrcatW(szCandidate, szExt);
    if (!PathFileExistsW(szCandidate)) {
      lstrcpynW(szName, szCandidate, 260);
      return TRUE;
    }
  }
}

HRESULT KVFxRec::__ProbeOutputFile() {
  // The old file is finished before the new one is opened: a name that cannot be created (a
  // read-only folder) ends the split first, and the recording goes on in the old file.
  HANDLE hNext = CreateFileW(m_szCurrentOutputFile, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                             nullptr);
  if (hNext == INVALID_HANDLE_VALUE) {
    const DWORD dwError = GetLastError();
    const HRESULT hrCreate = dwError ? HRESULT_FROM_WIN32(dwError) : E_FAIL;
    __Failed(hrCreate, u"CreateFile");
    return hrCreate;
  }
  CloseHandle(hNext);
  DeleteFileW(m_szCurrentOutputFile);
  return S_OK;
}

HRESULT KVFxRec::__SwitchOutputFile() {
  HRESULT hr = S_OK;
  if (m_nMode == 1) {
    if (__Failed(hr = StopGraph(m_pGraph), u"StopGraph")) return hr;
    IFileSinkFilter* pSink = nullptr;
    hr = FindFilterInterface(m_pGraph, FN_WMASF_WRITER, IID_IFileSinkFilter, reinterpret_cast<void**>(&pSink));
    if (__Failed(hr, u"FindFilterInterface for FN_WMASF_WRITER with IID_IFileSinkFilter")) return hr;
    hr = pSink->SetFileName(m_szCurrentOutputFile, nullptr);
    pSink->Release();
    if (__Failed(hr, u"SetFileName")) return hr;
    __Failed(hr = RunGraph(m_pGraph), u"RunGraph");
    return hr;
  }
  if (!m_pIKVWMVDump) return E_FAIL;
  if (__Failed(hr = m_pIKVWMVDump->SetDeliveryPolicy(KWMD_BLOCK), u"SetDeliveryPolicy KWMD_BLOCK")) return hr;
  KVWMVDumpProfile profile = {};
  __CopyProfile(m_Profile, &profile);
  lstrcpynW(profile.wszOutputFileName, m_szCurrentOutputFile, 260);
  if (__Failed(hr = m_pIKVWMVDump->SetProfile(&profile), u"SetProfile")) return hr;
  const BOOL bInterval = m_nMode == 3;
  hr = m_pIKVWMVDump->SetDeliveryPolicy(bInterval ? KWMD_INTERVAL_SEND : KWMD_SEND);
  __Failed(hr, bInterval ? u"SetDeliveryPolicy KWMD_INTERVAL_SEND" : u"SetDeliveryPolicy KWMD_SEND");
  return hr;
}

void KVFxRec::__FailRecording(HRESULT hr) {
  Log(u"%s Failed with code 0x%x", u"Record", hr);
  if (m_nMode == 1) {
    StopGraph(m_pGraph);
    ClearGraph(m_pGraph);
    m_nStatus = 0;
    m_nMode = 0;
  } else {
    // Seamless preview goes on; blocking finishes (or repairs) the file the writer held.
    if (m_pIKVWMVDump) m_pIKVWMVDump->SetDeliveryPolicy(KWMD_BLOCK);
    m_nStatus = 1;
    m_nMode = 2;
  }
  __StopRecordTimer();
  if (m_hNotifyWnd) SendMessageW(m_hNotifyWnd, WM_KVFXREC_RECORDFAILED, static_cast<WPARAM>(hr), 0);
}
