// The module's class table and server exports.
#include "Interfaces/IKVWMVDump.h"
#include "KVWMVDump/KVWMVDump.h"
#include "KVWMVDump/KVWMVDumpProp.h"
#include "KVWMVDump/KVWMVDumpStrings.h"

CFactoryTemplate g_Templates[] = {
    {u"Korvane WMV Dumper (Lumisk)", &CLSID_KVWMVDump, KVWMVDump::CreateInstance, nullptr, &g_sudKVWMVDump},
    {u"Korvane WMV Dumper Property Page", &CLSID_KVWMVDumpPropertyPage, KVWMVDumpProp::CreateInstance,
     nullptr, nullptr},
};
int g_cTemplates = sizeof(g_Templates) / sizeof(g_Templates[0]);

STDAPI DllRegisterServer() {
  return AMovieDllRegisterServer2(TRUE);
}

STDAPI DllUnregisterServer() {
  return AMovieDllRegisterServer2(FALSE);
}

extern "C" int TxLoadStringW(UINT id, WCHAR* szBuffer, int cchMax) {
  return LoadKVWMVDumpString(id, szBuffer, cchMax);
}

extern "C" int TxLoadResourceTextW(const char* szKind, UINT id, WCHAR* szBuffer, int cchMax) {
  return LoadKVWMVDumpResourceText(szKind, id, szBuffer, cchMax);
}

// Modules are loaded once and never detached, so there is nothing to set up per process.
extern "C" BOOL DllMain(HINSTANCE, DWORD, LPVOID) {
  return TRUE;
}
