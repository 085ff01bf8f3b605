// The System Device Enumerator: a moniker per capture device of a category, with the device's
// property bag and its filter.
#include <cstring>
#include <functional>

#include "platform/com/moniker.h"
#include "platform/dshow/combase.h"
#include "platform/dshow/device_list.h"
#include "platform/dshow/v4l2_nodes.h"
#include "platform/user/device_change.h"

namespace tx::dshow {
namespace {

constexpr HRESULT kReducedToSelf = TxHr(0x000401E2);  // MK_S_REDUCED_TO_SELF

struct DeviceEntry {
  std::u16string name;
  std::u16string path;  // empty for a registered software source
  CLSID clsid = GUID_NULL;
  std::function<HRESULT(IBaseFilter**)> bind;
};

std::u16string GuidText(REFCLSID clsid) {
  char text[40];
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", clsid.Data1,
                clsid.Data2, clsid.Data3, clsid.Data4[0], clsid.Data4[1], clsid.Data4[2], clsid.Data4[3],
                clsid.Data4[4], clsid.Data4[5], clsid.Data4[6], clsid.Data4[7]);
  return std::u16string(text, text + std::strlen(text));
}

HRESULT ReadString(const std::u16string& value, VARIANT* out) {
  if (out->vt != VT_EMPTY && out->vt != VT_BSTR) return E_INVALIDARG;
  if (out->vt == VT_BSTR && out->bstrVal) SysFreeString(out->bstrVal);
  out->vt = VT_BSTR;
  out->bstrVal = SysAllocStringLen(value.data(), static_cast<UINT>(value.size()));
  return out->bstrVal ? S_OK : E_OUTOFMEMORY;
}

class CDevicePropertyBag : public IPropertyBag {
 public:
  explicit CDevicePropertyBag(DeviceEntry entry) : m_entry(std::move(entry)) {}
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IPropertyBag) {
      *ppv = static_cast<IPropertyBag*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++m_cRef; }
  ULONG Release() override {
    ULONG n = --m_cRef;
    if (n == 0) delete this;
    return n;
  }
  HRESULT Read(LPCOLESTR name, VARIANT* value, IErrorLog*) override {
    if (!name || !value) return E_POINTER;
    std::u16string key(name);
    auto is = [&](std::u16string_view want) {
      if (key.size() != want.size()) return false;
      for (size_t i = 0; i < key.size(); ++i)
        if (std::towlower(key[i]) != std::towlower(want[i])) return false;
      return true;
    };
    if (is(u"FriendlyName")) return ReadString(m_entry.name, value);
    if (is(u"DevicePath") && !m_entry.path.empty()) return ReadString(m_entry.path, value);
    if (is(u"CLSID") && m_entry.clsid != GUID_NULL) return ReadString(GuidText(m_entry.clsid), value);
    return E_FAIL;
  }
  HRESULT Write(LPCOLESTR, VARIANT*) override { return E_ACCESSDENIED; }

 private:
  virtual ~CDevicePropertyBag() = default;
  DeviceEntry m_entry;
  std::atomic<ULONG> m_cRef{1};
};

class CDeviceMoniker : public IMoniker {
 public:
  explicit CDeviceMoniker(DeviceEntry entry) : m_entry(std::move(entry)) {}
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IMoniker || riid == IID_IPersistStream || riid == IID_IPersist) {
      *ppv = static_cast<IMoniker*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++m_cRef; }
  ULONG Release() override {
    ULONG n = --m_cRef;
    if (n == 0) delete this;
    return n;
  }
  HRESULT GetClassID(CLSID* clsid) override {
    if (!clsid) return E_POINTER;
    *clsid = CLSID_SystemDeviceEnum;
    return S_OK;
  }
  HRESULT IsDirty() override { return S_FALSE; }
  HRESULT Load(IStream*) override { return E_NOTIMPL; }
  HRESULT Save(IStream*, BOOL) override { return E_NOTIMPL; }
  HRESULT GetSizeMax(ULARGE_INTEGER*) override { return E_NOTIMPL; }

  HRESULT BindToObject(IBindCtx*, IMoniker*, REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    IBaseFilter* filter = nullptr;
    HRESULT hr = m_entry.bind(&filter);
    if (FAILED(hr)) return hr;
    if (!filter) return E_FAIL;
    hr = filter->QueryInterface(riid, ppv);
    filter->Release();
    return hr;
  }
  HRESULT BindToStorage(IBindCtx*, IMoniker*, REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid != IID_IPropertyBag && riid != IID_IUnknown) return E_NOINTERFACE;
    *ppv = static_cast<IPropertyBag*>(new CDevicePropertyBag(m_entry));
    return S_OK;
  }
  HRESULT Reduce(IBindCtx*, DWORD, IMoniker**, IMoniker**) override { return kReducedToSelf; }
  HRESULT ComposeWith(IMoniker*, BOOL, IMoniker**) override { return E_NOTIMPL; }
  HRESULT Enum(BOOL, IEnumMoniker** monikers) override {
    if (monikers) *monikers = nullptr;
    return S_OK;
  }
  HRESULT IsEqual(IMoniker* other) override {
    auto* o = dynamic_cast<CDeviceMoniker*>(other);
    return o && o->DisplayName() == DisplayName() ? S_OK : S_FALSE;
  }
  HRESULT Hash(DWORD* hash) override {
    if (!hash) return E_POINTER;
    DWORD h = 0;
    for (char16_t c : DisplayName()) h = h * 31 + c;
    *hash = h;
    return S_OK;
  }
  HRESULT IsRunning(IBindCtx*, IMoniker*, IMoniker*) override { return S_FALSE; }
  HRESULT GetTimeOfLastChange(IBindCtx*, IMoniker*, FILETIME*) override { return E_NOTIMPL; }
  HRESULT Inverse(IMoniker**) override { return E_NOTIMPL; }
  HRESULT CommonPrefixWith(IMoniker*, IMoniker**) override { return E_NOTIMPL; }
  HRESULT RelativePathTo(IMoniker*, IMoniker**) override { return E_NOTIMPL; }
  HRESULT GetDisplayName(IBindCtx*, IMoniker*, LPOLESTR* name) override {
    if (!name) return E_POINTER;
    std::u16string text = DisplayName();
    auto* out = static_cast<LPOLESTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(OLECHAR)));
    if (!out) return E_OUTOFMEMORY;
    std::memcpy(out, text.c_str(), (text.size() + 1) * sizeof(OLECHAR));
    *name = out;
    return S_OK;
  }
  HRESULT ParseDisplayName(IBindCtx*, IMoniker*, LPOLESTR, ULONG*, IMoniker**) override { return E_NOTIMPL; }
  HRESULT IsSystemMoniker(DWORD* kind) override {
    if (kind) *kind = 0;
    return S_FALSE;
  }

 private:
  std::u16string DisplayName() const {
    return u"@device:" + (m_entry.path.empty() ? u"sw:" + GuidText(m_entry.clsid) : u"pnp:" + m_entry.path);
  }
  virtual ~CDeviceMoniker() = default;
  DeviceEntry m_entry;
  std::atomic<ULONG> m_cRef{1};
};

class CEnumDeviceMonikers : public IEnumMoniker {
 public:
  explicit CEnumDeviceMonikers(std::vector<DeviceEntry> entries, size_t position = 0)
      : m_entries(std::move(entries)), m_position(position) {}
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IEnumMoniker) {
      *ppv = static_cast<IEnumMoniker*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++m_cRef; }
  ULONG Release() override {
    ULONG n = --m_cRef;
    if (n == 0) delete this;
    return n;
  }
  HRESULT Next(ULONG count, IMoniker** monikers, ULONG* fetched) override {
    if (!monikers) return E_POINTER;
    if (count > 1 && !fetched) return E_INVALIDARG;
    ULONG n = 0;
    while (n < count && m_position < m_entries.size())
      monikers[n++] = new CDeviceMoniker(m_entries[m_position++]);
    if (fetched) *fetched = n;
    return n == count ? S_OK : S_FALSE;
  }
  HRESULT Skip(ULONG count) override {
    size_t left = m_entries.size() - m_position;
    m_position += std::min<size_t>(count, left);
    return count <= left ? S_OK : S_FALSE;
  }
  HRESULT Reset() override {
    m_position = 0;
    return S_OK;
  }
  HRESULT Clone(IEnumMoniker** clone) override {
    if (!clone) return E_POINTER;
    *clone = new CEnumDeviceMonikers(m_entries, m_position);
    return S_OK;
  }

 private:
  std::vector<DeviceEntry> m_entries;
  virtual ~CEnumDeviceMonikers() = default;
  size_t m_position;
  std::atomic<ULONG> m_cRef{1};
};

std::vector<DeviceEntry> VideoDevices() {
  std::vector<DeviceEntry> list;
  for (const V4l2Node& node : ListV4l2Cameras()) {
    DeviceEntry e;
    e.name = node.name;
    e.path = node.path;
    std::string devnode = node.node;
    std::u16string name = node.name;
    e.bind = [devnode, name](IBaseFilter** f) { return CreateV4l2Camera(devnode, name, f); };
    list.push_back(std::move(e));
  }
  for (const SyntheticDevice& device : SyntheticDevices(true)) {
    DeviceEntry e;
    e.name = device->camera.name;
    e.path = device->path;
    e.bind = [device](IBaseFilter** f) { return CreateSyntheticCamera(device, f); };
    list.push_back(std::move(e));
  }
  for (const RegisteredFilter& filter : FiltersInCategory(CLSID_VideoInputDeviceCategory)) {
    DeviceEntry e;
    e.name = filter.name;
    e.clsid = filter.clsid;
    CLSID clsid = filter.clsid;
    e.bind = [clsid](IBaseFilter** f) {
      return CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                              reinterpret_cast<void**>(f));
    };
    list.push_back(std::move(e));
  }
  return list;
}

std::vector<DeviceEntry> AudioDevices() {
  std::vector<DeviceEntry> list;
  for (const AlsaCaptureDevice& pcm : ListAlsaCaptureDevices()) {
    DeviceEntry e;
    e.name = pcm.name;
    e.path = pcm.path;
    std::string id = pcm.pcm;
    std::u16string name = pcm.name;
    e.bind = [id, name](IBaseFilter** f) { return CreateAlsaMicrophone(id, name, f); };
    list.push_back(std::move(e));
  }
  for (const SyntheticDevice& device : SyntheticDevices(false)) {
    DeviceEntry e;
    e.name = device->microphone.name;
    e.path = device->path;
    e.bind = [device](IBaseFilter** f) { return CreateSyntheticMicrophone(device, f); };
    list.push_back(std::move(e));
  }
  return list;
}

class CSystemDeviceEnum : public CUnknown, public ICreateDevEnum {
 public:
  CSystemDeviceEnum(LPUNKNOWN outer, HRESULT* phr) : CUnknown(u"System Device Enumerator", outer, phr) {}
  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_ICreateDevEnum) return GetInterface(static_cast<ICreateDevEnum*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
  }
  HRESULT CreateClassEnumerator(REFCLSID category, IEnumMoniker** monikers, DWORD) override {
    if (!monikers) return E_POINTER;
    *monikers = nullptr;
    std::vector<DeviceEntry> entries;
    if (category == CLSID_VideoInputDeviceCategory) {
      entries = VideoDevices();
    } else if (category == CLSID_AudioInputDeviceCategory) {
      entries = AudioDevices();
    } else {
      for (const RegisteredFilter& filter : FiltersInCategory(category)) {
        DeviceEntry e;
        e.name = filter.name;
        e.clsid = filter.clsid;
        CLSID clsid = filter.clsid;
        e.bind = [clsid](IBaseFilter** f) {
          return CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                  reinterpret_cast<void**>(f));
        };
        entries.push_back(std::move(e));
      }
    }
    if (entries.empty()) return S_FALSE;
    *monikers = new CEnumDeviceMonikers(std::move(entries));
    return S_OK;
  }
};

CUnknown* CreateSystemDeviceEnum(LPUNKNOWN outer, HRESULT* phr) {
  return new CSystemDeviceEnum(outer, phr);
}

const CFactoryTemplate kDeviceEnumTemplate = {u"System Device Enumerator", &CLSID_SystemDeviceEnum,
                                              CreateSystemDeviceEnum, nullptr, nullptr};

// The path the enumerator gives a device, for udev's arrivals and removals of real devices.
std::u16string CaptureDevicePathOf(tx::CaptureDeviceKind kind, const char* devnode, const char* syspath) {
  std::string node = devnode ? devnode : "", sys = syspath ? syspath : "";
  std::string base = node.substr(node.find_last_of('/') + 1);
  std::string instance = base, usbDevice = sys + "/device/..";
  unsigned card = 0, device = 0;
  if (kind == tx::CaptureDeviceKind::kAudio && std::sscanf(base.c_str(), "pcmC%uD%uc", &card, &device) == 2) {
    instance = "card" + std::to_string(card) + "-pcm" + std::to_string(device);
    usbDevice = "/sys/class/sound/card" + std::to_string(card) + "/device/..";
  }
  std::u16string wide(instance.begin(), instance.end());
  uint16_t vid = 0, pid = 0;
  if (SysfsUsbIds(usbDevice, &vid, &pid)) return UsbDevicePath(vid, pid, wide);
  const std::u16string bus = kind == tx::CaptureDeviceKind::kAudio ? u"alsa" : u"v4l";
  return u"\\\\?\\" + bus + u"#" + wide + u"#{65e8773d-8f56-11d0-a3b9-00a0c9223196}\\global";
}

}  // namespace

bool RegisterDeviceClasses() {
  static const bool done = [] {
    auto* factory = new CClassFactory(&kDeviceEnumTemplate);
    factory->AddRef();
    DWORD cookie = 0;
    CoRegisterClassObject(CLSID_SystemDeviceEnum, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie);
    factory->Release();
    tx::SetCaptureDevicePathOf(&CaptureDevicePathOf);
    return true;
  }();
  return done;
}

}  // namespace tx::dshow
