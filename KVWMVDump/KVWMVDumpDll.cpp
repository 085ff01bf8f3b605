// The module's class table and server exports.
#include "Interfaces/IKVWMVDump.h"
#include "KVWMVDump/KVWMVDump.h"

// The property page's template joins this table with the page itself.
CFactoryTemplate g_Templates[] = {
    {u"Korvane WMV Dumper (Lumisk)", &CLSID_KVWMVDump, KVWMVDump::CreateInstance, nullptr, &g_sudKVWMVDump},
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
