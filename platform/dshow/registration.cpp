// Filter registrations by category in HKEY_CLASSES_ROOT, read back by intelligent connect and
// the device enumerator.
#include "platform/dshow/combase.h"
#include "platform/dshow/system_filters.h"
#include "platform/registry/registry.h"

namespace tx::dshow {
namespace {

std::u16string InstanceKey(REFCLSID category) {
  return u"CLSID\\" + tx::GuidToString(category) + u"\\Instance";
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

std::u16string ReadText(HKEY key, LPCWSTR name) {
  WCHAR buf[512] = {};
  DWORD bytes = sizeof buf - sizeof(WCHAR);
  DWORD type = 0;
  if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buf), &bytes) != ERROR_SUCCESS ||
      type != REG_SZ) {
    return {};
  }
  return buf;
}

}  // namespace

HRESULT RegisterFilterInCategory(REFCLSID category, REFCLSID clsid, const std::u16string& name, DWORD merit) {
  Key key;
  std::u16string path = InstanceKey(category) + u"\\" + tx::GuidToString(clsid);
  LONG rc =
      RegCreateKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
  if (rc != ERROR_SUCCESS) return HRESULT_FROM_WIN32(rc);
  std::u16string id = tx::GuidToString(clsid);
  auto text = [&](LPCWSTR value, const std::u16string& s) {
    return RegSetValueExW(key, value, 0, REG_SZ, reinterpret_cast<const BYTE*>(s.c_str()),
                          static_cast<DWORD>((s.size() + 1) * sizeof(WCHAR)));
  };
  if ((rc = text(u"FriendlyName", name)) != ERROR_SUCCESS) return HRESULT_FROM_WIN32(rc);
  if ((rc = text(u"CLSID", id)) != ERROR_SUCCESS) return HRESULT_FROM_WIN32(rc);
  rc = RegSetValueExW(key, u"Merit", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&merit), sizeof merit);
  return HRESULT_FROM_WIN32(rc);
}

HRESULT UnregisterFilterInCategory(REFCLSID category, REFCLSID clsid) {
  std::u16string path = InstanceKey(category) + u"\\" + tx::GuidToString(clsid);
  LONG rc = RegDeleteTreeW(HKEY_CLASSES_ROOT, path.c_str());
  return rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND ? S_OK : HRESULT_FROM_WIN32(rc);
}

std::vector<RegisteredFilter> FiltersInCategory(REFCLSID category) {
  std::vector<RegisteredFilter> found;
  Key instances;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, InstanceKey(category).c_str(), 0, KEY_READ, &instances) !=
      ERROR_SUCCESS) {
    return found;
  }
  for (DWORD i = 0;; ++i) {
    WCHAR name[128];
    DWORD cch = 128;
    if (RegEnumKeyExW(instances, i, name, &cch, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    Key entry;
    if (RegOpenKeyExW(instances, name, 0, KEY_READ, &entry) != ERROR_SUCCESS) continue;
    auto clsid = tx::GuidFromString(ReadText(entry, u"CLSID"));
    if (!clsid) continue;
    DWORD merit = 0;
    DWORD bytes = sizeof merit;
    DWORD type = 0;
    if (RegQueryValueExW(entry, u"Merit", nullptr, &type, reinterpret_cast<BYTE*>(&merit), &bytes) !=
        ERROR_SUCCESS) {
      merit = MERIT_DO_NOT_USE;
    }
    found.push_back({*clsid, ReadText(entry, u"FriendlyName"), merit});
  }
  return found;
}

namespace {

class CFilterMapper : public CUnknown, public IFilterMapper2 {
 public:
  CFilterMapper(LPUNKNOWN outer, HRESULT* phr) : CUnknown(u"Filter mapper", outer, phr) {}

  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IFilterMapper2) return GetInterface(static_cast<IFilterMapper2*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
  }

  HRESULT CreateCategory(REFCLSID category, DWORD merit, LPCWSTR description) override {
    Key key;
    std::u16string path = u"CLSID\\" + tx::GuidToString(category);
    LONG rc = RegCreateKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr);
    if (rc != ERROR_SUCCESS) return HRESULT_FROM_WIN32(rc);
    std::u16string name = description ? description : u"";
    RegSetValueExW(key, u"FriendlyName", 0, REG_SZ, reinterpret_cast<const BYTE*>(name.c_str()),
                   static_cast<DWORD>((name.size() + 1) * sizeof(WCHAR)));
    rc = RegSetValueExW(key, u"Merit", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&merit), sizeof merit);
    return HRESULT_FROM_WIN32(rc);
  }

  HRESULT UnregisterFilter(const CLSID* category, LPCOLESTR, REFCLSID filter) override {
    REFCLSID where = category ? *category : CLSID_LegacyAmFilterCategory;
    std::u16string path = InstanceKey(where) + u"\\" + tx::GuidToString(filter);
    Key probe;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &probe) != ERROR_SUCCESS) {
      return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    }
    return UnregisterFilterInCategory(where, filter);
  }

  HRESULT RegisterFilter(REFCLSID filter, LPCWSTR name, IMoniker** device, const CLSID* category, LPCOLESTR,
                         const REGFILTER2* data) override {
    if (!name || !data) return E_POINTER;
    if (data->dwVersion != 1 && data->dwVersion != 2) return E_INVALIDARG;
    if (device) *device = nullptr;
    return RegisterFilterInCategory(category ? *category : CLSID_LegacyAmFilterCategory, filter, name,
                                    data->dwMerit);
  }

  HRESULT EnumMatchingFilters(IEnumMoniker** monikers, DWORD, BOOL, DWORD, BOOL, DWORD, const GUID*,
                              const REGPINMEDIUM*, const CLSID*, BOOL, BOOL, DWORD, const GUID*,
                              const REGPINMEDIUM*, const CLSID*) override {
    if (monikers) *monikers = nullptr;
    return E_NOTIMPL;
  }
};

}  // namespace

CUnknown* CreateFilterMapper(LPUNKNOWN outer, HRESULT* phr) {
  return new (std::nothrow) CFilterMapper(outer, phr);
}

}  // namespace tx::dshow
