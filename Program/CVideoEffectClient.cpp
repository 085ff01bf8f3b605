/*
 * Keeps both directions of the channel to the filter: requests going out and messages coming in.
 * Request puts its work into a priority heap that Dequeue empties one by one, while pen strokes
 * skip the heap through a single slot that SetImmediateRequest fills and WriteImmediate writes
 * out. OnReceive turns messages into changes of the device list and the current index, then posts
 * notices to the owner window. m_csQueue guards the heap and the output frame size; the channel
 * lock guards the device data that the getters read.
 */
#include "Program/CVideoEffectClient.h"

#include <algorithm>
#include <cstring>

#include "Program/CFxRecWrapper.h"
#include "Program/CProgramLock.h"
#include "Program/Common/CIniKeyMap.h"
#include "Program/Common/CIniSection.h"
#include "Program/Common/DumpMsg.h"
#include "Program/Common/RegSetting.h"
#include "Program/Helper/SystemUtility.h"
#include "Program/VideoEffectNotify.h"
#include "Program/WCSInfoFileReader.h"

static const char* const s_szTraceSource = "./VideoEffectClient";

namespace {

// The device list message's records must end before the preview export that shares its memory.
constexpr size_t kDeviceInfoHead = 16;
constexpr size_t kMaxDeviceRecords = (WCS_FRAME_EXPORT_OFFSET - kDeviceInfoHead) / sizeof(WCSDeviceRecord);

// Pen movements are counted across every client of the process.
LONG s_nStrokeCount = 0;

void TraceLine(const char16_t* szText) {
  DUMP_MSG_HEADER(s_szTraceSource);
  DumpMsgW(szText);
}

void TraceRequest(int eRequest) {
  DUMP_MSG_HEADER(s_szTraceSource);
  DumpMsgW(u"Request enum%d\n", eRequest);
}

template <typename T>
T At(const BYTE* p, size_t nOffset) {
  // Copying works at any alignment. The range is not checked here, so the handlers test the
  // message length before they read a payload.
  T value;
  std::memcpy(&value, p + nOffset, sizeof value);
  return value;
}

// The request A yields to B when A's priority number is not smaller than B's: of equal priorities
// the newest climbs over the older ones on its way up.
bool Yields(int nPriorityA, int nPriorityB) {
  // The smallest number ends up on top: 5 yields to 2 and to another 5, but 2 does not yield to 5.
  return nPriorityA >= nPriorityB;
}

void PostToOwner(HWND hOwner, UINT message) {
  // Posting returns at once, so the channel lock held by OnReceive does not have to wait for the
  // owner's handling.
  if (hOwner) ::PostMessageW(hOwner, message, 0, 0);
}

}  // namespace

CVideoEffectClient::CVideoEffectClient(CWnd* pOwner)
    : m_pOwner(pOwner),
      m_nCurrentDevice(-1),
      m_pImmediateRequest(nullptr),
      m_bOutputFrameSizeSet(FALSE),
      m_OutputFrameSize{0, 0} {}

CVideoEffectClient::~CVideoEffectClient() {
  delete m_pImmediateRequest;
  // Frees only what is still queued; a request taken out by Dequeue belongs to whoever took it.
  for (CQueued& item : m_RequestQueue) delete item.pRequest;
}

void CVideoEffectClient::Request(int eRequest, const void* pArgument) {
  CSingleLock lock(&m_csQueue, TRUE);
  TraceRequest(eRequest);
  // Tested as a plain int before the cast, so VER_SET_PREVIEW_SIZE has to stay the first request
  // and VER_COUNT the end.
  if (eRequest < VER_SET_PREVIEW_SIZE || eRequest >= VER_COUNT) {
    TraceLine(u"Unhandle event\n");
    return;
  }
  const auto eValue = static_cast<EVideoEffectRequest>(eRequest);
  CCRequest* pRequest = CreateVideoEffectRequest(eValue, pArgument);
  if (!pRequest) return;
  // The size is noted when the request is queued, not when it is sent, so
  // CVideoEffect::ForwardOutputFrame can turn away frames that the filter still writes at the old
  // size.
  if (eValue == VER_SET_OUTPUT_FRAME_SIZE) {
    std::memcpy(&m_OutputFrameSize, pArgument, sizeof m_OutputFrameSize);
    m_bOutputFrameSizeSet = TRUE;
  }
  __Push({pRequest, GetRequestPriority(eValue)});
}

// The array heap of a standard priority queue under the yield rule above.
void CVideoEffectClient::__Push(CQueued item) {
  // The new item's place is carried upwards as a hole while parents that yield slide down into it.
  // Pushing 2 onto [3, 5] opens slot 2; its parent, slot 0, holds 3, which moves down, and the
  // result is [2, 5, 3].
  m_RequestQueue.push_back(item);
  size_t nHole = m_RequestQueue.size() - 1;
  while (nHole > 0) {
    size_t nParent = (nHole - 1) / 2;
    if (!Yields(m_RequestQueue[nParent].nPriority, item.nPriority)) break;
    m_RequestQueue[nHole] = m_RequestQueue[nParent];
    nHole = nParent;
  }
  m_RequestQueue[nHole] = item;
}

CVideoEffectClient::CQueued CVideoEffectClient::__PopTop() {
  // The heap must not be empty and m_csQueue must be held; Dequeue sees to both.
  CQueued top = m_RequestQueue.front();
  CQueued last = m_RequestQueue.back();
  m_RequestQueue.pop_back();
  const size_t nSize = m_RequestQueue.size();
  if (nSize == 0) return top;
  // The hole goes down to a leaf along the children that do not yield, then the last element
  // climbs back from there.
  size_t nHole = 0;
  for (;;) {
    // Starts at the right child and steps to the left one when the right yields to it, which
    // includes equal priorities. The second branch serves a node with only a left child, and a
    // leaf ends the loop.
    size_t nChild = 2 * nHole + 2;
    if (nChild < nSize) {
      if (Yields(m_RequestQueue[nChild].nPriority, m_RequestQueue[nChild - 1].nPriority)) --nChild;
    } else if (nChild - 1 < nSize) {
      --nChild;
    } else {
      break;
    }
    m_RequestQueue[nHole] = m_RequestQueue[nChild];
    nHole = nChild;
  }
  // Popping [2, 5, 3] takes out 2 and keeps 3 as the last element. The 5 moves up to slot 0 and
  // the hole is at slot 1; then the 5 yields to 3 and goes back down, which leaves [3, 5].
  while (nHole > 0) {
    size_t nParent = (nHole - 1) / 2;
    if (!Yields(m_RequestQueue[nParent].nPriority, last.nPriority)) break;
    m_RequestQueue[nHole] = m_RequestQueue[nParent];
    nHole = nParent;
  }
  m_RequestQueue[nHole] = last;
  return top;
}

bool CVideoEffectClient::HasPending() {
  CSingleLock lock(&m_csQueue, TRUE);
  // True only for the moment of the call, so Dequeue can still return null afterwards.
  return !m_RequestQueue.empty();
}

CCRequest* CVideoEffectClient::Dequeue() {
  CSingleLock lock(&m_csQueue, TRUE);
  if (m_RequestQueue.empty()) return nullptr;
  return __PopTop().pRequest;
}

BOOL CVideoEffectClient::SetImmediateRequest(int eRequest, const void* pArgument) {
  TraceRequest(eRequest);
  if (eRequest != VER_FH_STROKE_TO || !pArgument) {
    TraceLine(u"Unhandle event\n");
    return FALSE;
  }
  // Every second movement is enough for the filter's stroke, and halves the hand-shakes the
  // user-interface thread waits for.
  if (++s_nStrokeCount % 2 == 1) return FALSE;
  CCRequest* pRequest = CreateVideoEffectRequest(VER_FH_STROKE_TO, pArgument);
  if (!pRequest) return FALSE;
  // The slot holds one request and the newest wins. The old one is deleted only once the new one
  // exists, so a failed creation leaves it in place.
  delete m_pImmediateRequest;
  m_pImmediateRequest = pRequest;
  return TRUE;
}

void CVideoEffectClient::WriteImmediate(BYTE* pRequestView) {
  // The request stays in the slot after it is written; the next stroke or the destructor frees it.
  if (m_pImmediateRequest && pRequestView) m_pImmediateRequest->Serialize(pRequestView);
}

int CVideoEffectClient::OnReceive(const BYTE* pMessageView) {
  if (!pMessageView) return 1;
  const DWORD dwCode = At<DWORD>(pMessageView, 0);
  const DWORD dwLength = At<DWORD>(pMessageView, 4);
  const BYTE* pPayload = pMessageView + WCS_REQUEST_HEADER_SIZE;
  // Held for the whole handling, so a getter on another thread sees the list and the index either
  // before the message or after it, not in between.
  CProgramLockScope hold(CProgramLock::ChannelLock());
  switch (dwCode) {
    case WCS_MSG_SNAPSHOT_DONE: {
      TraceLine(u"Receive Snapshot finish message\n");
      HWND hOwner = CWnd::HwndOf(m_pOwner);
      // With no living owner window a snapshot notice counts as unhandled and returns 1; the
      // device messages return 0 regardless, as they change state here.
      if (!hOwner || !::IsWindow(hOwner)) return 1;
      PostToOwner(hOwner, WM_SNAPSHOT_FINISHED);
      return 0;
    }
    case WCS_MSG_DEVICE_SELECTED:
      TraceLine(u"Receive select device message\n");
      __OnDeviceSelected(dwLength, pPayload);
      return 0;
    case GETDEVICEINFO:
      TraceLine(u"Receive GETDEVICEINFO message\n");
      __OnDeviceInfo(dwLength, pPayload);
      return 0;
    default:
      TraceLine(u"Unhandle message\n");
      return 1;
  }
}

void CVideoEffectClient::__OnDeviceSelected(DWORD dwLength, const BYTE* pPayload) {
  // A wrong length keeps the present selection, whereas a wrong index clears it.
  if (dwLength != sizeof(INT)) return;
  const INT nIndex = At<INT>(pPayload, 0);
  // An index that names no listed device is none: the list's readers index it with this.
  m_nCurrentDevice = nIndex >= 0 && static_cast<size_t>(nIndex) < m_DeviceList.size() ? nIndex : -1;
  // With no valid device the stored camera setting is left as it was.
  if (m_nCurrentDevice < 0) return;
  __StoreCurrentDevice();
  SetDeviceResolution(CString());
}

void CVideoEffectClient::__OnDeviceInfo(DWORD dwLength, const BYTE* pPayload) {
  // Count and current index, then the records; a message too short for the first two changes
  // nothing, and only the records that its length covers are read.
  if (dwLength < 8) return;
  const INT nCount = At<INT>(pPayload, 0);
  const INT nIndex = At<INT>(pPayload, 4);
  // Cannot wrap below zero, since lengths under 8 have already returned.
  const size_t cbRecords = dwLength - 8;
  // The smallest of three limits counts: with 10 records announced but bytes for only 3, 3 are
  // read. A negative count becomes 0 before it is used as a size.
  const size_t nRecords = std::min({nCount > 0 ? static_cast<size_t>(nCount) : size_t{0},
                                    cbRecords / sizeof(WCSDeviceRecord), kMaxDeviceRecords});

  // Copied before the list is cleared. Names are compared rather than indexes, because the same
  // camera can stand at another place in the new list.
  const CString strBefore =
      m_nCurrentDevice >= 0 && static_cast<size_t>(m_nCurrentDevice) < m_DeviceList.size()
          ? m_DeviceList[static_cast<size_t>(m_nCurrentDevice)]
          : CString();
  __ClearDevices();
  for (size_t i = 0; i < nRecords; ++i) {
    WCSDeviceRecord record;
    std::memcpy(&record, pPayload + 8 + i * sizeof record, sizeof record);
    WCSInfoDevice device = DeviceOfRecord(record);
    AddDevice(device.strFriendlyName, device.strDevicePath);
  }
  // Checked against the records actually read, not the announced count: index 4 with three records
  // becomes -1.
  m_nCurrentDevice =
      nRecords > 0 && nIndex >= 0 && static_cast<size_t>(nIndex) < m_DeviceList.size() ? nIndex : -1;
  const CString strAfter =
      m_nCurrentDevice >= 0 ? m_DeviceList[static_cast<size_t>(m_nCurrentDevice)] : CString();
  if (m_nCurrentDevice >= 0) __StoreCurrentDevice();

  HWND hOwner = CWnd::HwndOf(m_pOwner);
  PostToOwner(hOwner, WM_DEVICE_LIST_CHANGED);
  // No name before and a device now means a first selection; any other difference, including a
  // change to none, is a changed selection. An unchanged name sends only the list notice.
  if (strBefore.IsEmpty() && m_nCurrentDevice != -1) {
    PostToOwner(hOwner, WM_DEVICE_FIRST_SELECTED);
  } else if (strBefore != strAfter) {
    PostToOwner(hOwner, WM_SELECTED_DEVICE_CHANGED);
  }
}

void CVideoEffectClient::__ClearDevices() {
  m_DeviceList.clear();
  // AddDevice sets the alias pair only on a match, so without this an alias from the old list
  // would remain.
  m_strAliasedDevice.Empty();
  m_strDeviceAlias.Empty();
}

void CVideoEffectClient::__StoreCurrentDevice() const {
  // Needs a valid index; both callers test it first.
  SetCaptureDevice(m_DeviceList[static_cast<size_t>(m_nCurrentDevice)]);
}

// Takes no lock itself: __OnDeviceInfo calls it under the channel lock, and
// CVideoEffect::ReadInfoFile calls it before the communicator is made.
void CVideoEffectClient::AddDevice(const CString& strFriendlyName, const CString& strDevicePath) {
  CString strId = GetUsbDeviceId(strDevicePath);
  strId.MakeUpper();
  if (!strId.IsEmpty()) {
    const CString& strAlias = GetDevicePIDList().GetKeys().Lookup(strId);
    if (!strAlias.IsEmpty()) {
      // There is room for one pair, so if several cameras have an alias the last one added is
      // kept.
      m_strAliasedDevice = strFriendlyName;
      m_strDeviceAlias = strAlias;
    }
  }
  m_DeviceList.push_back(strFriendlyName);
}

int CVideoEffectClient::GetCurrentDeviceIndex() const {
  CProgramLockScope hold(CProgramLock::ChannelLock());
  return m_nCurrentDevice;
}

void CVideoEffectClient::SetCurrentDeviceIndex(int nIndex) {
  CProgramLockScope hold(CProgramLock::ChannelLock());
  // Stored as given, without the range test of the message handlers, so the caller has to pass a
  // listed index or -1.
  m_nCurrentDevice = nIndex;
}

std::vector<CString> CVideoEffectClient::GetDeviceList() const {
  CProgramLockScope hold(CProgramLock::ChannelLock());
  // Returned as a copy, which the caller can go through after the lock is released while a new
  // message replaces the list.
  return m_DeviceList;
}

void CVideoEffectClient::GetAliasedDevice(CString* pstrFriendlyName, CString* pstrAlias) const {
  CProgramLockScope hold(CProgramLock::ChannelLock());
  if (pstrFriendlyName) *pstrFriendlyName = m_strAliasedDevice;
  if (pstrAlias) *pstrAlias = m_strDeviceAlias;
}

BOOL CVideoEffectClient::GetOutputFrameSize(INT* pnWidth, INT* pnHeight) const {
  // Takes the queue lock, not the channel lock, because Request writes the size under it. Until a
  // size has been requested the result is FALSE with 0 x 0.
  CSingleLock lock(&m_csQueue, TRUE);
  if (pnWidth) *pnWidth = m_OutputFrameSize.a;
  if (pnHeight) *pnHeight = m_OutputFrameSize.b;
  return m_bOutputFrameSizeSet;
}
