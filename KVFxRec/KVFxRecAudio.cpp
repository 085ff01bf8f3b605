// Audio capture devices: the list of the audio input category under unique names, and the filter
// of the current device.
#include <string>

#include "KVFxRec/KVFxRec.h"
#include "platform/base/wstr.h"
#include "platform/com/com_ptr.h"
#include "platform/com/moniker.h"
#include "platform/registry/registry.h"

namespace {

// Capture, audio and render interface classes, walked in this order.
const WCHAR* const kDeviceClassKeys[] = {
    u"SYSTEM\\CurrentControlSet\\Control\\DeviceClasses\\{65e8773d-8f56-11d0-a3b9-00a0c9223196}",
    u"SYSTEM\\CurrentControlSet\\Control\\DeviceClasses\\{6994AD04-93EF-11D0-A3CC-00A0C9223196}",
    u"SYSTEM\\CurrentControlSet\\Control\\DeviceClasses\\{6994AD05-93EF-11D0-A3CC-00A0C9223196}",
};
// Registry key names have at most 255 characters.
constexpr DWORD kMaxKeyName = 512;
// Limit in characters for a FriendlyName value read from the registry. A longer value makes the
// query fail, so that device does not match.
constexpr DWORD kMaxFriendlyName = 260;

// A string of the moniker's property bag; E_FAIL when it is missing or not a string.
HRESULT ReadBagString(IPropertyBag* pBag, LPCWSTR szName, CString* pstrValue) {
  VARIANT value;
  // VariantInit marks the value as empty, so the VariantClear at the end is valid even when Read
  // fails and writes nothing.
  VariantInit(&value);
  HRESULT hr = pBag->Read(szName, &value, nullptr);
  if (SUCCEEDED(hr)) {
    // A null BSTR counts as missing, so the caller's string changes only on success.
    if (value.vt == VT_BSTR && value.bstrVal)
      *pstrValue = value.bstrVal;
    else
      hr = E_FAIL;
  }
  // The string was copied into the CString above, so the BSTR can be freed here.
  VariantClear(&value);
  return hr;
}

// Binds the moniker's property bag for a single read. FAILED covers both a bag that cannot be
// bound and a property that is missing or not a string.
HRESULT ReadMonikerString(IMoniker* pMoniker, LPCWSTR szName, CString* pstrValue) {
  CComPtr<IPropertyBag> pBag;
  HRESULT hr = pMoniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, reinterpret_cast<void**>(&pBag));
  if (FAILED(hr)) return hr;
  return ReadBagString(pBag, szName, pstrValue);
}

// The name of subkey nIndex; FALSE past the last one.
BOOL EnumSubKey(HKEY hKey, DWORD nIndex, WCHAR (&szName)[kMaxKeyName]) {
  // RegEnumKeyExW overwrites the count with the length of the name it found, so it must be reset
  // to the full buffer size for each call.
  DWORD cchName = kMaxKeyName;
  // Errors other than the end of the list give FALSE too, so they also end the callers' loops.
  return RegEnumKeyExW(hKey, nIndex, szName, &cchName, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

// A reference subkey names the friendly name when its interface is linked and the device's
// friendly name and the searched one contain one another.
BOOL IsLinkedDevice(HKEY hReference, const std::u16string& strSearched) {
  HKEY hControl = nullptr;
  if (RegOpenKeyExW(hReference, u"Control", 0, KEY_READ, &hControl) != ERROR_SUCCESS) return FALSE;
  DWORD dwType = 0, dwLinked = 0, cbLinked = sizeof(dwLinked);
  const LSTATUS status =
      RegQueryValueExW(hControl, u"Linked", nullptr, &dwType, reinterpret_cast<LPBYTE>(&dwLinked), &cbLinked);
  RegCloseKey(hControl);
  // A value of another type or a number other than 1 counts as not linked, which rules out
  // interfaces that are registered but not active.
  if (status != ERROR_SUCCESS || dwType != REG_DWORD || dwLinked != 1) return FALSE;

  HKEY hParams = nullptr;
  if (RegOpenKeyExW(hReference, u"Device Parameters", 0, KEY_READ, &hParams) != ERROR_SUCCESS) return FALSE;
  // The buffer has one zeroed character more than the query may fill, so the text stays terminated
  // even when the stored value has no terminator.
  WCHAR szName[kMaxFriendlyName + 1] = {};
  DWORD cbName = sizeof(WCHAR) * kMaxFriendlyName;
  const LSTATUS nameStatus =
      RegQueryValueExW(hParams, u"FriendlyName", nullptr, &dwType, reinterpret_cast<LPBYTE>(szName), &cbName);
  RegCloseKey(hParams);
  if (nameStatus != ERROR_SUCCESS || dwType != REG_SZ) return FALSE;
  const std::u16string strName(szName);
  // An empty string is contained in every other one, so without this test an unnamed device would
  // match whatever is searched.
  if (strName.empty() || strSearched.empty()) return FALSE;
  // Containment in both directions allows for one side holding a longer form: "USB Audio" matches
  // "Microphone (USB Audio)" whichever of the two is searched. The comparison is case-sensitive.
  return strName.find(strSearched) != std::u16string::npos ||
         strSearched.find(strName) != std::u16string::npos;
}

// The first device-interface subkey of the class with a matching reference subkey.
BOOL FindInDeviceClass(LPCWSTR szClassKey, const std::u16string& strSearched, CString* pstrInterface) {
  HKEY hClass = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, szClassKey, 0, KEY_READ, &hClass) != ERROR_SUCCESS) return FALSE;
  BOOL bFound = FALSE;
  WCHAR szInterface[kMaxKeyName];
  // Testing bFound in both loop conditions, instead of returning from inside, lets each opened key
  // reach its RegCloseKey.
  for (DWORD i = 0; !bFound && EnumSubKey(hClass, i, szInterface); ++i) {
    HKEY hInterface = nullptr;
    // A subkey that cannot be opened is skipped, and the search goes on with the next one.
    if (RegOpenKeyExW(hClass, szInterface, 0, KEY_READ, &hInterface) != ERROR_SUCCESS) continue;
    WCHAR szReference[kMaxKeyName];
    for (DWORD j = 0; !bFound && EnumSubKey(hInterface, j, szReference); ++j) {
      HKEY hReference = nullptr;
      if (RegOpenKeyExW(hInterface, szReference, 0, KEY_READ, &hReference) != ERROR_SUCCESS) continue;
      if (IsLinkedDevice(hReference, strSearched)) {
        *pstrInterface = szInterface;
        bFound = TRUE;
      }
      RegCloseKey(hReference);
    }
    RegCloseKey(hInterface);
  }
  RegCloseKey(hClass);
  return bFound;
}

}  // namespace

// An empty category has no enumerator, which is an error here.
HRESULT KVFxRec::__CreateAudioEnumerator(IEnumMoniker** ppEnum) {
  CComPtr<ICreateDevEnum> pDevEnum;
  HRESULT hr = CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_ICreateDevEnum,
                                reinterpret_cast<void**>(&pDevEnum));
  if (FAILED(hr)) {
    Log(u"%s Failed with code 0x%x", u"CoCreateInstance ICreateDevEnum", hr);
    return hr;
  }
  // For an empty category this call returns S_FALSE with a null enumerator. FAILED does not catch
  // that, hence the separate pointer test below.
  hr = pDevEnum->CreateClassEnumerator(CLSID_AudioInputDeviceCategory, ppEnum, 0);
  if (FAILED(hr)) {
    Log(u"%s Failed with code 0x%x", u"CreateClassEnumerator", hr);
    return hr;
  }
  if (!*ppEnum) {
    Log(u"%s is NULL, return 0x%x", u"CComPtr<IEnumMoniker> pIEnumMoniker", E_UNEXPECTED);
    return E_UNEXPECTED;
  }
  return S_OK;
}

// Rebuilds the device list and finds the selected device again by its names, because its index can
// change when devices come or go. If the device is gone or the enumerator fails, the selection is
// -1.
HRESULT KVFxRec::EnumAudioDevice() {
  Log(u"EnumAudioDevice begin");
  KVAudioDevice current;
  const bool bHadCurrent =
      m_nCurAudioDeviceIdx >= 0 && m_nCurAudioDeviceIdx < static_cast<int>(m_AudioDevices.size());
  // Copied by value, because clear() below destroys the entry.
  if (bHadCurrent) current = m_AudioDevices[static_cast<size_t>(m_nCurAudioDeviceIdx)];
  m_AudioDevices.clear();
  m_nCurAudioDeviceIdx = -1;

  CComPtr<IEnumMoniker> pIEnumMoniker;
  HRESULT hr = __CreateAudioEnumerator(&pIEnumMoniker);
  if (FAILED(hr)) return hr;

  for (;;) {
    // Declared inside the loop so that each moniker is released before the next one is fetched
    // into an empty pointer.
    CComPtr<IMoniker> pMoniker;
    hr = pIEnumMoniker->Next(1, &pMoniker, nullptr);
    if (hr != S_OK || !pMoniker) break;
    KVAudioDevice device;
    if (FAILED(ReadMonikerString(pMoniker, u"FriendlyName", &device.strFriendlyName)) ||
        device.strFriendlyName.IsEmpty())
      continue;
    if (FAILED(GetDeviceUniqueName(pMoniker, &device.strUniqueName))) continue;
    // Both names must match. The size before push_back is the index this device is about to get:
    // with two devices already stored, the new one is number 2.
    if (bHadCurrent && device.strUniqueName == current.strUniqueName &&
        device.strFriendlyName == current.strFriendlyName)
      m_nCurAudioDeviceIdx = static_cast<int>(m_AudioDevices.size());
    m_AudioDevices.push_back(device);
  }
  Log(u"EnumAudioDevice end");
  // This is the code of the last Next call, so a list read to its end normally gives S_FALSE.
  // Callers should test it with FAILED or SUCCEEDED, not against S_OK.
  return hr;
}

// Prefers the path from QueryDeviceUniqueName and falls back to the friendly name. The output is
// written even on failure, then as an empty string.
HRESULT KVFxRec::GetDeviceUniqueName(IMoniker* pMoniker, CString* pstrUniqueName) {
  if (!pMoniker || !pstrUniqueName) return E_POINTER;
  CString strName;
  if (FAILED(QueryDeviceUniqueName(pMoniker, &strName))) {
    Log(u"[AudioDevice] QueryDeviceUniqueName fail");
    strName.Empty();
    CComPtr<IPropertyBag> pBag;
    if (SUCCEEDED(
            pMoniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, reinterpret_cast<void**>(&pBag)))) {
      Log(u"[AudioDevice] Bind2Storage success");
      if (SUCCEEDED(ReadBagString(pBag, u"FriendlyName", &strName)))
        Log(u"[AudioDevice] Get device FriendlyName: %s", strName.GetString());
      else
        Log(u"[AudioDevice] Get device FriendlyName FAIL");
    }
  }
  *pstrUniqueName = strName;
  return strName.IsEmpty() ? E_FAIL : S_OK;
}

// The layer is of the NT family, so only a missing device path sends the search to the registry.
HRESULT KVFxRec::QueryDeviceUniqueName(IMoniker* pMoniker, CString* pstrUniqueName) {
  CString strPath;
  if (SUCCEEDED(ReadMonikerString(pMoniker, u"DevicePath", &strPath)) && !strPath.IsEmpty()) {
    *pstrUniqueName = strPath;
    return S_OK;
  }
  // Without a device path, the friendly name is the only key for the registry search.
  CString strFriendlyName;
  HRESULT hr = ReadMonikerString(pMoniker, u"FriendlyName", &strFriendlyName);
  if (FAILED(hr)) {
    Log(u"%s Failed with code 0x%x", u"[AudioDevice] QuerySystemFilterName", hr);
    return hr;
  }
  hr = QueryRegDevicePath(strFriendlyName, &strPath);
  if (FAILED(hr)) {
    Log(u"%s Failed with code 0x%x", u"[AudioDevice] QueryRegDevicePath", hr);
    return hr;
  }
  // "##?#USB#..." is the key form of the interface path "\\?\USB#...".
  std::u16string strUnique(strPath.GetString());
  // Only the first four characters are converted: in "##?#USB#..." positions 0, 1 and 3 become
  // backslashes and the question mark stays, while the later "#" separators belong to the path and
  // must be kept.
  for (size_t i = 0; i < strUnique.size() && i < 4; ++i) {
    if (strUnique[i] == u'#') strUnique[i] = u'\\';
  }
  strUnique += u"\\global";
  *pstrUniqueName = strUnique.c_str();
  return S_OK;
}

// Searches the classes in table order without stopping at a match, so when several classes match,
// the last one supplies the result. The output is untouched when none does.
HRESULT KVFxRec::QueryRegDevicePath(LPCWSTR szFriendlyName, CString* pstrDevicePath) {
  if (!szFriendlyName || !pstrDevicePath) return E_POINTER;
  const std::u16string strSearched(szFriendlyName);
  BOOL bFound = FALSE;
  for (const WCHAR* szClassKey : kDeviceClassKeys) {
    CString strInterface;
    if (FindInDeviceClass(szClassKey, strSearched, &strInterface)) {
      *pstrDevicePath = strInterface;
      bFound = TRUE;
    }
  }
  return bFound ? S_OK : E_FAIL;
}

// The list holds only names, so the category is enumerated again and the moniker with both names
// of the current entry is bound. On success the caller owns the filter reference.
HRESULT KVFxRec::GetAudioDevice(IBaseFilter** ppFilter) {
  if (!ppFilter) return E_POINTER;
  *ppFilter = nullptr;
  if (m_nCurAudioDeviceIdx < 0 || m_nCurAudioDeviceIdx >= static_cast<int>(m_AudioDevices.size()))
    return E_FAIL;
  const KVAudioDevice& current = m_AudioDevices[static_cast<size_t>(m_nCurAudioDeviceIdx)];

  CComPtr<IEnumMoniker> pIEnumMoniker;
  HRESULT hr = __CreateAudioEnumerator(&pIEnumMoniker);
  if (FAILED(hr)) return hr;
  for (;;) {
    CComPtr<IMoniker> pMoniker;
    if (pIEnumMoniker->Next(1, &pMoniker, nullptr) != S_OK || !pMoniker) break;
    CString strFriendlyName, strUniqueName;
    // The friendly name is compared first, since getting the unique name may need the registry
    // search.
    if (FAILED(ReadMonikerString(pMoniker, u"FriendlyName", &strFriendlyName)) ||
        strFriendlyName != current.strFriendlyName)
      continue;
    if (FAILED(GetDeviceUniqueName(pMoniker, &strUniqueName)) || strUniqueName != current.strUniqueName)
      continue;
    return pMoniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(ppFilter));
  }
  return E_FAIL;
}

// Counts the entries of the last EnumAudioDevice call, so it gives 0 before the first one.
HRESULT KVFxRec::GetAudioDeviceCount(int* pnCount) {
  if (!pnCount) return E_POINTER;
  *pnCount = static_cast<int>(m_AudioDevices.size());
  return S_OK;
}

// Clients pass a buffer of 260 characters.
HRESULT KVFxRec::GetAudioDeviceName(int nIndex, WCHAR* szName) {
  if (nIndex < 0 || nIndex >= static_cast<int>(m_AudioDevices.size())) return E_FAIL;
  if (!szName) return E_POINTER;
  // The limit of 260 includes the terminator, so longer names are cut to 259 characters.
  lstrcpynW(szName, m_AudioDevices[static_cast<size_t>(nIndex)].strFriendlyName, 260);
  return S_OK;
}

HRESULT KVFxRec::GetCurrentAudioDevice(int* pnIndex) {
  if (!pnIndex) return E_POINTER;
  *pnIndex = m_nCurAudioDeviceIdx;
  return S_OK;
}

// The index is stored without a range check. GetAudioDevice and EnumAudioDevice check it when they
// use it and treat a value outside the list as no selection, so -1 deselects.
HRESULT KVFxRec::SetCurrentAudioDevice(int nIndex) {
  m_nCurAudioDeviceIdx = nIndex;
  if (m_nStatus != 0) {
    Log(u"Current status is not idle! The selected device will be applied on next preview/record/...");
    // S_FALSE is still a success code: the index has been saved, but a running graph keeps its
    // device.
    return S_FALSE;
  }
  return S_OK;
}
