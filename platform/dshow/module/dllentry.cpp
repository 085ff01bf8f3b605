// The exports of a filter module over its template table. This file joins a module only through
// AMovieDllRegisterServer2, which every module's DllRegisterServer calls.
#include "platform/com/server.h"
#include "platform/dshow/combase.h"
#include "platform/kernel/module.h"

HINSTANCE TxModuleInstance() {
  return tx::ModuleFromAddress(reinterpret_cast<const void*>(&g_cTemplates));
}

STDAPI DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (riid != IID_IUnknown && riid != IID_IClassFactory) return E_NOINTERFACE;
  for (int i = 0; i < g_cTemplates; ++i) {
    const CFactoryTemplate* templ = &g_Templates[i];
    if (!templ->IsClassID(clsid)) continue;
    auto* factory = new (std::nothrow) CClassFactory(templ);
    if (!factory) return E_OUTOFMEMORY;
    return factory->QueryInterface(riid, ppv);
  }
  return CLASS_E_CLASSNOTAVAILABLE;
}

STDAPI DllCanUnloadNow() {
  return CBaseObject::ObjectsActive() == 0 && !CClassFactory::IsLocked() ? S_OK : S_FALSE;
}

HRESULT AMovieDllRegisterServer2(BOOL doRegister) {
  std::u16string path = tx::com::ModulePathOf(reinterpret_cast<const void*>(&g_cTemplates));
  if (doRegister && path.empty()) return E_FAIL;
  HRESULT result = S_OK;
  for (int i = 0; i < g_cTemplates; ++i) {
    const CFactoryTemplate& templ = g_Templates[i];
    HRESULT hr;
    if (doRegister) {
      hr = tx::com::RegisterInprocServer(*templ.m_ClsID, templ.m_Name, path, u"Both");
      if (SUCCEEDED(hr) && templ.m_pAMovieSetup_Filter) {
        const AMOVIESETUP_FILTER& setup = *templ.m_pAMovieSetup_Filter;
        hr = tx::dshow::RegisterFilterInCategory(CLSID_LegacyAmFilterCategory, *setup.clsID,
                                                 setup.strName ? setup.strName : templ.m_Name, setup.dwMerit);
      }
    } else {
      hr = tx::dshow::UnregisterFilterInCategory(CLSID_LegacyAmFilterCategory, *templ.m_ClsID);
      HRESULT hrClass = tx::com::UnregisterInprocServer(*templ.m_ClsID);
      if (SUCCEEDED(hr)) hr = hrClass;
    }
    if (FAILED(hr) && SUCCEEDED(result)) result = hr;
    if (templ.m_lpfnInit) templ.m_lpfnInit(doRegister, templ.m_ClsID);
  }
  return result;
}
