// Class keys of in-process servers in HKEY_CLASSES_ROOT.
#include "platform/com/server.h"

#include "platform/base/wstr.h"
#include "platform/kernel/module.h"
#include "platform/registry/registry.h"

namespace tx::com {
namespace {

std::u16string ClassKey(REFCLSID clsid) {
  return u"CLSID\\" + tx::GuidToString(clsid);
}

LONG SetText(HKEY key, LPCWSTR name, const std::u16string& value) {
  return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                        static_cast<DWORD>((value.size() + 1) * sizeof(WCHAR)));
}

class Key {
 public:
  ~Key() {
    if (m_key) RegCloseKey(m_key);
  }
  HKEY* operator&() { return &m_key; }
  operator HKEY() const { return m_key; }

 private:
  HKEY m_key = nullptr;
};

}  // namespace

HRESULT RegisterInprocServer(REFCLSID clsid, const std::u16string& name, const std::u16string& modulePath,
                             const std::u16string& threadingModel) {
  Key cls;
  LONG rc = RegCreateKeyExW(HKEY_CLASSES_ROOT, ClassKey(clsid).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &cls, nullptr);
  if (rc != ERROR_SUCCESS) return HRESULT_FROM_WIN32(rc);
  if ((rc = SetText(cls, nullptr, name)) != ERROR_SUCCESS) return HRESULT_FROM_WIN32(rc);
  Key server;
  rc = RegCreateKeyExW(cls, u"InprocServer32", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &server, nullptr);
  if (rc != ERROR_SUCCESS) return HRESULT_FROM_WIN32(rc);
  if ((rc = SetText(server, nullptr, modulePath)) != ERROR_SUCCESS) return HRESULT_FROM_WIN32(rc);
  if ((rc = SetText(server, u"ThreadingModel", threadingModel)) != ERROR_SUCCESS)
    return HRESULT_FROM_WIN32(rc);
  return S_OK;
}

HRESULT UnregisterInprocServer(REFCLSID clsid) {
  LONG rc = RegDeleteTreeW(HKEY_CLASSES_ROOT, ClassKey(clsid).c_str());
  if (rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND) return S_OK;
  return HRESULT_FROM_WIN32(rc);
}

std::u16string RegisteredServerPath(REFCLSID clsid) {
  Key server;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, (ClassKey(clsid) + u"\\InprocServer32").c_str(), 0, KEY_READ,
                    &server) != ERROR_SUCCESS) {
    return {};
  }
  DWORD type = 0;
  DWORD bytes = 0;
  if (RegQueryValueExW(server, nullptr, nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS || bytes == 0)
    return {};
  std::u16string path(bytes / sizeof(WCHAR) + 1, u'\0');
  if (RegQueryValueExW(server, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(path.data()), &bytes) !=
      ERROR_SUCCESS) {
    return {};
  }
  path.resize(std::char_traits<char16_t>::length(path.c_str()));
  return path;
}

std::u16string ModulePathOf(const void* address) {
  HMODULE module = tx::ModuleFromAddress(address);
  if (!module) return {};
  WCHAR buf[4096];
  DWORD n = GetModuleFileNameW(module, buf, static_cast<DWORD>(std::size(buf)));
  return std::u16string(buf, n);
}

}  // namespace tx::com
