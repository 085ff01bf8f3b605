// Object creation, the process's class table, task memory and string helpers.
#include "platform/com/com.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "platform/base/wstr.h"
#include "platform/com/com_ptr.h"
#include "platform/com/server.h"
#include "platform/kernel/module.h"

namespace {

thread_local int t_initCount = 0;

struct ClassEntry {
  CLSID clsid;
  IUnknown* factory;
};

struct ClassTable {
  std::mutex lock;
  std::map<DWORD, ClassEntry> byCookie;
  DWORD nextCookie = 1;
  // Modules loaded for a class stay loaded: an object they made may outlive every reference the
  // creator kept, and their DllCanUnloadNow is never asked.
  std::map<std::u16string, FARPROC> servers;
};

ClassTable& Classes() {
  static ClassTable* table = new ClassTable;
  return *table;
}

using DllGetClassObjectFn = HRESULT (*)(REFCLSID, REFIID, void**);

HRESULT FromRegisteredServer(REFCLSID clsid, REFIID riid, void** ppv) {
  std::u16string path = tx::com::RegisteredServerPath(clsid);
  if (path.empty()) return REGDB_E_CLASSNOTREG;
  ClassTable& table = Classes();
  FARPROC entry = nullptr;
  {
    std::lock_guard<std::mutex> hold(table.lock);
    auto it = table.servers.find(path);
    if (it != table.servers.end()) entry = it->second;
  }
  if (!entry) {
    // Loaded without the lock: what the module brings in may register classes as it starts.
    HMODULE module = LoadLibraryW(path.c_str());
    if (!module) return CO_E_DLLNOTFOUND;
    entry = GetProcAddress(module, "DllGetClassObject");
    if (!entry) {
      FreeLibrary(module);
      return CO_E_ERRORINDLL;
    }
    std::lock_guard<std::mutex> hold(table.lock);
    table.servers.emplace(path, entry);
  }
  return reinterpret_cast<DllGetClassObjectFn>(entry)(clsid, riid, ppv);
}

}  // namespace

HRESULT CoInitialize(LPVOID reserved) {
  return CoInitializeEx(reserved, COINIT_APARTMENTTHREADED);
}

HRESULT CoInitializeEx(LPVOID, DWORD) {
  return t_initCount++ == 0 ? S_OK : S_FALSE;
}

void CoUninitialize() {
  if (t_initCount > 0) --t_initCount;
}

HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, LPVOID, REFIID riid, LPVOID* ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (!(context & CLSCTX_INPROC)) return REGDB_E_CLASSNOTREG;
  {
    ClassTable& table = Classes();
    std::lock_guard<std::mutex> hold(table.lock);
    // The newest registration wins, so a test's fake hides a system class.
    for (auto it = table.byCookie.rbegin(); it != table.byCookie.rend(); ++it) {
      if (it->second.clsid == clsid) return it->second.factory->QueryInterface(riid, ppv);
    }
  }
  return FromRegisteredServer(clsid, riid, ppv);
}

HRESULT CoCreateInstance(REFCLSID clsid, LPUNKNOWN outer, DWORD context, REFIID riid, LPVOID* ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (outer && riid != IID_IUnknown) return CLASS_E_NOAGGREGATION;
  CComPtr<IClassFactory> factory;
  HRESULT hr =
      CoGetClassObject(clsid, context, nullptr, IID_IClassFactory, reinterpret_cast<void**>(&factory));
  if (FAILED(hr)) return hr;
  return factory->CreateInstance(outer, riid, ppv);
}

HRESULT CoRegisterClassObject(REFCLSID clsid, LPUNKNOWN factory, DWORD, DWORD, LPDWORD cookie) {
  if (!factory || !cookie) return E_INVALIDARG;
  ClassTable& table = Classes();
  std::lock_guard<std::mutex> hold(table.lock);
  factory->AddRef();
  *cookie = table.nextCookie++;
  table.byCookie[*cookie] = {clsid, factory};
  return S_OK;
}

HRESULT CoRevokeClassObject(DWORD cookie) {
  IUnknown* factory = nullptr;
  {
    ClassTable& table = Classes();
    std::lock_guard<std::mutex> hold(table.lock);
    auto it = table.byCookie.find(cookie);
    if (it == table.byCookie.end()) return E_INVALIDARG;
    factory = it->second.factory;
    table.byCookie.erase(it);
  }
  factory->Release();
  return S_OK;
}

void CoFreeUnusedLibraries() {}

LPVOID CoTaskMemAlloc(SIZE_T size) {
  return std::malloc(size ? size : 1);
}

LPVOID CoTaskMemRealloc(LPVOID p, SIZE_T size) {
  return std::realloc(p, size ? size : 1);
}

void CoTaskMemFree(LPVOID p) {
  std::free(p);
}

HRESULT CLSIDFromString(LPCOLESTR text, CLSID* clsid) {
  if (!text || !clsid) return E_INVALIDARG;
  std::u16string_view view(text);
  if (view.empty() || view.front() != u'{') return CO_E_CLASSSTRING;
  auto guid = tx::GuidFromString(view);
  if (!guid) return CO_E_CLASSSTRING;
  *clsid = *guid;
  return S_OK;
}

HRESULT StringFromCLSID(REFCLSID clsid, LPOLESTR* text) {
  if (!text) return E_INVALIDARG;
  std::u16string s = tx::GuidToString(clsid);
  auto* out = static_cast<LPOLESTR>(CoTaskMemAlloc((s.size() + 1) * sizeof(OLECHAR)));
  if (!out) return E_OUTOFMEMORY;
  std::memcpy(out, s.c_str(), (s.size() + 1) * sizeof(OLECHAR));
  *text = out;
  return S_OK;
}

HRESULT StringFromIID(REFIID iid, LPOLESTR* text) {
  return StringFromCLSID(iid, text);
}

BSTR SysAllocStringLen(const OLECHAR* text, UINT length) {
  auto* block =
      static_cast<BYTE*>(std::malloc(sizeof(DWORD) + (static_cast<size_t>(length) + 1) * sizeof(OLECHAR)));
  if (!block) return nullptr;
  DWORD bytes = length * sizeof(OLECHAR);
  std::memcpy(block, &bytes, sizeof bytes);
  auto* s = reinterpret_cast<BSTR>(block + sizeof(DWORD));
  if (text) {
    std::memcpy(s, text, length * sizeof(OLECHAR));
  } else {
    std::memset(s, 0, length * sizeof(OLECHAR));
  }
  s[length] = 0;
  return s;
}

BSTR SysAllocString(const OLECHAR* text) {
  if (!text) return nullptr;
  return SysAllocStringLen(text, static_cast<UINT>(std::char_traits<char16_t>::length(text)));
}

void SysFreeString(BSTR text) {
  if (text) std::free(reinterpret_cast<BYTE*>(text) - sizeof(DWORD));
}

UINT SysStringByteLen(BSTR text) {
  if (!text) return 0;
  DWORD bytes;
  std::memcpy(&bytes, reinterpret_cast<BYTE*>(text) - sizeof(DWORD), sizeof bytes);
  return bytes;
}

UINT SysStringLen(BSTR text) {
  return SysStringByteLen(text) / sizeof(OLECHAR);
}

void VariantInit(VARIANT* v) {
  std::memset(v, 0, sizeof *v);
  v->vt = VT_EMPTY;
}

HRESULT VariantClear(VARIANT* v) {
  if (!v) return E_INVALIDARG;
  switch (v->vt) {
    case VT_BSTR:
      SysFreeString(v->bstrVal);
      break;
    case VT_UNKNOWN:
    case VT_DISPATCH:
      if (v->punkVal) v->punkVal->Release();
      break;
    default:
      break;
  }
  VariantInit(v);
  return S_OK;
}

HRESULT VariantCopy(VARIANT* dst, const VARIANT* src) {
  if (!dst || !src) return E_INVALIDARG;
  if (dst == src) return S_OK;
  VariantClear(dst);
  *dst = *src;
  switch (src->vt) {
    case VT_BSTR:
      dst->bstrVal = src->bstrVal ? SysAllocStringLen(src->bstrVal, SysStringLen(src->bstrVal)) : nullptr;
      if (src->bstrVal && !dst->bstrVal) {
        VariantInit(dst);
        return E_OUTOFMEMORY;
      }
      break;
    case VT_UNKNOWN:
    case VT_DISPATCH:
      if (dst->punkVal) dst->punkVal->AddRef();
      break;
    default:
      break;
  }
  return S_OK;
}
