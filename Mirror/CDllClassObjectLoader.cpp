#include "Mirror/CDllClassObjectLoader.h"

#include "platform/kernel/module.h"
#include "platform/shell/path.h"

namespace {

using DllGetClassObjectFn = HRESULT (*)(REFCLSID, REFIID, void**);
using DllCanUnloadNowFn = HRESULT (*)();

HRESULT ResultFromLastError(DWORD dwError) {
  return static_cast<LONG>(dwError) > 0 ? HRESULT_FROM_WIN32(static_cast<LONG>(dwError))
                                        : static_cast<HRESULT>(dwError);
}

}  // namespace

CDllClassObjectLoader::~CDllClassObjectLoader() {
  if (m_pClassFactory) m_pClassFactory->Release();
}

HRESULT CDllClassObjectLoader::CreateInstance(HMODULE hModule, LPCWSTR szLibrary, REFCLSID clsid, REFIID iid,
                                              void** ppv) {
  WCHAR szModule[MAX_PATH] = {};
  const DWORD dwLength = GetModuleFileNameW(hModule, szModule, MAX_PATH);
  if (dwLength == 0 || dwLength >= MAX_PATH) return ResultFromLastError(GetLastError());
  // Drive and folder of the module, then the library's name.
  const CString strPath =
      CString(szModule, static_cast<int>(PathFindFileNameW(szModule) - szModule)) + (szLibrary ? szLibrary : u"");
  m_hLibrary = LoadLibraryExW(strPath, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (!m_hLibrary) return ResultFromLastError(GetLastError());
  auto pfnGetClassObject = reinterpret_cast<DllGetClassObjectFn>(GetProcAddress(m_hLibrary, "DllGetClassObject"));
  if (!pfnGetClassObject) {
    // The look-up of DllCanUnloadNow must not replace the reason.
    const DWORD dwError = GetLastError();
    Unload();
    return ResultFromLastError(dwError);
  }
  HRESULT hr = pfnGetClassObject(clsid, IID_IClassFactory, reinterpret_cast<void**>(&m_pClassFactory));
  if (SUCCEEDED(hr) && m_pClassFactory) return m_pClassFactory->CreateInstance(nullptr, iid, ppv);
  if (m_pClassFactory) {
    hr = E_FAIL;
    // Its code lies in the library: released before the library may go, not by the destructor.
    m_pClassFactory->Release();
    m_pClassFactory = nullptr;
  }
  Unload();
  return hr;
}

void CDllClassObjectLoader::Unload() {
  if (!m_hLibrary) return;
  auto pfnCanUnloadNow = reinterpret_cast<DllCanUnloadNowFn>(GetProcAddress(m_hLibrary, "DllCanUnloadNow"));
  if (pfnCanUnloadNow && pfnCanUnloadNow() == S_OK) {
    FreeLibrary(m_hLibrary);
    m_hLibrary = nullptr;
  }
}
