// The module's class table and server exports.
#include "Interfaces/IKVFxRec.h"
#include "KVFxRec/KVFxRec.h"

CFactoryTemplate g_Templates[] = {
    {u"KVFxRec", &CLSID_KVFxRec, KVFxRec::CreateInstance, nullptr, nullptr},
};
int g_cTemplates = sizeof(g_Templates) / sizeof(g_Templates[0]);

STDAPI DllRegisterServer() {
  return AMovieDllRegisterServer2(TRUE);
}

STDAPI DllUnregisterServer() {
  return AMovieDllRegisterServer2(FALSE);
}

// Modules are loaded once and never detached, so there is nothing to set up per process.
extern "C" BOOL DllMain(HINSTANCE, DWORD, LPVOID) {
  return TRUE;
}
