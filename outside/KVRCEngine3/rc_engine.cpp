// The remote-control engine's class object and its one class: RegisterWindow starts the input
// reader, whose thread posts each key to the registered window; the last Release stops it.
#include <atomic>
#include <new>

#include "Interfaces/IKVRCEngine3.h"
#include "outside/KVRCEngine3/input_reader.h"
#include "platform/user/messages.h"

namespace {

std::atomic<long> g_objects{0};
std::atomic<long> g_locks{0};

// IUnknown for an object with one interface besides it; each object counts for DllCanUnloadNow.
template <class Interface>
class Counted : public Interface {
 public:
  explicit Counted(REFIID iid) : m_iid(iid) { ++g_objects; }
  virtual ~Counted() { --g_objects; }

  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == m_iid) {
      *ppv = static_cast<Interface*>(this);
      this->AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return static_cast<ULONG>(++m_refs); }
  ULONG Release() override {
    const long left = --m_refs;
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
  }

 private:
  const IID m_iid;
  std::atomic<long> m_refs{1};
};

class RCEngine final : public Counted<IRCEngine3> {
 public:
  RCEngine() : Counted(IID_RCEngine3) {}
  ~RCEngine() override { m_reader.Stop(); }

  // A second registration moves the keys to the new window; the reader runs once.
  HRESULT RegisterWindow(HWND hTarget, HWND hOwner) override {
    if (!hTarget) return E_INVALIDARG;
    m_target.store(hTarget);
    if (!m_reader.Start([this](uint32_t code) {
          PostMessageW(m_target.load(), WM_MIRROR_REMOTE_KEY, static_cast<WPARAM>(code), 0);
        })) {
      return E_FAIL;
    }
    return S_OK;
  }

 private:
  std::atomic<HWND> m_target{nullptr};
  rc::InputReader m_reader;
};

class RCEngineFactory final : public Counted<IClassFactory> {
 public:
  RCEngineFactory() : Counted(IID_IClassFactory) {}

  HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    auto* engine = new (std::nothrow) RCEngine();
    if (!engine) return E_OUTOFMEMORY;
    HRESULT hr = engine->QueryInterface(riid, ppv);
    engine->Release();
    return hr;
  }
  HRESULT LockServer(BOOL lock) override {
    if (lock) {
      ++g_locks;
    } else {
      --g_locks;
    }
    return S_OK;
  }
};

}  // namespace

STDAPI DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (clsid != CLSID_RCEngine3) return CLASS_E_CLASSNOTAVAILABLE;
  auto* factory = new (std::nothrow) RCEngineFactory();
  if (!factory) return E_OUTOFMEMORY;
  HRESULT hr = factory->QueryInterface(riid, ppv);
  factory->Release();
  return hr;
}

STDAPI DllCanUnloadNow() {
  return g_objects.load() == 0 && g_locks.load() == 0 ? S_OK : S_FALSE;
}
