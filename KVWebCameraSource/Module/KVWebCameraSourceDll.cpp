// The module's class table, registration and string table.
#include "Interfaces/KVWebCameraSourceGuids.h"
#include "KVWebCameraSource/CKVAvatarEffectsEnumerator.h"
#include "KVWebCameraSource/CKVFreeHandDrawer.h"
#include "KVWebCameraSource/CKVTimeStampMaker.h"
#include "KVWebCameraSource/CKVWebCamPropertyPage.h"
#include "KVWebCameraSource/CKVWebCamSourceFilter.h"
#include "KVWebCameraSource/KVFilterStrings.h"
#include "platform/com/com_ptr.h"
#include "platform/com/server.h"

CFactoryTemplate g_Templates[] = {
    {u"TX web camera filter", &CLSID_KVWebCameraSource, CKVWebCamSourceFilter::CreateInstance, nullptr,
     &g_sudKVWebCameraSource},
    {u"Korvane Web Camera Property", &CLSID_KVWebCamProperty, CKVWebCamPropertyPage::CreateInstance, nullptr,
     nullptr},
    {u"Korvane Time Stamp Maker", &CLSID_KVTimeStampMaker, CKVTimeStampMaker::CreateInstance, nullptr,
     nullptr},
    {u"Korvane Free Hand Drawer", &CLSID_KVFreeHandDrawer, CKVFreeHandDrawer::CreateInstance, nullptr,
     nullptr},
    {u"Korvane Avatar Effects Enumerator", &CLSID_KVAvatarEffectsEnumerator,
     CKVAvatarEffectsEnumerator::CreateInstance, nullptr, nullptr},
};
int g_cTemplates = sizeof(g_Templates) / sizeof(g_Templates[0]);

namespace {

HRESULT RegisterModule(BOOL bRegister) {
  std::u16string path = tx::com::ModulePathOf(reinterpret_cast<const void*>(&g_Templates));
  if (path.empty()) return HRESULT_FROM_WIN32(GetLastError());
  if (bRegister) {
    for (int i = 0; i < g_cTemplates; ++i) {
      HRESULT hr =
          tx::com::RegisterInprocServer(*g_Templates[i].m_ClsID, g_Templates[i].m_Name, path, u"Both");
      if (FAILED(hr)) return hr;
    }
  }
  HRESULT hr = CoInitialize(nullptr);
  bool bUninit = SUCCEEDED(hr);
  IFilterMapper2* pMapper = nullptr;
  hr = CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                        reinterpret_cast<void**>(&pMapper));
  if (SUCCEEDED(hr)) {
    const HRESULT kNotFound = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    for (int i = 0; i < g_cTemplates && SUCCEEDED(hr); ++i) {
      const AMOVIESETUP_FILTER* pSetup = g_Templates[i].m_pAMovieSetup_Filter;
      if (!pSetup) continue;
      hr = pMapper->UnregisterFilter(&CLSID_VideoInputDeviceCategory, nullptr, *pSetup->clsID);
      if (hr == kNotFound) hr = S_OK;
      if (FAILED(hr) || !bRegister) continue;
      REGFILTERPINS pins[1] = {};
      for (UINT p = 0; p < pSetup->nPins && p < 1; ++p) {
        const AMOVIESETUP_PIN& pin = pSetup->lpPin[p];
        pins[p] = {const_cast<LPWSTR>(pin.strName),
                   pin.bRendered,
                   pin.bOutput,
                   pin.bZero,
                   pin.bMany,
                   pin.clsConnectsToFilter,
                   pin.strConnectsToPin,
                   pin.nMediaTypes,
                   reinterpret_cast<const REGPINTYPES*>(pin.lpMediaType)};
      }
      REGFILTER2 data = {};
      data.dwVersion = 1;
      data.dwMerit = pSetup->dwMerit;
      data.cPins = pSetup->nPins;
      data.rgPins = pins;
      hr = pMapper->RegisterFilter(*pSetup->clsID, pSetup->strName, nullptr, &CLSID_VideoInputDeviceCategory,
                                   nullptr, &data);
      if (hr == kNotFound) hr = S_OK;
    }
    pMapper->Release();
  }
  CoFreeUnusedLibraries();
  if (bUninit) CoUninitialize();
  if (FAILED(hr)) return hr;
  if (!bRegister) {
    for (int i = 0; i < g_cTemplates; ++i) tx::com::UnregisterInprocServer(*g_Templates[i].m_ClsID);
  }
  return S_OK;
}

}  // namespace

STDAPI DllRegisterServer() {
  return RegisterModule(TRUE);
}

STDAPI DllUnregisterServer() {
  return RegisterModule(FALSE);
}

// The class-object entry points live in the layer's static library; naming them here links them
// into the module, where the COM runtime looks them up.
[[gnu::used]] static const void* const kClassObjectEntries[] = {
    reinterpret_cast<const void*>(&DllGetClassObject), reinterpret_cast<const void*>(&DllCanUnloadNow)};

extern "C" int TxLoadStringW(UINT id, WCHAR* szBuffer, int cchMax) {
  return LoadFilterString(id, szBuffer, cchMax);
}

extern "C" int TxLoadResourceTextW(const char* szKind, UINT id, WCHAR* szBuffer, int cchMax) {
  return LoadFilterResourceText(szKind, id, szBuffer, cchMax);
}

// Modules are loaded once and never detached, so there is nothing to set up per process.
extern "C" BOOL DllMain(HINSTANCE, DWORD, LPVOID) {
  return TRUE;
}
