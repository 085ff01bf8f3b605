/*
 * Drives CDllClassObjectLoader against a library that is only a table of exports registered under
 * a name. The global g_lib links test and fake: a case writes the wanted answers into it, and the
 * exports and the factory note there what was done to them. A successful call runs through the
 * class object export and the factory to g_object, while a failure before the factory is usable
 * leads to the unload question. g_lib has to be set before the call, and the module stays
 * registered until the loader is destroyed.
 */
#include "Mirror/CDllClassObjectLoader.h"

#include <gtest/gtest.h>

#include "platform/kernel/module.h"

namespace {

// Differs from IID_Fake in the first field alone (…51 and …52), so a loader that swaps class and
// interface is caught.
TX_GUID(CLSID_Fake, 0x0C2A3A51, 0x8F1E, 0x4D0B, 0x9E, 0x61, 0x2B, 0x7C, 0x44, 0x10, 0x5A, 0x01);
TX_GUID(IID_Fake, 0x0C2A3A52, 0x8F1E, 0x4D0B, 0x9E, 0x61, 0x2B, 0x7C, 0x44, 0x10, 0x5A, 0x01);

// What the fake library does when asked for its class object, and what it has seen.
struct Library {
  // The first four fields are filled by position from the test's braces, so their order matters;
  // the others return to their defaults with each assignment.
  HRESULT hrGetClassObject = S_OK;
  BOOL bFactoryAnyway = FALSE;
  HRESULT hrCreate = S_OK;
  HRESULT hrCanUnload = S_OK;
  int nCanUnloadCalls = 0;
  BOOL bUnloadAllowed = FALSE;
  BOOL bFactoryReleasedAfterUnload = FALSE;
  int nFactories = 0;
} g_lib;

struct FakeObject : IUnknown {
  HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
} g_object;

struct FakeFactory : IClassFactory {
  HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  ULONG AddRef() override { return static_cast<ULONG>(++g_lib.nFactories); }
  ULONG Release() override {
    // Once the library has agreed to unload, its code may be gone, so a Release after that comes
    // too late.
    if (g_lib.bUnloadAllowed) g_lib.bFactoryReleasedAfterUnload = TRUE;
    return static_cast<ULONG>(--g_lib.nFactories);
  }
  HRESULT CreateInstance(IUnknown*, REFIID riid, void** ppv) override {
    // Leaves *ppv untouched on this path.
    if (FAILED(g_lib.hrCreate)) return g_lib.hrCreate;
    *ppv = riid == IID_Fake ? &g_object : nullptr;
    return *ppv ? S_OK : E_NOINTERFACE;
  }
  HRESULT LockServer(BOOL) override { return S_OK; }
} g_factory;

HRESULT FakeGetClassObject(REFCLSID clsid, REFIID riid, void** ppv) {
  EXPECT_TRUE(clsid == CLSID_Fake);
  EXPECT_TRUE(riid == IID_IClassFactory);
  *ppv = nullptr;
  // With bFactoryAnyway a counted factory comes along with a failure code, and the loader still
  // has to release it.
  if (SUCCEEDED(g_lib.hrGetClassObject) || g_lib.bFactoryAnyway) {
    g_factory.AddRef();
    *ppv = static_cast<IClassFactory*>(&g_factory);
  }
  return g_lib.hrGetClassObject;
}

HRESULT FakeCanUnloadNow() {
  ++g_lib.nCanUnloadCalls;
  // Compared with S_OK itself, because S_FALSE, the answer for "stay", also passes SUCCEEDED.
  if (g_lib.hrCanUnload == S_OK) g_lib.bUnloadAllowed = TRUE;
  return g_lib.hrCanUnload;
}

void RegisterFake(bool withClassObject) {
  tx::ModuleExports exports{{"DllCanUnloadNow", reinterpret_cast<void*>(&FakeCanUnloadNow)}};
  if (withClassObject) exports["DllGetClassObject"] = reinterpret_cast<void*>(&FakeGetClassObject);
  tx::RegisterVirtualModule(u"FakeEngine.dll", exports);
}

// Each step that fails gives its own result; the library goes only when it says it may.
TEST(DllClassObjectLoaderTest, EachFailingStepGivesItsResult) {
  const struct Case {
    const char* what;
    bool bExport;
    HRESULT hrGetClassObject;
    BOOL bFactoryAnyway;
    HRESULT hrCreate;
    HRESULT hrCanUnload;
    HRESULT hrWant;
    bool bLoadedAfter;
  } cases[] = {
      {"created", true, S_OK, FALSE, S_OK, S_OK, S_OK, true},
      {"the object refuses", true, S_OK, FALSE, E_OUTOFMEMORY, S_OK, E_OUTOFMEMORY, true},
      {"no class object export", false, S_OK, FALSE, S_OK, S_OK, HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND), false},
      {"class refused", true, CLASS_E_CLASSNOTAVAILABLE, FALSE, S_OK, S_OK, CLASS_E_CLASSNOTAVAILABLE, false},
      {"class refused, library stays", true, CLASS_E_CLASSNOTAVAILABLE, FALSE, S_OK, S_FALSE,
       CLASS_E_CLASSNOTAVAILABLE, true},
      {"refused with a factory", true, E_UNEXPECTED, TRUE, S_OK, S_OK, E_FAIL, false},
  };
  for (const Case& c : cases) {
    g_lib = {c.hrGetClassObject, c.bFactoryAnyway, c.hrCreate, c.hrCanUnload};
    RegisterFake(c.bExport);
    {
      // The inner scope destroys the loader before the counts are read and the module is
      // unregistered.
      CDllClassObjectLoader loader;
      void* pObject = nullptr;
      EXPECT_EQ(loader.CreateInstance(nullptr, u"FakeEngine.dll", CLSID_Fake, IID_Fake, &pObject), c.hrWant)
          << c.what;
      EXPECT_EQ(pObject, c.hrWant == S_OK ? &g_object : nullptr) << c.what;
      EXPECT_EQ(loader.GetLibrary() != nullptr, c.bLoadedAfter) << c.what;
    }
    EXPECT_EQ(g_lib.nFactories, 0) << c.what << ": the class object is released";
    EXPECT_FALSE(g_lib.bFactoryReleasedAfterUnload) << c.what << ": its code went with the library";
    // Asked once when no usable factory was had, as with CLASS_E_CLASSNOTAVAILABLE, even if the
    // answer is S_FALSE. Not asked after success or after CreateInstance refused with
    // E_OUTOFMEMORY.
    EXPECT_EQ(g_lib.nCanUnloadCalls, c.hrWant == S_OK || c.hrCreate != S_OK ? 0 : 1) << c.what;
    tx::UnregisterVirtualModule(u"FakeEngine.dll");
  }
}

TEST(DllClassObjectLoaderTest, AMissingLibraryGivesTheSystemsReason) {
  CDllClassObjectLoader loader;
  void* pObject = nullptr;
  EXPECT_EQ(loader.CreateInstance(nullptr, u"NoSuchEngine.dll", CLSID_Fake, IID_Fake, &pObject),
            HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND));
  EXPECT_EQ(pObject, nullptr);
  EXPECT_EQ(loader.GetLibrary(), nullptr);
}

}  // namespace
