// The filter's real devices: the device list and the host's remembered device, opening and
// switching the camera, the capture start, and the camera's controls handed on to clients.
#include <cstring>

#include "KVWebCameraSource/CKVWebCamSourceFilter.h"
#include "KVWebCameraSource/CKVWebCamSourcePin.h"
#include "KVWebCameraSource/KVGraphHelpers.h"
#include "platform/com/com_ptr.h"
#include "platform/dshow/formats.h"
#include "platform/kernel/kernel.h"
#include "platform/registry/registry.h"

namespace {

constexpr HRESULT E_NOT_FOUND = TxHr(0x80070490);  // HRESULT_FROM_WIN32(ERROR_NOT_FOUND)
// Each host program has its own subkey below this one under HKEY_CURRENT_USER, so the remembered
// camera is kept per user and per host.
const WCHAR kHostsKey[] = u"SOFTWARE\\Korvane\\Murrow";
// 256 bytes are 128 WCHARs, half of the zeroed buffer in ReadDeviceName, so a name that fills the
// whole value still reads back with a terminator.
constexpr DWORD kDeviceNameBytes = 256;
constexpr DWORD kSelectWait = 500;

// szKey must have room for 520 WCHARs. The prefix takes 23 characters and the separator one, so a
// 260-character host name gives 284 and fits; a longer one would be cut and still terminated.
void HostKeyName(LPCWSTR szHost, WCHAR* szKey) {
  _snwprintf_s(szKey, 520, _TRUNCATE, u"%s\\%s", kHostsKey, szHost);
}

}  // namespace

// --- Device list ---

void CKVWebCamSourceFilter::__FindVideoDevices(std::vector<WCSDeviceRecord*>* pList, INT* pnLastWebcam) {
  *pnLastWebcam = -1;
  // The records appended to pList are allocated here and belong to the caller. Any early return
  // leaves the list as it was and the index at -1.
  CComPtr<ICreateDevEnum> pDevEnum;
  if (FAILED(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_ICreateDevEnum,
                              reinterpret_cast<void**>(&pDevEnum)))) {
    return;
  }
  CComPtr<IEnumMoniker> pEnum;
  // An empty category gives S_FALSE and a null enumerator, which SUCCEEDED would let through,
  // hence the exact test for S_OK.
  if (pDevEnum->CreateClassEnumerator(CLSID_VideoInputDeviceCategory, &pEnum, 0) != S_OK || !pEnum) return;
  pEnum->Reset();
  IMoniker* pMoniker = nullptr;
  while (pEnum->Next(1, &pMoniker, nullptr) == S_OK) {
    if (!pMoniker) continue;
    CComPtr<IPropertyBag> pBag;
    // The record is built on the stack and copied to the heap only once the device has passed all
    // the checks, so a rejected device leaves nothing to free.
    WCSDeviceRecord record = {};
    bool bTake = false;
    if (SUCCEEDED(
            pMoniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, reinterpret_cast<void**>(&pBag)))) {
      VARIANT name;
      VARIANT path;
      // Both variants are initialised before either read, because both are cleared below even when
      // the first read fails and the second never runs.
      VariantInit(&name);
      VariantInit(&path);
      // Filters registered in the category, this one among them, have no device path.
      if (SUCCEEDED(pBag->Read(u"FriendlyName", &name, nullptr)) && name.vt == VT_BSTR && name.bstrVal &&
          SUCCEEDED(pBag->Read(u"DevicePath", &path, nullptr)) && path.vt == VT_BSTR && path.bstrVal) {
        // The limits of 256 and 260 count the terminator, so a longer name or path is cut but
        // always ends in a null.
        lstrcpynW(record.szFriendlyName, name.bstrVal, 256);
        lstrcpynW(record.szDevicePath, path.bstrVal, 260);
        bTake = true;
      }
      VariantClear(&name);
      VariantClear(&path);
    }
    BOOL bCrossbar = FALSE;
    // Only a confirmed crossbar drops the device; when the check itself fails, the device stays
    // in.
    if (bTake && SUCCEEDED(HasCrossbar(pMoniker, &bCrossbar)) && bCrossbar) bTake = false;
    if (bTake) {
      CComPtr<IBaseFilter> pDevice;
      // A device that cannot be bound to a filter stays in the list unchecked, but it cannot
      // become the default.
      if (SUCCEEDED(pMoniker->BindToObject(nullptr, nullptr, IID_IBaseFilter,
                                           reinterpret_cast<void**>(&pDevice))) &&
          pDevice) {
        // A device with no input pin becomes the default candidate. Its index is the list size
        // before the push, which is the place it is about to take, and a later match overwrites an
        // earlier one: with matches at 0 and 2 the result is 2.
        if (FAILED(HasUsableVideoFormat(pDevice))) {
          bTake = false;
        } else if (!::GetPin(pDevice, PINDIR_INPUT)) {
          *pnLastWebcam = static_cast<INT>(pList->size());
        }
      }
    }
    if (bTake) {
      auto* pRecord = new (std::nothrow) WCSDeviceRecord(record);
      if (pRecord) pList->push_back(pRecord);
    }
    // Next hands over one reference per moniker, and every pass that got one must reach this
    // release; a continue added above would leak it.
    pMoniker->Release();
  }
}

// The slow search runs before the lock is taken, so readers of the list are not held up by device
// binding. The result is appended, not swapped in as EnumVideoDevice does, and the return value
// speaks for the whole list.
BOOL CKVWebCamSourceFilter::EnumVideoDevices() {
  std::vector<WCSDeviceRecord*> found;
  INT nLastWebcam = -1;
  __FindVideoDevices(&found, &nLastWebcam);
  CAutoLock lock(&m_csDeviceList);
  // The index from the search counts from the start of found, so it is shifted by what the list
  // already holds: two old entries and a result of 1 give device 3. This must come before the
  // insert changes the size.
  if (nLastWebcam >= 0) m_nCurrentDevice = static_cast<INT>(m_DeviceList.size()) + nLastWebcam;
  m_DeviceList.insert(m_DeviceList.end(), found.begin(), found.end());
  return !m_DeviceList.empty();
}

// The count may be out of date once the lock is released, so __CopyDeviceRecord checks the index
// again for itself.
INT CKVWebCamSourceFilter::__DeviceCount() {
  CAutoLock lock(&m_csDeviceList);
  return static_cast<INT>(m_DeviceList.size());
}

// Callers get a copy because EnumVideoDevice may delete the original as soon as the lock is free.
// On FALSE, *pRecord is left untouched.
BOOL CKVWebCamSourceFilter::__CopyDeviceRecord(INT nIndex, WCSDeviceRecord* pRecord) {
  CAutoLock lock(&m_csDeviceList);
  if (nIndex < 0 || nIndex >= static_cast<INT>(m_DeviceList.size()) || !m_DeviceList[nIndex]) return FALSE;
  *pRecord = *m_DeviceList[nIndex];
  return TRUE;
}

std::vector<WCSDeviceRecord> CKVWebCamSourceFilter::__CopyDeviceList() {
  CAutoLock lock(&m_csDeviceList);
  std::vector<WCSDeviceRecord> devices;
  // An empty slot becomes a zeroed record instead of being skipped, so positions in the copy match
  // device indexes.
  for (const WCSDeviceRecord* pRecord : m_DeviceList)
    devices.push_back(pRecord ? *pRecord : WCSDeviceRecord{});
  return devices;
}

HRESULT CKVWebCamSourceFilter::OpenCamera() {
  if (!EnumVideoDevices()) return E_FAIL;
  // This must follow the enumeration: it needs the list to search, and a remembered name overrides
  // the default that the enumeration chose.
  ReadDeviceName();
  HRESULT hr = m_CaptureGraph.Prepare();
  if (FAILED(hr)) return hr;
  const INT nCount = __DeviceCount();
  // With three devices and device 2 current, the order of attempts is 2, 0, 1. m_nCurrentDevice
  // moves along, so on success it names the device that opened.
  hr = OpenVideoDevice(m_nCurrentDevice);
  // A device that refuses to open gives way to the next one, once round the list.
  for (INT nAttempt = 1; FAILED(hr) && nCount >= 2 && nAttempt < nCount; ++nAttempt) {
    // A failed open may have torn the graph down, so it is prepared again before the next device
    // is tried.
    HRESULT hrPrepare = m_CaptureGraph.Prepare();
    if (FAILED(hrPrepare)) return hrPrepare;
    m_nCurrentDevice = (m_nCurrentDevice + 1) % nCount;
    hr = OpenVideoDevice(m_nCurrentDevice);
  }
  if (FAILED(hr)) return hr;

  if (AM_MEDIA_TYPE* pmt = m_CaptureGraph.GetCurrentMediaType()) {
    // The size is checked before the cast, since a short block would be read past its end. Any
    // other format type leaves the output size and frame time as they were.
    if (pmt->formattype == FORMAT_VideoInfo && pmt->pbFormat && pmt->cbFormat >= sizeof(VIDEOINFOHEADER)) {
      const auto* pvih = reinterpret_cast<const VIDEOINFOHEADER*>(pmt->pbFormat);
      m_nOutputWidth = pvih->bmiHeader.biWidth;
      m_nOutputHeight = pvih->bmiHeader.biHeight;
      // Rows hold three bytes per pixel, rounded up to a multiple of four: a width of 642 gives
      // 1926 bytes and a stride of 1928, while 640 gives 1920 unchanged.
      m_nOutputStride = (m_nOutputWidth * 3 + 3) & ~3;
      // The frame time is in units of 100 ns, so 333333 means about 30 frames a second.
      m_tFrameTime = pvih->AvgTimePerFrame;
      m_nAspectX = m_nOutputWidth;
      m_nAspectY = m_nOutputHeight;
    }
    DeleteMediaType(pmt);
  }
  return hr;
}

void CKVWebCamSourceFilter::ReadDeviceName() {
  WCHAR szKey[520];
  HostKeyName(m_szHostName, szKey);
  HKEY hKey = nullptr;
  // A missing key or value is normal on a host's first run; the current device then simply stays
  // as the enumeration set it.
  if (RegOpenKeyExW(HKEY_CURRENT_USER, szKey, 0, KEY_READ, &hKey) != ERROR_SUCCESS) return;
  WCHAR szName[256] = {};
  DWORD cbName = sizeof szName;
  // The value type is not asked for, because the name is stored as REG_BINARY. Data larger than
  // the 512-byte buffer makes the query fail, and the name is ignored.
  LSTATUS status =
      RegQueryValueExW(hKey, u"DeviceName", nullptr, nullptr, reinterpret_cast<BYTE*>(szName), &cbName);
  RegCloseKey(hKey);
  if (status != ERROR_SUCCESS) return;
  // The registry does not promise a terminator, so one is forced before the string compare.
  szName[255] = 0;
  CAutoLock lock(&m_csDeviceList);
  for (size_t i = 0; i < m_DeviceList.size(); ++i) {
    // The match is by friendly name alone, so of two cameras with the same name the first in the
    // list is taken.
    if (m_DeviceList[i] && lstrcmpW(m_DeviceList[i]->szFriendlyName, szName) == 0) {
      m_nCurrentDevice = static_cast<INT>(i);
      return;
    }
  }
}

// The value is the first 256 bytes of the record, which ReadDeviceName reads back as a name. The
// friendly name therefore has to stay at the start of WCSDeviceRecord.
void CKVWebCamSourceFilter::WriteDeviceName(const WCSDeviceRecord* pRecord) {
  if (!pRecord) return;
  WCHAR szKey[520];
  HostKeyName(m_szHostName, szKey);
  HKEY hKey = nullptr;
  // The key is created only when it cannot be opened. If both fail, the choice is not remembered
  // and the caller is not told.
  if (RegOpenKeyExW(HKEY_CURRENT_USER, szKey, 0, KEY_ALL_ACCESS, &hKey) != ERROR_SUCCESS &&
      RegCreateKeyExW(HKEY_CURRENT_USER, szKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &hKey, nullptr) !=
          ERROR_SUCCESS) {
    return;
  }
  RegSetValueExW(hKey, u"DeviceName", 0, REG_BINARY, reinterpret_cast<const BYTE*>(pRecord),
                 kDeviceNameBytes);
  RegCloseKey(hKey);
}

// --- Opening, starting and switching ---

HRESULT CKVWebCamSourceFilter::OpenVideoDevice(INT nIndex) {
  // The pin opens the device under the filter lock alone; a switch may run meanwhile.
  CAutoLock lock(&m_csCamera);
  // An open device answers S_OK whatever nIndex asks for. To change cameras, the caller must first
  // close the device and clear m_bDeviceOpened, as SetVideoDevice does.
  if (m_bDeviceOpened) return S_OK;
  WCSDeviceRecord record;
  if (!__CopyDeviceRecord(nIndex, &record)) return E_FAIL;
  const WCSDeviceRecord* pRecord = &record;
  // A device chosen while in logo mode finds no graph made yet.
  HRESULT hr = m_CaptureGraph.Prepare();
  if (SUCCEEDED(hr)) hr = m_CaptureGraph.OpenDevice(pRecord->szFriendlyName, pRecord->szDevicePath);
  if (FAILED(hr)) {
    // A half-built graph is undone here, so a caller can go on to another index without cleaning
    // up after this failure.
    m_CaptureGraph.TearDown();
    m_CaptureGraph.CloseDevice();
    return hr;
  }
  // With a client already connected, the pin must still be able to give a format. Only the result
  // counts; the media type is freed at once.
  if (m_pPin && m_pPin->IsConnected()) {
    AM_MEDIA_TYPE* pmt = nullptr;
    hr = m_pPin->GetFormat(&pmt);
    if (pmt) DeleteMediaType(pmt);
    if (FAILED(hr)) {
      m_bDeviceOpened = TRUE;
      return hr;
    }
  }
  // Room for four characters and the terminator. A path that yields no product ID falls back to
  // the default parameters.
  WCHAR szPid[5] = {};
  const KVDeviceParams& params = SUCCEEDED(ParseProductId(pRecord->szDevicePath, szPid))
                                     ? m_DeviceConfig.LookupByPid(szPid)
                                     : m_DeviceConfig.m_Default;
  m_bSyncWithOuterClock = params.bSyncWithOuterRC ? 1 : 0;
  m_nTimeShiftFrames = params.nLeftShiftFrames;
  m_bDeviceOpened = TRUE;
  return S_OK;
}

void CKVWebCamSourceFilter::GetCaptureSize(INT* pnWidth, INT* pnHeight) const {
  *pnWidth = m_nOutputWidth;
  *pnHeight = m_nOutputHeight;
  // If either side is too large, both are replaced, without keeping the shape: 1280x720 and
  // 800x400 both become 640x480, while 640x360 passes unchanged.
  if (*pnWidth > 640 || *pnHeight > 480) {
    *pnWidth = 640;
    *pnHeight = 480;
  }
}

HRESULT CKVWebCamSourceFilter::StartCapture() {
  CAutoLock lock(&m_csCamera);
  // A value of -1 means no start time has been taken yet. Later starts keep the first one, and a
  // failed GetTime leaves -1 for the next start to try again.
  if (m_pClock && m_tCaptureStartClock == -1) {
    REFERENCE_TIME tNow = 0;
    if (SUCCEEDED(m_pClock->GetTime(&tNow))) m_tCaptureStartClock = tNow;
  }
  m_nTransitionKind = 0;
  m_nFlashCounter = 0;
  m_nShutterCounter = 0;
  // In logo mode there is no camera to start, so the start succeeds once the counters are reset.
  if (!m_bActive) return S_OK;

  BOOL bFound = FALSE;
  // bFound is filled here but used further down, where the application is launched only if it was
  // not found.
  if (m_bIMMode && !NotifyAppIMMode(&bFound, m_szModuleFolder)) return E_FAIL;

  switch (m_CaptureGraph.GetRunState()) {
    case KV_GRAPH_RUNNING:
      // A graph that is already live keeps its formats and callbacks; only the time shift has to
      // begin afresh.
      m_tTimeShiftBase = -1;
      return S_OK;
    case KV_GRAPH_PAUSED:
      // The clocks are sampled right before Run, here and wherever else the graph is set running,
      // so the samples stay close to the real start.
      SampleClocks();
      m_CaptureGraph.Run();
      m_tTimeShiftBase = -1;
      return S_OK;
    default:
      break;
  }

  INT nWidth = 0;
  INT nHeight = 0;
  GetCaptureSize(&nWidth, &nHeight);
  // Four bytes per pixel at the capped size give at most 640 * 480 * 4 = 1228800 bytes. The buffer
  // only grows, so a later, smaller size reuses it.
  const size_t cbFrame = static_cast<size_t>(nWidth) * static_cast<size_t>(nHeight) * 4;
  if (m_DeliveryScratch.size() < cbFrame) m_DeliveryScratch.resize(cbFrame);
  m_CaptureGraph.SetCaptureFormat(nWidth, nHeight, m_tFrameTime);
  if (m_CaptureGraph.HasStillPin() && m_StillFormat.IsValid()) m_CaptureGraph.SetStillFormat(&m_StillFormat);
  if (m_bIMMode && !bFound) LaunchApp();

  // The callbacks are set before Start, with this filter as their context, so the streams have
  // their handlers when they come up.
  m_CaptureGraph.SetStreamCallback(0, StreamEntry0, this);
  m_CaptureGraph.SetStreamCallback(1, StreamEntry1, this);
  m_CaptureGraph.SetStreamCallback(2, StreamEntry2, this);
  HRESULT hr = m_CaptureGraph.Start(m_bIMMode, m_nCapturePlan);
  if (FAILED(hr)) {
    // This puts the filter back to having no open device. Clearing m_bDeviceOpened is what makes
    // the next OpenVideoDevice really open something.
    auto failStart = [this] {
      m_CaptureGraph.StopStreaming();
      m_bDeviceOpened = FALSE;
      m_CaptureGraph.EnableStillPath(0);
    };
    failStart();
    // Outside messenger mode no other camera is tried, and the caller gets E_FAIL in place of the
    // graph's own code.
    if (!m_bIMMode) return E_FAIL;
    // In a messenger the camera must come up: try the other devices, once round the list.
    const INT nCount = __DeviceCount();
    // The device that just failed is not tried again: with three devices and device 1 current, the
    // attempts are 2 and then 0. With a single device the loop never runs and the failure goes
    // straight to the quit notice.
    for (INT nAttempt = 1; FAILED(hr) && nAttempt < nCount; ++nAttempt) {
      m_nCurrentDevice = (m_nCurrentDevice + 1) % nCount;
      hr = OpenVideoDevice(m_nCurrentDevice);
      if (FAILED(hr)) continue;
      // A device left marked open would answer the next attempt's open without opening it.
      hr = m_CaptureGraph.SetCaptureFormat(nWidth, nHeight, m_tFrameTime);
      if (SUCCEEDED(hr)) hr = m_CaptureGraph.Start(m_bIMMode, m_nCapturePlan);
      if (FAILED(hr)) failStart();
    }
    if (FAILED(hr)) {
      NotifyAppQuit();
      return hr;
    }
  }
  SampleClocks();
  hr = m_CaptureGraph.Run();
  if (FAILED(hr) && m_bIMMode) NotifyAppQuit();
  return hr;
}

HRESULT CKVWebCamSourceFilter::SetVideoDevice(int nIndex) {
  CAutoLock lock(&m_csCamera);
  // Only an index that is too high is refused. A negative one skips the whole switch and just
  // leaves logo mode at the end.
  if (nIndex >= __DeviceCount()) return E_INVALIDARG;
  WCSDeviceRecord record;
  if (nIndex >= 0 && __CopyDeviceRecord(nIndex, &record) &&
      !(nIndex == m_nCurrentDevice && m_bDeviceOpened)) {
    // The camera streams while the filter runs (and while a kept device is left running).
    const bool bWasRunning = m_CaptureGraph.GetRunState() == KV_GRAPH_RUNNING;
    if (m_bDeviceOpened) {
      // The order is stop, tear down, close, then clear the flag; with the flag still set, the
      // open below would return S_OK without touching the new device.
      if (bWasRunning) m_CaptureGraph.StopStreaming();
      m_CaptureGraph.TearDown();
      m_CaptureGraph.CloseDevice();
      m_bDeviceOpened = FALSE;
      m_CaptureGraph.EnableStillPath(0);
    }
    // This takes m_csCamera a second time on the same thread, which a critical section allows. The
    // current index moves only after success, so a failed open leaves it on the old device.
    HRESULT hr = OpenVideoDevice(nIndex);
    if (FAILED(hr)) return hr;
    m_nCurrentDevice = nIndex;
    INT nWidth = 0;
    INT nHeight = 0;
    GetCaptureSize(&nWidth, &nHeight);
    m_CaptureGraph.SetCaptureFormat(nWidth, nHeight, m_tFrameTime);
    if (bWasRunning) {
      hr = m_CaptureGraph.Start(m_bIMMode, m_nCapturePlan);
      if (FAILED(hr)) return hr;
      SampleClocks();
      hr = m_CaptureGraph.Run();
      if (FAILED(hr)) return hr;
    }
    // The choice is remembered only after the camera has opened and, if it was running before,
    // runs again. A camera that fails is not stored for the next session.
    WriteDeviceName(&record);
  }
  // Every failure above has already returned, so a failed switch made in logo mode leaves the
  // filter in logo mode.
  if (!m_bActive) m_bActive = TRUE;
  return S_OK;
}

HRESULT CKVWebCamSourceFilter::SelectVideoDevice(int nIndex) {
  HRESULT hr = SetVideoDevice(nIndex);
  const INT nSelected = SUCCEEDED(hr) ? nIndex : -1;
  // The other side is told the outcome in both cases, with -1 standing for failure. The message
  // does not change the result returned here.
  if (m_pChannel2) SendFilterMessage(WCS_MSG_DEVICE_SELECTED, &nSelected, sizeof nSelected, kSelectWait);
  return hr;
}

HRESULT CKVWebCamSourceFilter::EnumVideoDevice() {
  // The new list is made beside the old one and put in its place at once; readers never see it
  // half made, nor a record being freed.
  std::vector<WCSDeviceRecord*> found;
  INT nLastWebcam = -1;
  __FindVideoDevices(&found, &nLastWebcam);
  {
    CAutoLock lock(&m_csDeviceList);
    const INT nOldIndex = m_nCurrentDevice;
    // The old record is needed for its path, so an index out of range or an empty slot skips the
    // search and leaves the current index alone.
    const bool bHadPath =
        nOldIndex >= 0 && nOldIndex < static_cast<INT>(m_DeviceList.size()) && m_DeviceList[nOldIndex];
    // The enumeration's own default does not move the current device; only a matching path may.
    if (bHadPath) {
      for (size_t i = 0; i < found.size(); ++i) {
        // Devices are matched by path because positions can shift: if the current camera moves
        // from place 2 to place 0, m_nCurrentDevice becomes 0. Names would not tell two equal
        // cameras apart.
        if (lstrcmpW(found[i]->szDevicePath, m_DeviceList[nOldIndex]->szDevicePath) == 0) {
          m_nCurrentDevice = static_cast<INT>(i);
          break;
        }
      }
    }
    // After the swap, found holds the old records. They can be deleted outside the lock, because
    // readers only ever take copies while holding it.
    found.swap(m_DeviceList);
  }
  for (WCSDeviceRecord* pRecord : found) delete pRecord;
  return S_OK;
}

// Unlike WriteDeviceName, which stores the choice for the current host, this goes through the
// existing host subkeys and creates none.
HRESULT CKVWebCamSourceFilter::SaveVideoDeviceName(int nIndex) {
  CAutoLock lock(&m_csCamera);
  WCSDeviceRecord record;
  if (!__CopyDeviceRecord(nIndex, &record)) return E_FAIL;
  HKEY hHosts = nullptr;
  // Without the parent key no host has stored anything, so there is nothing to update and that
  // counts as success.
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kHostsKey, 0, KEY_READ, &hHosts) != ERROR_SUCCESS) return S_OK;
  for (DWORD i = 0;; ++i) {
    WCHAR szHost[261] = {};
    // The length is set anew on each pass, because RegEnumKeyExW replaces it with the length of
    // the name it returned.
    DWORD cchHost = 261;
    if (RegEnumKeyExW(hHosts, i, szHost, &cchHost, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
      break;
    WCHAR szKey[520];
    HostKeyName(szHost, szKey);
    HKEY hHost = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, szKey, 0, KEY_WRITE, &hHost) != ERROR_SUCCESS) break;
    RegSetValueExW(hHost, u"DeviceName", 0, REG_BINARY, reinterpret_cast<const BYTE*>(&record),
                   kDeviceNameBytes);
    RegCloseKey(hHost);
  }
  RegCloseKey(hHosts);
  return S_OK;
}

// The thread uses the filter through a bare pointer, so it must have ended before the filter is
// destroyed.
DWORD CKVWebCamSourceFilter::WorkerThreadProc(LPVOID pParam) {
  auto* f = static_cast<CKVWebCamSourceFilter*>(pParam);
  while (!f->m_bStop) {
    // In messenger mode the graph's events are left unread here. Otherwise each pass takes at most
    // one event, and anything but an abort is dropped.
    if (!f->m_bIMMode) {
      INT nCode = 0;
      LONG_PTR nParam1 = 0;
      LONG_PTR nParam2 = 0;
      // A camera that went away aborts the client's graph too.
      if (SUCCEEDED(f->m_CaptureGraph.GetEvent(&nCode, &nParam1, &nParam2)) && nCode == EC_ERRORABORT)
        f->NotifyEvent(EC_ERRORABORT, nParam1, nParam2);
    }
    // The stop event cuts the pause short at teardown.
    WaitForSingleObject(f->m_hStopEvent, 200);
  }
  return 0;
}

// --- ISetWebCameraProperty: the device list and the camera ---

HRESULT CKVWebCamSourceFilter::GetVideoDeviceCounts(int* pnCount) {
  if (!pnCount) return E_POINTER;
  *pnCount = __DeviceCount();
  return S_OK;
}

// szName must hold 256 WCHARs. It is emptied first, so a bad index gives back an empty string
// along with the error.
HRESULT CKVWebCamSourceFilter::GetRealVideoDeviceName(int nIndex, WCHAR* szName) {
  if (!szName) return E_POINTER;
  szName[0] = 0;
  WCSDeviceRecord record;
  if (!__CopyDeviceRecord(nIndex, &record)) return E_FAIL;
  lstrcpynW(szName, record.szFriendlyName, 256);
  return S_OK;
}

HRESULT CKVWebCamSourceFilter::GetNowSelectedVideoDevice(int* pnIndex) {
  if (pnIndex) *pnIndex = m_nCurrentDevice;
  return S_OK;
}

// The buffers must hold 256 and 260 WCHARs, the limits passed to the copies below; both are
// emptied before the index is checked.
HRESULT CKVWebCamSourceFilter::GetVideoDeviceNameAndPath(int nIndex, WCHAR* szName, WCHAR* szPath) {
  if (!szName || !szPath) return E_POINTER;
  szName[0] = 0;
  szPath[0] = 0;
  WCSDeviceRecord record;
  if (!__CopyDeviceRecord(nIndex, &record)) return E_FAIL;
  lstrcpynW(szName, record.szFriendlyName, 256);
  lstrcpynW(szPath, record.szDevicePath, 260);
  return S_OK;
}

HRESULT CKVWebCamSourceFilter::ShowVideoDeviceProperty() {
  if (!m_bActive) return E_FAIL;
  return ShowPropertyPage(m_CaptureGraph.GetCaptureSource(), nullptr);
}

HRESULT CKVWebCamSourceFilter::DoVideoDeviceProperty(HWND hOwner, BOOL bShow) {
  if (!m_bActive) return E_FAIL;
  IBaseFilter* pCamera = m_CaptureGraph.GetCaptureSource();
  if (bShow) return ShowPropertyPage(pCamera, hOwner);
  // With bShow false nothing is displayed; the call only finds out whether the camera can list its
  // property pages.
  CComPtr<ISpecifyPropertyPages> pSpecify;
  if (!pCamera ||
      FAILED(pCamera->QueryInterface(IID_ISpecifyPropertyPages, reinterpret_cast<void**>(&pSpecify))) ||
      !pSpecify)
    return E_NOINTERFACE;
  CAUUID pages = {};
  HRESULT hr = pSpecify->GetPages(&pages);
  // GetPages allocates the array for its caller to free. The structure was zeroed, so freeing
  // after a failed call does no harm.
  CoTaskMemFree(pages.pElems);
  return hr;
}

HRESULT CKVWebCamSourceFilter::LockExposure() {
  return m_bActive ? m_CaptureGraph.LockExposure() : E_FAIL;
}

HRESULT CKVWebCamSourceFilter::UnlockExposure() {
  return m_bActive ? m_CaptureGraph.UnlockExposure() : E_FAIL;
}

// The old entry points forward to the current ones, so both work on the same flag.
HRESULT CKVWebCamSourceFilter::SetFrameProcessorFlag1Old(BYTE bFlag) {
  return static_cast<ISetWebCameraProperty*>(this)->SetFrameProcessorFlag1(bFlag);
}

HRESULT CKVWebCamSourceFilter::GetFrameProcessorFlag1Old(BYTE* pbFlag) {
  return static_cast<ISetWebCameraProperty*>(this)->GetFrameProcessorFlag1(pbFlag);
}

// The frame processor flags are passed on without a test of m_bActive, so unlike the camera
// controls below they are also forwarded in logo mode.
HRESULT CKVWebCamSourceFilter::SetFrameProcessorFlag1(BYTE bFlag) {
  return m_CaptureGraph.SetFrameProcessorFlag1(bFlag);
}

HRESULT CKVWebCamSourceFilter::GetFrameProcessorFlag1(BYTE* pbFlag) {
  return m_CaptureGraph.GetFrameProcessorFlag1(pbFlag);
}

HRESULT CKVWebCamSourceFilter::SetFrameProcessorFlag2(BYTE bFlag) {
  return m_CaptureGraph.SetFrameProcessorFlag2(bFlag);
}

HRESULT CKVWebCamSourceFilter::GetFrameProcessorFlag2(BYTE* pbFlag) {
  return m_CaptureGraph.GetFrameProcessorFlag2(pbFlag);
}

// --- Camera controls: forwarded to the real camera when live ---

HRESULT CKVWebCamSourceFilter::ProcAmpGetRange(LONG p, LONG* pMin, LONG* pMax, LONG* pStep, LONG* pDef,
                                               LONG* pCaps) {
  // In logo mode these controls answer E_NOT_FOUND and leave the output values unwritten, so
  // callers must check the result before reading them.
  return m_bActive ? m_CaptureGraph.m_ProcAmp.GetRange(p, pMin, pMax, pStep, pDef, pCaps) : E_NOT_FOUND;
}
HRESULT CKVWebCamSourceFilter::ProcAmpSet(LONG p, LONG v, LONG f) {
  return m_bActive ? m_CaptureGraph.m_ProcAmp.Set(p, v, f) : E_NOT_FOUND;
}
HRESULT CKVWebCamSourceFilter::ProcAmpGet(LONG p, LONG* pv, LONG* pf) {
  return m_bActive ? m_CaptureGraph.m_ProcAmp.Get(p, pv, pf) : E_NOT_FOUND;
}
HRESULT CKVWebCamSourceFilter::CameraGetRange(LONG p, LONG* pMin, LONG* pMax, LONG* pStep, LONG* pDef,
                                              LONG* pCaps) {
  return m_bActive ? m_CaptureGraph.m_CameraControl.GetRange(p, pMin, pMax, pStep, pDef, pCaps) : E_NOT_FOUND;
}
HRESULT CKVWebCamSourceFilter::CameraSet(LONG p, LONG v, LONG f) {
  return m_bActive ? m_CaptureGraph.m_CameraControl.Set(p, v, f) : E_NOT_FOUND;
}
HRESULT CKVWebCamSourceFilter::CameraGet(LONG p, LONG* pv, LONG* pf) {
  return m_bActive ? m_CaptureGraph.m_CameraControl.Get(p, pv, pf) : E_NOT_FOUND;
}

HRESULT CKVWebCamSourceFilter::EnableMotionDetect(BOOL bEnable) {
  return m_bActive ? m_CaptureGraph.m_MotionDetect.EnableMotionDetect(bEnable) : E_FAIL;
}
HRESULT CKVWebCamSourceFilter::SetMotionDetectParams(INT a, INT b, INT c, INT d, INT e, INT f, FLOAT g,
                                                     FLOAT h, INT* pPair) {
  return m_bActive ? m_CaptureGraph.m_MotionDetect.SetMotionDetectParams(a, b, c, d, e, f, g, h, pPair)
                   : E_FAIL;
}

// --- IAMVideoControl: the output pin stands for the camera's capture pin ---

HRESULT CKVWebCamSourceFilter::__CheckVideoControlPin(IPin* pPin) {
  // Two interface pointers to one COM object may differ, and only their IUnknown pointers can be
  // compared for identity. pPin must not be null; the callers check that first.
  if (!m_pPin) return E_FAIL;
  CComPtr<IUnknown> pGiven;
  CComPtr<IUnknown> pMine;
  pPin->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&pGiven));
  static_cast<IPin*>(m_pPin)->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&pMine));
  if (!pGiven || pGiven != pMine) return E_INVALIDARG;
  return S_OK;
}

HRESULT CKVWebCamSourceFilter::GetCaps(IPin* pPin, LONG* pFlags) {
  if (!pPin || !pFlags) return E_INVALIDARG;
  HRESULT hr = __CheckVideoControlPin(pPin);
  if (hr != S_OK) return hr;
  // In logo mode the answer is success with no capabilities, so a client can query the pin without
  // treating it as an error.
  if (m_bActive) return m_CaptureGraph.VideoControlGetCaps(pFlags);
  *pFlags = 0;
  return S_OK;
}

HRESULT CKVWebCamSourceFilter::SetMode(IPin* pPin, LONG nMode) {
  if (!pPin) return E_INVALIDARG;
  HRESULT hr = __CheckVideoControlPin(pPin);
  if (hr != S_OK) return hr;
  return m_bActive ? m_CaptureGraph.VideoControlSetMode(nMode) : E_FAIL;
}

HRESULT CKVWebCamSourceFilter::GetMode(IPin* pPin, LONG* pMode) {
  if (!pPin || !pMode) return E_INVALIDARG;
  HRESULT hr = __CheckVideoControlPin(pPin);
  if (hr != S_OK) return hr;
  if (m_bActive) return m_CaptureGraph.VideoControlGetMode(pMode);
  *pMode = 0;
  return S_OK;
}

HRESULT CKVWebCamSourceFilter::GetCurrentActualFrameRate(IPin* pPin, LONGLONG* pFrameTime) {
  if (!pPin || !pFrameTime) return E_INVALIDARG;
  HRESULT hr = __CheckVideoControlPin(pPin);
  if (hr != S_OK) return hr;
  if (m_bActive) return m_CaptureGraph.VideoControlGetCurrentActualFrameRate(pFrameTime);
  *pFrameTime = 30;
  return S_OK;
}

HRESULT CKVWebCamSourceFilter::GetMaxAvailableFrameRate(IPin* pPin, LONG nIndex, SIZE dimensions,
                                                        LONGLONG* pFrameTime) {
  if (!pPin || !pFrameTime) return E_INVALIDARG;
  HRESULT hr = __CheckVideoControlPin(pPin);
  if (hr != S_OK) return hr;
  if (m_bActive) return m_CaptureGraph.VideoControlGetMaxAvailableFrameRate(nIndex, dimensions, pFrameTime);
  // The index range is checked here only in logo mode; with a live camera the index is passed on
  // as given.
  if (nIndex < 0 || nIndex > 6) return E_INVALIDARG;
  *pFrameTime = 30;
  return S_OK;
}

HRESULT CKVWebCamSourceFilter::GetFrameRateList(IPin* pPin, LONG nIndex, SIZE dimensions, LONG* pCount,
                                                LONGLONG** ppList) {
  // ppList is not checked, because in logo mode a null one is allowed and means that only the
  // count is wanted.
  if (!pPin || !pCount) return E_INVALIDARG;
  HRESULT hr = __CheckVideoControlPin(pPin);
  if (hr != S_OK) return hr;
  if (m_bActive) return m_CaptureGraph.VideoControlGetFrameRateList(nIndex, dimensions, pCount, ppList);
  if (nIndex < 0 || nIndex > 6) return E_INVALIDARG;
  *pCount = 1;
  if (ppList) {
    *ppList = static_cast<LONGLONG*>(CoTaskMemAlloc(sizeof(LONGLONG)));
    // The count is put back to 0, so a caller that ignores the error does not read a list that was
    // never allocated. On success the caller owns the list and frees it with CoTaskMemFree.
    if (!*ppList) {
      *pCount = 0;
      return E_OUTOFMEMORY;
    }
    **ppList = 30;
  }
  return S_OK;
}
