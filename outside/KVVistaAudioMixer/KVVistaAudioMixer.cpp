// The mixer library of newer systems: every playback device by name, volumes 0 to 100. Device
// number 1 is the default playback device, the others follow in the backend's order.
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>

#include "outside/KVAuMixer/mixer_backend.h"
#include "outside/KVVistaAudioMixer/KVVistaAudioAPI.h"
#include "platform/base/wstr.h"

#define KV_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

KVVistaDeviceRecord MakeRecord(int number, const std::u16string& id) {
  KVVistaDeviceRecord record;
  std::memset(&record, 0, sizeof(record));
  record.nDeviceNumber = number;
  lstrcpynW(record.szName, id.c_str(), static_cast<int>(std::size(record.szName)));
  return record;
}

class CKVVistaAudioAPIImpl final : public IKVVistaAudioAPI {
 public:
  explicit CKVVistaAudioAPIImpl(std::shared_ptr<kvmixer::Backend> backend) : m_backend(std::move(backend)) {
    m_backend->SetChangeHandler([this](const std::u16string& id) { OnChange(id); });
  }
  ~CKVVistaAudioAPIImpl() override { m_backend->SetChangeHandler(nullptr); }

  HRESULT Open(int nMode) override { return S_OK; }

  HRESULT SetVolume(LPCWSTR szDevice, int nVolume) override {
    if (!szDevice) return E_POINTER;
    if (nVolume < 0 || nVolume > 100) return E_INVALIDARG;
    return m_backend->SetVolume(szDevice, nVolume / 100.0) ? S_OK : E_FAIL;
  }
  HRESULT GetVolume(LPCWSTR szDevice, int* pnVolume) override {
    if (!szDevice || !pnVolume) return E_POINTER;
    double volume = 0;
    if (!m_backend->GetVolume(szDevice, volume)) return E_FAIL;
    *pnVolume = static_cast<int>(std::lround(volume * 100));
    return S_OK;
  }
  HRESULT SetMute(LPCWSTR szDevice, BOOL bMute) override {
    if (!szDevice) return E_POINTER;
    return m_backend->SetMute(szDevice, bMute != FALSE) ? S_OK : E_FAIL;
  }
  HRESULT GetMute(LPCWSTR szDevice, BOOL* pbMute) override {
    if (!szDevice || !pbMute) return E_POINTER;
    bool mute = false;
    if (!m_backend->GetMute(szDevice, mute)) return E_FAIL;
    *pbMute = mute ? TRUE : FALSE;
    return S_OK;
  }

  HRESULT RegisterControlCallback(void* pContext, LPCWSTR szDevice, KVVISTA_CONTROL_CALLBACK pfn) override {
    if (!szDevice) return E_POINTER;
    std::lock_guard<std::recursive_mutex> lock(m_callbackLock);
    m_controls[szDevice] = {pContext, pfn};
    return S_OK;
  }
  HRESULT UnregisterControlCallback(LPCWSTR szDevice) override {
    if (!szDevice) return E_POINTER;
    std::lock_guard<std::recursive_mutex> lock(m_callbackLock);
    return m_controls.erase(szDevice) ? S_OK : S_FALSE;
  }
  // The backend reports no arrival or removal of devices; the callback is kept for when it does.
  HRESULT RegisterDeviceCallback(void* pContext, KVVISTA_DEVICE_CALLBACK pfn) override {
    std::lock_guard<std::recursive_mutex> lock(m_callbackLock);
    m_deviceContext = pContext;
    m_deviceCallback = pfn;
    return S_OK;
  }
  HRESULT UnregisterCallbacks() override {
    std::lock_guard<std::recursive_mutex> lock(m_callbackLock);
    m_controls.clear();
    m_deviceContext = nullptr;
    m_deviceCallback = nullptr;
    return S_OK;
  }

 private:
  struct Control {
    void* context = nullptr;
    KVVISTA_CONTROL_CALLBACK callback = nullptr;
  };

  void OnChange(const std::u16string& id) {
    int number = 0;
    std::vector<kvmixer::DeviceInfo> devices = m_backend->Devices();
    for (size_t i = 0; i < devices.size(); ++i) {
      if (devices[i].id == id) number = static_cast<int>(i) + 1;
    }
    double volume = 0;
    bool mute = false;
    if (!number || !m_backend->GetVolume(id, volume)) return;
    m_backend->GetMute(id, mute);
    std::lock_guard<std::recursive_mutex> lock(m_callbackLock);
    auto it = m_controls.find(id);
    if (it == m_controls.end() || !it->second.callback) return;
    it->second.callback(it->second.context, MakeRecord(number, id),
                        static_cast<int>(std::lround(volume * 100)), 0, mute ? 1 : 0);
  }

  std::shared_ptr<kvmixer::Backend> m_backend;
  std::recursive_mutex m_callbackLock;
  std::map<std::u16string, Control> m_controls;
  void* m_deviceContext = nullptr;
  KVVISTA_DEVICE_CALLBACK m_deviceCallback = nullptr;
};

}  // namespace

KV_EXPORT HRESULT GetIKVVistaAudioAPI(IKVVistaAudioAPI** ppApi) {
  if (!ppApi) return E_POINTER;
  *ppApi = nullptr;
  std::shared_ptr<kvmixer::Backend> backend = kvmixer::AcquireBackend();
  if (!backend) return E_FAIL;
  *ppApi = new CKVVistaAudioAPIImpl(std::move(backend));
  return S_OK;
}

KV_EXPORT void ReleaseIKVVistaAudioAPI(IKVVistaAudioAPI** ppApi) {
  if (!ppApi || !*ppApi) return;
  delete static_cast<CKVVistaAudioAPIImpl*>(*ppApi);
  *ppApi = nullptr;
}

KV_EXPORT int GetNumOfDevice(int nFlow, int nState) {
  std::shared_ptr<kvmixer::Backend> backend = kvmixer::AcquireBackend();
  return backend ? static_cast<int>(backend->Devices().size()) : 0;
}

KV_EXPORT HRESULT EnumDevice(int nFlow, int nState, int nIndex, KVVistaDeviceRecord* pRecord) {
  if (!pRecord) return E_POINTER;
  std::shared_ptr<kvmixer::Backend> backend = kvmixer::AcquireBackend();
  if (!backend) return E_FAIL;
  std::vector<kvmixer::DeviceInfo> devices = backend->Devices();
  if (nIndex < 0 || static_cast<size_t>(nIndex) >= devices.size()) return E_INVALIDARG;
  *pRecord = MakeRecord(nIndex + 1, devices[static_cast<size_t>(nIndex)].id);
  return S_OK;
}

// Test seam of the fake backend: a change made by another program.
KV_EXPORT int TxFakeMixerChange(const WCHAR* szDevice, int nVolumePercent, int nMute) {
  return szDevice && kvmixer::FakeExternalChange(szDevice, nVolumePercent, nMute) ? 1 : 0;
}
