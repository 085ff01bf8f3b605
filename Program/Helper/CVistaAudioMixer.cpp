#include "Program/Helper/CVistaAudioMixer.h"

#include "Program/Common/DumpMsg.h"
#include "Program/Common/PathAux.h"
#include "Program/Helper/IPlaybackCallback.h"
#include "Program/Helper/ProcAddress.h"

static const char* const s_szTraceSource = "./Helper/CVistaAudioMixer";

namespace {
constexpr int kMixerMode = 101;
// Render devices that are active: the leading arguments of the library's device functions.
constexpr int kFlow = 1;
constexpr int kState = 1;

#define MIXER_TRACE(...)       \
  do {                         \
    DUMP_MSG_HEADER(s_szTraceSource); \
    DumpMsgA(__VA_ARGS__);     \
  } while (0)
}  // namespace

CVistaAudioMixer::CVistaAudioMixer(IPlaybackCallback* pOwner)
    : m_hLibrary(nullptr),
      m_pApi(nullptr),
      m_pfnGetIKVVistaAudioAPI(nullptr),
      m_szDeviceName(nullptr),
      m_nWantedDevice(1),
      m_pOwner(pOwner) {
  InitMixerLibrary();
}

CVistaAudioMixer::~CVistaAudioMixer() {
  UninitMixerLibrary();
  // Without a library the uninitialisation leaves the buffer to us.
  delete[] m_szDeviceName;
}

BOOL CVistaAudioMixer::InitMixerLibrary() {
  if (!m_hLibrary) {
    CString strPath = GetProgramFolder();
    AppendPath(strPath, u"KVVistaAudioMixer.dll");
    m_hLibrary = LoadLibraryW(strPath);
  }
  if (!m_szDeviceName) m_szDeviceName = new WCHAR[MAX_PATH]();
  if (m_hLibrary) {
    m_pfnGetIKVVistaAudioAPI = GetProcAddressAs<PFN_GetIKVVistaAudioAPI>(m_hLibrary, "GetIKVVistaAudioAPI");
  }
  if (m_pfnGetIKVVistaAudioAPI && SUCCEEDED(m_pfnGetIKVVistaAudioAPI(&m_pApi)) && m_pApi) {
    BOOL bFound = FindDevice();
    RegisterCallbacks();
    m_pApi->Open(kMixerMode);
    if (bFound) {
      MIXER_TRACE("CVistaAudioMixer - InitMixerLibrary : Init = %s\n", "Succeeded");
      return TRUE;
    }
  }
  UninitMixerLibrary();
  MIXER_TRACE("CVistaAudioMixer - InitMixerLibrary : Init = %s\n", "Failed");
  return FALSE;
}

BOOL CVistaAudioMixer::UninitMixerLibrary() {
  if (m_pApi) {
    m_pApi->UnregisterControlCallback(m_szDeviceName);
    m_pApi->UnregisterCallbacks();
  }
  if (m_hLibrary) {
    delete[] m_szDeviceName;
    m_szDeviceName = nullptr;
    PFN_ReleaseIKVVistaAudioAPI pfnRelease =
        GetProcAddressAs<PFN_ReleaseIKVVistaAudioAPI>(m_hLibrary, "ReleaseIKVVistaAudioAPI");
    if (pfnRelease && m_pApi) pfnRelease(&m_pApi);
    FreeLibrary(m_hLibrary);
    m_hLibrary = nullptr;
  }
  // The object lived in the library just freed, released or not.
  m_pApi = nullptr;
  m_pfnGetIKVVistaAudioAPI = nullptr;
  MIXER_TRACE("CVistaAudioMixer - UninitMixerLibrary\n");
  return TRUE;
}

BOOL CVistaAudioMixer::SetAPVolume(float fVolume) {
  if (!m_pApi) return FALSE;
  int nVolume = static_cast<int>(fVolume * 100 + 0.5);
  HRESULT hr = m_pApi->SetVolume(m_szDeviceName, nVolume);
  MIXER_TRACE("CVistaAudioMixer - SetAPVolume : Vol = %d %#08x\n", nVolume, hr);
  return SUCCEEDED(hr) ? TRUE : FALSE;
}

float CVistaAudioMixer::GetAPVolume() {
  if (!m_pApi) return 0.0f;
  int nVolume = 0;
  HRESULT hr = m_pApi->GetVolume(m_szDeviceName, &nVolume);
  MIXER_TRACE("CVistaAudioMixer - GetAPVolume : Vol = %d %#08x\n", nVolume, hr);
  if (FAILED(hr)) return 0.0f;
  return nVolume * 0.01f;
}

BOOL CVistaAudioMixer::SetAPVolumeMute(BOOL bMute) {
  if (!m_pApi) return FALSE;
  HRESULT hr = m_pApi->SetMute(m_szDeviceName, bMute);
  MIXER_TRACE("CVistaAudioMixer - SetAPVolumeMute : Mute = %d %#08x\n", bMute, hr);
  return SUCCEEDED(hr) ? TRUE : FALSE;
}

BOOL CVistaAudioMixer::IsAPVolumeMute() {
  if (!m_pApi) return FALSE;
  BOOL bMute = FALSE;
  HRESULT hr = m_pApi->GetMute(m_szDeviceName, &bMute);
  MIXER_TRACE("CVistaAudioMixer - IsAPVolumeMute : Mute = %d %#08x\n", bMute, hr);
  return SUCCEEDED(hr) && bMute ? TRUE : FALSE;
}

BOOL CVistaAudioMixer::FindDevice() {
  PFN_GetNumOfDevice pfnCount = GetProcAddressAs<PFN_GetNumOfDevice>(m_hLibrary, "GetNumOfDevice");
  PFN_EnumDevice pfnEnum = GetProcAddressAs<PFN_EnumDevice>(m_hLibrary, "EnumDevice");
  if (!pfnCount || !pfnEnum) return FALSE;
  BOOL bFound = FALSE;
  int nCount = pfnCount(kFlow, kState);
  // Every device is visited, so the last one with the wanted number wins.
  for (int i = 0; i < nCount; ++i) {
    KVVistaDeviceRecord record = {};
    if (FAILED(pfnEnum(kFlow, kState, i, &record))) continue;
    if (record.nDeviceNumber == m_nWantedDevice) {
      lstrcpynW(m_szDeviceName, record.szName, MAX_PATH);
      bFound = TRUE;
    }
  }
  return bFound;
}

void CVistaAudioMixer::RegisterCallbacks() {
  m_pApi->RegisterControlCallback(this, m_szDeviceName, &CVistaAudioMixer::APControlChangeCallBack);
  m_pApi->RegisterDeviceCallback(this, &CVistaAudioMixer::DeviceChangeCallBack);
}

int CVistaAudioMixer::APControlChangeCallBack(void* pContext, KVVistaDeviceRecord record, int nVolume,
                                              int nReserved, int nMute) {
  CVistaAudioMixer* pThis = static_cast<CVistaAudioMixer*>(pContext);
  if (!pThis || !pThis->m_pOwner) return 0;
  MIXER_TRACE("Callback - CVistaAudioMixer - APControlChangeCallBack : Vol = %d Mute = %d\n", nVolume, nMute);
  pThis->m_pOwner->OnMixerChanged();
  return 1;
}

int CVistaAudioMixer::DeviceChangeCallBack(void* pContext) {
  CVistaAudioMixer* pThis = static_cast<CVistaAudioMixer*>(pContext);
  if (!pThis || !pThis->m_pOwner) return 0;
  MIXER_TRACE("Callback - CVistaAudioMixer - DeviceChangeCallBack\n");
  pThis->m_pOwner->OnMixerChanged();
  return 1;
}
