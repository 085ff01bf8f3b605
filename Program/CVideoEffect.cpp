#include "Program/CVideoEffect.h"

#include <cstddef>
#include <cstring>

#include "Program/Common/DumpMsg.h"
#include "Program/VideoEffectNotify.h"
#include "Program/WCSInfoFileReader.h"
#include "platform/kernel/kernel.h"
#include "platform/shell/shell.h"

static const char* const s_szTraceSource = "./VideoEffect";

namespace {

DWORD LoadAcquire(const BYTE* p) {
  return __atomic_load_n(reinterpret_cast<const DWORD*>(p), __ATOMIC_ACQUIRE);
}

template <typename T>
T At(const BYTE* p) {
  T value;
  std::memcpy(&value, p, sizeof value);
  return value;
}

}  // namespace

CVideoEffect::CVideoEffect() : m_pOwner(nullptr), m_pClient(nullptr), m_pCommunicator(nullptr) {}

CVideoEffect::~CVideoEffect() {
  Close();
}

BOOL CVideoEffect::Load(LPCWSTR szInfoFilePath, CWnd* pOwner) {
  m_pOwner = pOwner;
  if (!szInfoFilePath || !PathFileExistsW(szInfoFilePath)) {
    DUMP_MSG_HEADER(s_szTraceSource);
    DumpMsgW(u"Path:%s doesn't exist\n", szInfoFilePath ? szInfoFilePath : u"");
    return FALSE;
  }
  if (!ReadInfoFile(szInfoFilePath, pOwner)) return FALSE;
  // The filter answers with its device list.
  Request(VER_REENUM_CAPTURE_DEVICE, nullptr);
  return TRUE;
}

BOOL CVideoEffect::ReadInfoFile(LPCWSTR szInfoFilePath, CWnd* pOwner) {
  // The whole file is read and checked before anything of the running channel is let go.
  WCSInfoFileContent content;
  if (!ReadWCSInfoFile(szInfoFilePath, &content)) return FALSE;
  Close();
  m_pOwner = pOwner;
  m_pClient = new CVideoEffectClient(pOwner);
  // The devices go in before the reader thread may change them.
  for (const WCSInfoDevice& device : content.devices)
    m_pClient->AddDevice(device.strFriendlyName, device.strDevicePath);
  m_pClient->SetCurrentDeviceIndex(content.nCurrentDevice);
  // A channel that cannot be opened still makes a communicator: requests wait in the queue.
  m_pCommunicator = new CShareMemoryCommunicator(content.names, m_pClient);
  return TRUE;
}

void CVideoEffect::Request(int eRequest, const void* pArgument) {
  if (m_pClient) m_pClient->Request(eRequest, pArgument);
}

void CVideoEffect::PostAndSend(int eRequest, const void* pArgument) {
  if (!m_pClient || !m_pCommunicator) return;
  if (m_pClient->SetImmediateRequest(eRequest, pArgument)) m_pCommunicator->SendNow();
}

HRESULT CVideoEffect::ForwardOutputFrame() {
  const BYTE* pExport = GetReadyExport(m_pCommunicator ? m_pCommunicator->GetFrameView() : nullptr,
                                       WCS_OUTPUT_FRAME_READY, WCS_FRAME_OUTPUT);
  HWND hOwner = CWnd::HwndOf(m_pOwner);
  if (!pExport || !hOwner) return E_FAIL;
  // The receiver reads the pixels at the size it asked for: a frame of another size (one written
  // before the filter took the request) or one that would reach past the memory is not handed on.
  const INT nWidth = At<INT>(pExport + offsetof(WCSFrameExport, nWidth));
  const INT nHeight = At<INT>(pExport + offsetof(WCSFrameExport, nHeight));
  INT nWantedWidth = 0, nWantedHeight = 0;
  if (m_pClient->GetOutputFrameSize(&nWantedWidth, &nWantedHeight) &&
      (nWidth != nWantedWidth || nHeight != nWantedHeight)) {
    return E_FAIL;
  }
  constexpr ULONGLONG kPixelRoom = WCS_MEMORY_SIZE - WCS_FRAME_EXPORT_OFFSET - WCS_FRAME_EXPORT_HEADER_SIZE;
  if (nWidth <= 0 || nHeight <= 0 ||
      static_cast<ULONGLONG>(nWidth) * static_cast<ULONGLONG>(nHeight) * 4 > kPixelRoom)
    return E_FAIL;
  ::SendMessageW(hOwner, WM_OUTPUT_FRAME, reinterpret_cast<WPARAM>(pExport + WCS_FRAME_EXPORT_HEADER_SIZE),
                 reinterpret_cast<LPARAM>(pExport + offsetof(WCSFrameExport, llTimeStamp)));
  return S_OK;
}

const BYTE* CVideoEffect::GetReadyExport(const BYTE* pView, DWORD dwReadyMark, DWORD dwCode) {
  if (!pView) return nullptr;
  const BYTE* pExport = pView + WCS_FRAME_EXPORT_OFFSET;
  if (LoadAcquire(pExport) != dwReadyMark ||
      LoadAcquire(pExport + offsetof(WCSFrameExport, dwCode)) != dwCode)
    return nullptr;
  return pExport;
}

void CVideoEffect::Close() {
  if (m_pCommunicator) {
    m_pCommunicator->Close();
    delete m_pCommunicator;
    m_pCommunicator = nullptr;
  }
  delete m_pClient;
  m_pClient = nullptr;
}
