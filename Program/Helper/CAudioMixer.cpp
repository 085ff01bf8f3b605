#include "Program/Helper/CAudioMixer.h"

#include "Program/Common/DumpMsg.h"
#include "Program/Common/PathAux.h"
#include "Program/Helper/IPlaybackCallback.h"
#include "Program/Helper/ProcAddress.h"

static const char* const s_szTraceSource = "./Helper/CAudioMixer";

namespace {
// The wave line that follows the master line.
constexpr int kWaveLine = 8;
constexpr int kMixerId = 101;

#define MIXER_TRACE(...)       \
  do {                         \
    DUMP_MSG_HEADER(s_szTraceSource); \
    DumpMsgA(__VA_ARGS__);     \
  } while (0)
}  // namespace

CAudioMixer::CAudioMixer(IPlaybackCallback* pOwner)
    : m_hLibrary(nullptr),
      m_pApi(nullptr),
      m_pfnGetMixerCount(nullptr),
      m_pfnEnumMixer(nullptr),
      m_pfnGetKVAuMixerAPI(nullptr),
      m_pOwner(pOwner) {
  InitMixerLibrary();
}

CAudioMixer::~CAudioMixer() {
  UninitMixerLibrary();
}

BOOL CAudioMixer::InitMixerLibrary() {
  if (!m_hLibrary) {
    CString strPath = GetProgramFolder();
    AppendPath(strPath, u"KVAuMixer.dll");
    m_hLibrary = LoadLibraryW(strPath);
  }
  if (m_hLibrary) {
    m_pfnGetMixerCount = GetProcAddressAs<PFN_GetMixerCount>(m_hLibrary, "GetMixerCount");
    m_pfnEnumMixer = GetProcAddressAs<PFN_EnumMixer>(m_hLibrary, "EnumMixer");
    m_pfnGetKVAuMixerAPI = GetProcAddressAs<PFN_GetKVAuMixerAPI>(m_hLibrary, "GetKVAuMixerAPI");
  }
  if (m_pfnGetMixerCount && m_pfnEnumMixer && m_pfnGetKVAuMixerAPI &&
      SUCCEEDED(m_pfnGetKVAuMixerAPI(&m_pApi, KVAUMIXER_LINE_MASTER)) && m_pApi) {
    m_pApi->RegisterPlayMuteCallback(this, &CAudioMixer::PlayMuteChangeCallBack);
    m_pApi->RegisterPlayVolCallback(this, &CAudioMixer::PlayVolChangeCallBack);
    m_pApi->RegisterRecLineCallback(this, &CAudioMixer::RecLineChangeCallBack);
    m_pApi->RegisterRecVolCallback(this, &CAudioMixer::RecVolChangeCallBack);
    m_pApi->Open(kMixerId);
    MIXER_TRACE("CAudioMixer - InitMixerLibrary : Init = %s\n", "Succeeded");
    return TRUE;
  }
  m_pApi = nullptr;
  UninitMixerLibrary();
  MIXER_TRACE("CAudioMixer - InitMixerLibrary : Init = %s\n", "Failed");
  return FALSE;
}

BOOL CAudioMixer::UninitMixerLibrary() {
  if (m_pApi) {
    m_pApi->UnregisterPlayMuteCallback(this);
    m_pApi->UnregisterPlayVolCallback(this);
    m_pApi->UnregisterRecLineCallback(this);
    m_pApi->UnregisterRecVolCallback(this);
    delete m_pApi;
    m_pApi = nullptr;
  }
  m_pfnGetMixerCount = nullptr;
  m_pfnEnumMixer = nullptr;
  m_pfnGetKVAuMixerAPI = nullptr;
  if (m_hLibrary) {
    FreeLibrary(m_hLibrary);
    m_hLibrary = nullptr;
  }
  MIXER_TRACE("CAudioMixer - UninitMixerLibrary\n");
  return TRUE;
}

BOOL CAudioMixer::SetVolume(float fVolume) {
  if (!m_pApi) return FALSE;
  int nVolume = static_cast<int>(fVolume * 10 + 0.5);
  MIXER_TRACE("CAudioMixer - SetVolume : Vol = %d\n", nVolume);
  HRESULT hrMaster = m_pApi->SetVolume(nVolume, KVAUMIXER_LINE_MASTER);
  HRESULT hrWave = m_pApi->SetLineVolume(nVolume, kWaveLine);
  return SUCCEEDED(hrMaster) && SUCCEEDED(hrWave) ? TRUE : FALSE;
}

float CAudioMixer::GetVolume() {
  if (!m_pApi) return 0.0f;
  int nVolume = 0;
  if (FAILED(m_pApi->GetVolume(&nVolume, KVAUMIXER_LINE_MASTER))) return 0.0f;
  MIXER_TRACE("CAudioMixer - GetVolume : Vol = %d\n", nVolume);
  return nVolume * 0.1f;
}

BOOL CAudioMixer::SetVolumeMute(BOOL bMute) {
  if (!m_pApi) return FALSE;
  MIXER_TRACE("CAudioMixer - SetVolumeMute : Mute = %s\n", bMute ? "True" : "False");
  HRESULT hrMaster = m_pApi->SetMute(bMute, KVAUMIXER_LINE_MASTER);
  HRESULT hrWave = m_pApi->SetLineMute(bMute, kWaveLine, 0);
  return SUCCEEDED(hrMaster) && SUCCEEDED(hrWave) ? TRUE : FALSE;
}

BOOL CAudioMixer::IsVolumeMute() {
  if (!m_pApi) return FALSE;
  BOOL bMute = FALSE;
  if (FAILED(m_pApi->GetMute(&bMute, KVAUMIXER_LINE_MASTER))) return FALSE;
  MIXER_TRACE("CAudioMixer - IsVolumeMute : Mute = %s\n", bMute ? "True" : "False");
  return bMute ? TRUE : FALSE;
}

int CAudioMixer::PlayVolChangeCallBack(void* pContext, DWORD, DWORD, DWORD, DWORD, int nValue) {
  CAudioMixer* pThis = static_cast<CAudioMixer*>(pContext);
  if (!pThis || !pThis->m_pOwner) return 0;
  MIXER_TRACE("Callback - CAudioMixer - PlayVolChangeCallBack : Vol = %d\n", nValue);
  pThis->m_pOwner->OnMixerChanged();
  return 1;
}

int CAudioMixer::RecVolChangeCallBack(void* pContext, DWORD, DWORD, DWORD, DWORD, int nValue) {
  CAudioMixer* pThis = static_cast<CAudioMixer*>(pContext);
  if (!pThis || !pThis->m_pOwner) return 0;
  MIXER_TRACE("Callback - CAudioMixer - RecVolChangeCallBack : Vol = %d\n", nValue);
  pThis->m_pOwner->OnMixerChanged();
  return 1;
}

int CAudioMixer::RecLineChangeCallBack(void* pContext, DWORD, DWORD, DWORD, DWORD, int) {
  CAudioMixer* pThis = static_cast<CAudioMixer*>(pContext);
  if (!pThis || !pThis->m_pOwner) return 0;
  MIXER_TRACE("Callback - CAudioMixer - RecLineChangeCallBack\n");
  pThis->m_pOwner->OnMixerChanged();
  return 1;
}

int CAudioMixer::PlayMuteChangeCallBack(void* pContext, DWORD, DWORD, DWORD, DWORD, int nValue) {
  CAudioMixer* pThis = static_cast<CAudioMixer*>(pContext);
  if (!pThis || !pThis->m_pOwner) return 0;
  MIXER_TRACE("Callback - CAudioMixer - PlayMuteChangeCallBack : Mute = %d\n", nValue);
  pThis->m_pOwner->OnMixerChanged();
  return 1;
}
