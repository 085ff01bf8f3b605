// Item monikers and the process's running object table.
#include "platform/com/moniker.h"

#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "platform/com/com_ptr.h"

namespace {

LPOLESTR TaskString(const std::u16string& s) {
  auto* out = static_cast<LPOLESTR>(CoTaskMemAlloc((s.size() + 1) * sizeof(OLECHAR)));
  if (out) std::memcpy(out, s.c_str(), (s.size() + 1) * sizeof(OLECHAR));
  return out;
}

std::u16string DisplayName(IMoniker* moniker) {
  LPOLESTR name = nullptr;
  if (!moniker || FAILED(moniker->GetDisplayName(nullptr, nullptr, &name)) || !name) return {};
  std::u16string s = name;
  CoTaskMemFree(name);
  return s;
}

class ItemMoniker : public IMoniker {
 public:
  explicit ItemMoniker(std::u16string name) : m_name(std::move(name)) {}

  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IPersist || riid == IID_IPersistStream || riid == IID_IMoniker) {
      *ppv = static_cast<IMoniker*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return static_cast<ULONG>(++m_refs); }
  ULONG Release() override {
    LONG left = --m_refs;
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
  }

  HRESULT GetClassID(CLSID* clsid) override {
    if (!clsid) return E_POINTER;
    *clsid = GUID_NULL;
    return E_NOTIMPL;
  }
  HRESULT IsDirty() override { return S_FALSE; }
  HRESULT Load(IStream*) override { return E_NOTIMPL; }
  HRESULT Save(IStream*, BOOL) override { return E_NOTIMPL; }
  HRESULT GetSizeMax(ULARGE_INTEGER*) override { return E_NOTIMPL; }

  HRESULT BindToObject(IBindCtx*, IMoniker*, REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    CComPtr<IRunningObjectTable> rot;
    GetRunningObjectTable(0, &rot);
    CComPtr<IUnknown> object;
    if (FAILED(rot->GetObject(this, &object))) return MK_E_UNAVAILABLE;
    return object->QueryInterface(riid, ppv);
  }
  HRESULT BindToStorage(IBindCtx*, IMoniker*, REFIID, void** ppv) override {
    if (ppv) *ppv = nullptr;
    return E_NOTIMPL;
  }
  HRESULT Reduce(IBindCtx*, DWORD, IMoniker**, IMoniker** reduced) override {
    if (!reduced) return E_POINTER;
    *reduced = this;
    AddRef();
    return MK_S_REDUCED_TO_SELF;
  }
  HRESULT ComposeWith(IMoniker*, BOOL, IMoniker** composite) override {
    if (composite) *composite = nullptr;
    return E_NOTIMPL;
  }
  HRESULT Enum(BOOL, IEnumMoniker** monikers) override {
    if (!monikers) return E_POINTER;
    *monikers = nullptr;
    return S_OK;
  }
  HRESULT IsEqual(IMoniker* other) override { return other && DisplayName(other) == m_name ? S_OK : S_FALSE; }
  HRESULT Hash(DWORD* hash) override {
    if (!hash) return E_POINTER;
    DWORD h = 0;
    for (char16_t c : m_name) h = h * 31 + c;
    *hash = h;
    return S_OK;
  }
  HRESULT IsRunning(IBindCtx*, IMoniker*, IMoniker*) override {
    CComPtr<IRunningObjectTable> rot;
    GetRunningObjectTable(0, &rot);
    return rot->IsRunning(this);
  }
  HRESULT GetTimeOfLastChange(IBindCtx*, IMoniker*, FILETIME*) override { return E_NOTIMPL; }
  HRESULT Inverse(IMoniker** inverse) override {
    if (inverse) *inverse = nullptr;
    return E_NOTIMPL;
  }
  HRESULT CommonPrefixWith(IMoniker*, IMoniker** prefix) override {
    if (prefix) *prefix = nullptr;
    return E_NOTIMPL;
  }
  HRESULT RelativePathTo(IMoniker*, IMoniker** path) override {
    if (path) *path = nullptr;
    return E_NOTIMPL;
  }
  HRESULT GetDisplayName(IBindCtx*, IMoniker*, LPOLESTR* name) override {
    if (!name) return E_POINTER;
    *name = TaskString(m_name);
    return *name ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT ParseDisplayName(IBindCtx*, IMoniker*, LPOLESTR, ULONG*, IMoniker** out) override {
    if (out) *out = nullptr;
    return E_NOTIMPL;
  }
  HRESULT IsSystemMoniker(DWORD* kind) override {
    if (!kind) return E_POINTER;
    *kind = 4;  // an item moniker
    return S_OK;
  }

 private:
  virtual ~ItemMoniker() = default;
  static constexpr HRESULT MK_S_REDUCED_TO_SELF = TxHr(0x000401E2);
  std::u16string m_name;
  std::atomic<LONG> m_refs{1};
};

class RunningObjectTable : public IRunningObjectTable {
 public:
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IRunningObjectTable) {
      *ppv = this;
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  // One table for the life of the process.
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }

  HRESULT Register(DWORD flags, IUnknown* object, IMoniker* name, DWORD* cookie) override {
    if (!object || !name || !cookie) return E_INVALIDARG;
    std::u16string display = DisplayName(name);
    std::lock_guard<std::mutex> hold(m_lock);
    bool taken = false;
    for (auto& [c, e] : m_entries) taken |= e.name == display;
    *cookie = m_next++;
    bool strong = (flags & ROTFLAGS_REGISTRATIONKEEPSALIVE) != 0;
    if (strong) object->AddRef();
    m_entries[*cookie] = {display, object, strong};
    return taken ? MK_S_MONIKERALREADYREGISTERED : S_OK;
  }
  HRESULT Revoke(DWORD cookie) override {
    Entry entry;
    {
      std::lock_guard<std::mutex> hold(m_lock);
      auto it = m_entries.find(cookie);
      if (it == m_entries.end()) return E_INVALIDARG;
      entry = it->second;
      m_entries.erase(it);
    }
    if (entry.strong) entry.object->Release();
    return S_OK;
  }
  HRESULT IsRunning(IMoniker* name) override {
    std::u16string display = DisplayName(name);
    std::lock_guard<std::mutex> hold(m_lock);
    for (auto& [c, e] : m_entries) {
      if (e.name == display) return S_OK;
    }
    return S_FALSE;
  }
  HRESULT GetObject(IMoniker* name, IUnknown** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    std::u16string display = DisplayName(name);
    std::lock_guard<std::mutex> hold(m_lock);
    for (auto& [c, e] : m_entries) {
      if (e.name == display) {
        *object = e.object;
        e.object->AddRef();
        return S_OK;
      }
    }
    return MK_E_UNAVAILABLE;
  }
  HRESULT NoteChangeTime(DWORD, FILETIME*) override { return S_OK; }
  HRESULT GetTimeOfLastChange(IMoniker*, FILETIME*) override { return E_NOTIMPL; }
  HRESULT EnumRunning(IEnumMoniker** monikers) override {
    if (monikers) *monikers = nullptr;
    return E_NOTIMPL;
  }

 private:
  struct Entry {
    std::u16string name;
    IUnknown* object = nullptr;
    bool strong = false;
  };
  std::mutex m_lock;
  std::map<DWORD, Entry> m_entries;
  DWORD m_next = 1;
};

}  // namespace

HRESULT GetRunningObjectTable(DWORD, IRunningObjectTable** table) {
  if (!table) return E_POINTER;
  static RunningObjectTable* rot = new RunningObjectTable;
  *table = rot;
  return S_OK;
}

HRESULT CreateItemMoniker(LPCOLESTR delimiter, LPCOLESTR item, IMoniker** moniker) {
  if (!moniker) return E_POINTER;
  std::u16string name = delimiter ? delimiter : u"";
  if (item) name += item;
  *moniker = new (std::nothrow) ItemMoniker(std::move(name));
  return *moniker ? S_OK : E_OUTOFMEMORY;
}
