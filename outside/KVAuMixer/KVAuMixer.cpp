// The older mixer library: the default playback device at volumes 0 to 10.
#include <cmath>
#include <mutex>

#include "outside/KVAuMixer/KVAuMixerAPI.h"
#include "outside/KVAuMixer/mixer_backend.h"
#include "platform/base/wstr.h"

#define KV_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

class CKVAuMixerAPIImpl final : public CKVAuMixerAPI {
 public:
  explicit CKVAuMixerAPIImpl(std::shared_ptr<kvmixer::Backend> backend)
      : m_backend(std::move(backend)), m_device(m_backend->Devices().front().id) {
    ReadState(m_lastVolume, m_lastMute);
    m_backend->SetChangeHandler([this](const std::u16string& id) { OnChange(id); });
  }
  ~CKVAuMixerAPIImpl() override { m_backend->SetChangeHandler(nullptr); }

  HRESULT RegisterPlayVolCallback(void* pContext, KVAUMIXER_CALLBACK pfn) override {
    return Register(m_playVol, pContext, pfn);
  }
  HRESULT UnregisterPlayVolCallback(void* pContext) override { return Register(m_playVol, nullptr, nullptr); }
  HRESULT RegisterPlayMuteCallback(void* pContext, KVAUMIXER_CALLBACK pfn) override {
    return Register(m_playMute, pContext, pfn);
  }
  HRESULT UnregisterPlayMuteCallback(void* pContext) override {
    return Register(m_playMute, nullptr, nullptr);
  }
  // Recording lines are not driven: their callbacks are kept and never called.
  HRESULT RegisterRecVolCallback(void* pContext, KVAUMIXER_CALLBACK pfn) override {
    return Register(m_recVol, pContext, pfn);
  }
  HRESULT UnregisterRecVolCallback(void* pContext) override { return Register(m_recVol, nullptr, nullptr); }
  HRESULT RegisterRecLineCallback(void* pContext, KVAUMIXER_CALLBACK pfn) override {
    return Register(m_recLine, pContext, pfn);
  }
  HRESULT UnregisterRecLineCallback(void* pContext) override { return Register(m_recLine, nullptr, nullptr); }

  HRESULT Open(int nMixerId) override { return S_OK; }

  HRESULT SetVolume(int nVolume, int nLine) override {
    if (nVolume < 0 || nVolume > 10) return E_INVALIDARG;
    if (nLine != KVAUMIXER_LINE_MASTER) return S_OK;
    return m_backend->SetVolume(m_device, nVolume / 10.0) ? S_OK : E_FAIL;
  }
  HRESULT GetVolume(int* pnVolume, int nLine) override {
    if (!pnVolume) return E_POINTER;
    double volume = 0;
    if (!m_backend->GetVolume(m_device, volume)) return E_FAIL;
    *pnVolume = static_cast<int>(std::lround(volume * 10));
    return S_OK;
  }
  HRESULT SetLineVolume(int nVolume, int nLine) override {
    return nVolume < 0 || nVolume > 10 ? E_INVALIDARG : S_OK;
  }
  HRESULT SetMute(BOOL bMute, int nLine) override {
    if (nLine != KVAUMIXER_LINE_MASTER) return S_OK;
    return m_backend->SetMute(m_device, bMute != FALSE) ? S_OK : E_FAIL;
  }
  HRESULT GetMute(BOOL* pbMute, int nLine) override {
    if (!pbMute) return E_POINTER;
    bool mute = false;
    if (!m_backend->GetMute(m_device, mute)) return E_FAIL;
    *pbMute = mute ? TRUE : FALSE;
    return S_OK;
  }
  HRESULT SetLineMute(BOOL bMute, int nLine, int nChannel) override { return S_OK; }

 private:
  struct Registration {
    void* context = nullptr;
    KVAUMIXER_CALLBACK callback = nullptr;
  };

  HRESULT Register(Registration& slot, void* pContext, KVAUMIXER_CALLBACK pfn) {
    std::lock_guard<std::recursive_mutex> lock(m_callbackLock);
    slot = {pContext, pfn};
    return S_OK;
  }

  void ReadState(int& volume, bool& mute) {
    double v = 0;
    volume = m_backend->GetVolume(m_device, v) ? static_cast<int>(std::lround(v * 10)) : -1;
    if (!m_backend->GetMute(m_device, mute)) mute = false;
  }

  // On the backend's thread; callbacks are called under the lock so that unregistering waits for
  // a running one.
  void OnChange(const std::u16string& id) {
    if (id != m_device) return;
    int volume = 0;
    bool mute = false;
    ReadState(volume, mute);
    std::lock_guard<std::recursive_mutex> lock(m_callbackLock);
    if (volume != m_lastVolume && m_playVol.callback)
      m_playVol.callback(m_playVol.context, 0, 0, 0, 0, volume);
    if (mute != m_lastMute && m_playMute.callback)
      m_playMute.callback(m_playMute.context, 0, 0, 0, 0, mute ? 1 : 0);
    m_lastVolume = volume;
    m_lastMute = mute;
  }

  std::shared_ptr<kvmixer::Backend> m_backend;
  std::u16string m_device;
  std::recursive_mutex m_callbackLock;
  Registration m_playVol, m_playMute, m_recVol, m_recLine;
  int m_lastVolume = -1;
  bool m_lastMute = false;
};

}  // namespace

KV_EXPORT HRESULT GetKVAuMixerAPI(CKVAuMixerAPI** ppApi, int nMixerId) {
  if (!ppApi) return E_POINTER;
  *ppApi = nullptr;
  std::shared_ptr<kvmixer::Backend> backend = kvmixer::AcquireBackend();
  if (!backend) return E_FAIL;
  *ppApi = new CKVAuMixerAPIImpl(std::move(backend));
  return S_OK;
}

KV_EXPORT int GetMixerCount() {
  std::shared_ptr<kvmixer::Backend> backend = kvmixer::AcquireBackend();
  return backend ? 1 : 0;
}

KV_EXPORT HRESULT EnumMixer(int nIndex, WCHAR* szName) {
  std::shared_ptr<kvmixer::Backend> backend = kvmixer::AcquireBackend();
  if (!backend || nIndex != 0) return E_INVALIDARG;
  if (szName) lstrcpynW(szName, backend->Devices().front().name.c_str(), MAX_PATH);
  return S_OK;
}

// Test seam of the fake backend: a change made by another program.
KV_EXPORT int TxFakeMixerChange(const WCHAR* szDevice, int nVolumePercent, int nMute) {
  return szDevice && kvmixer::FakeExternalChange(szDevice, nVolumePercent, nMute) ? 1 : 0;
}
