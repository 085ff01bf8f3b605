#include <gtest/gtest.h>

#include <string>

#include "platform/com/com_ptr.h"
#include "platform/com/moniker.h"
#include "platform/com/server.h"
#include "platform/kernel/module.h"
#include "platform/registry/registry.h"
#include "tests/platform/com/fixtures/counter.h"

namespace {

std::u16string ModulePath(const char16_t* name) {
  std::u16string dir;
  for (char c : std::string(TX_COM_TEST_MODULE_DIR)) dir += static_cast<char16_t>(c);
  return dir + u"/" + name;
}

HRESULT RegisterCounterAt(const std::u16string& path) {
  return tx::com::RegisterInprocServer(CLSID_TxCounter, u"TX test counter", path);
}

// An outer object that aggregates the counter and hands out its ICounter.
class Outer : public IUnknown {
 public:
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown) {
      *ppv = this;
      AddRef();
      return S_OK;
    }
    return inner->QueryInterface(riid, ppv);
  }
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override { return --refs; }
  IUnknown* inner = nullptr;
  ULONG refs = 1;
};

TEST(CoCreateInstanceTest, LoadsTheRegisteredServerAndCreatesTheObject) {
  ASSERT_EQ(RegisterCounterAt(ModulePath(u"TxComTestServer.so")), S_OK);
  EXPECT_EQ(tx::com::RegisteredServerPath(CLSID_TxCounter), ModulePath(u"TxComTestServer.so"));

  CComPtr<ICounter> counter;
  HRESULT hr = counter.CoCreateInstance(CLSID_TxCounter);
  ASSERT_EQ(hr, S_OK) << std::hex << hr;
  EXPECT_EQ(counter->Next(), 1);
  EXPECT_EQ(counter->Next(), 2);

  CComPtr<IUnknown> unknown;
  ASSERT_EQ(counter.QueryInterface(&unknown), S_OK);
  CComQIPtr<ICounter> again(unknown);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->Next(), 3) << "the same object answers through every interface";
}

TEST(CoCreateInstanceTest, ReportsEachWayAClassCannotBeMade) {
  void* object = reinterpret_cast<void*>(1);
  EXPECT_EQ(CoCreateInstance(CLSID_TxCounter, nullptr, CLSCTX_INPROC_SERVER, IID_ICounter, &object),
            REGDB_E_CLASSNOTREG);
  EXPECT_EQ(object, nullptr);

  struct Case {
    std::u16string path;
    HRESULT want;
  } cases[] = {
      {ModulePath(u"Missing.so"), CO_E_DLLNOTFOUND},
      {ModulePath(u"TxComNoEntry.so"), CO_E_ERRORINDLL},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(RegisterCounterAt(c.path), S_OK);
    HRESULT hr = CoCreateInstance(CLSID_TxCounter, nullptr, CLSCTX_INPROC_SERVER, IID_ICounter, &object);
    EXPECT_EQ(hr, c.want) << std::hex << hr;
  }
  EXPECT_EQ(CoCreateInstance(CLSID_TxCounter, nullptr, CLSCTX_INPROC_SERVER, IID_ICounter, nullptr),
            E_POINTER);
}

TEST(CoCreateInstanceTest, AggregationHandsOutTheInnerUnknownOnly) {
  ASSERT_EQ(RegisterCounterAt(ModulePath(u"TxComTestServer.so")), S_OK);
  Outer outer;
  void* object = nullptr;
  EXPECT_EQ(CoCreateInstance(CLSID_TxCounter, &outer, CLSCTX_INPROC_SERVER, IID_ICounter, &object),
            CLASS_E_NOAGGREGATION);
  ASSERT_EQ(CoCreateInstance(CLSID_TxCounter, &outer, CLSCTX_INPROC_SERVER, IID_IUnknown,
                             reinterpret_cast<void**>(&outer.inner)),
            S_OK);
  ICounter* counter = nullptr;
  ASSERT_EQ(outer.QueryInterface(IID_ICounter, reinterpret_cast<void**>(&counter)), S_OK);
  EXPECT_EQ(outer.refs, 2u) << "the inner object's interfaces count on the outer object";
  EXPECT_EQ(counter->Next(), 1);
  counter->Release();
  EXPECT_EQ(outer.refs, 1u);
  outer.inner->Release();
}

// A factory of this process that hides the registered server of the same class.
class LocalFactory : public IClassFactory {
 public:
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    *ppv = this;
    return riid == IID_IUnknown || riid == IID_IClassFactory ? S_OK : E_NOINTERFACE;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT CreateInstance(IUnknown*, REFIID, void** ppv) override {
    *ppv = nullptr;
    ++made;
    return E_OUTOFMEMORY;
  }
  HRESULT LockServer(BOOL) override { return S_OK; }
  int made = 0;
};

TEST(CoRegisterClassObjectTest, ALocalFactoryComesFirstUntilRevoked) {
  ASSERT_EQ(RegisterCounterAt(ModulePath(u"TxComTestServer.so")), S_OK);
  LocalFactory local;
  DWORD cookie = 0;
  ASSERT_EQ(CoRegisterClassObject(CLSID_TxCounter, &local, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie),
            S_OK);
  CComPtr<ICounter> counter;
  EXPECT_EQ(counter.CoCreateInstance(CLSID_TxCounter), E_OUTOFMEMORY);
  EXPECT_EQ(local.made, 1);
  EXPECT_EQ(CoRevokeClassObject(cookie), S_OK);
  EXPECT_EQ(CoRevokeClassObject(cookie), E_INVALIDARG);
  EXPECT_EQ(counter.CoCreateInstance(CLSID_TxCounter), S_OK);
}

TEST(ServerRegistrationTest, RegisterWritesTheClassKeysAndUnregisterRemovesThem) {
  HMODULE module = LoadLibraryW(ModulePath(u"TxComTestServer.so").c_str());
  ASSERT_NE(module, nullptr);
  using Entry = HRESULT (*)();
  auto reg = reinterpret_cast<Entry>(GetProcAddress(module, "DllRegisterServer"));
  auto unreg = reinterpret_cast<Entry>(GetProcAddress(module, "DllUnregisterServer"));
  ASSERT_TRUE(reg && unreg);

  ASSERT_EQ(reg(), S_OK);
  std::u16string key = u"CLSID\\" + tx::GuidToString(CLSID_TxCounter) + u"\\InprocServer32";
  HKEY hkey = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &hkey), ERROR_SUCCESS);
  WCHAR model[16] = {};
  DWORD bytes = sizeof model;
  EXPECT_EQ(
      RegQueryValueExW(hkey, u"ThreadingModel", nullptr, nullptr, reinterpret_cast<BYTE*>(model), &bytes),
      ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(model), u"Both");
  RegCloseKey(hkey);
  EXPECT_EQ(tx::com::RegisteredServerPath(CLSID_TxCounter), ModulePath(u"TxComTestServer.so"));

  EXPECT_EQ(unreg(), S_OK);
  EXPECT_EQ(tx::com::RegisteredServerPath(CLSID_TxCounter), u"");
  EXPECT_EQ(unreg(), S_OK) << "removing what is not there counts as removed";
  FreeLibrary(module);
}

TEST(ComStringsTest, BstrKeepsItsLengthAndVariantClearFreesIt) {
  BSTR s = SysAllocStringLen(u"ab\0cd", 5);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(SysStringLen(s), 5u);
  EXPECT_EQ(SysStringByteLen(s), 10u);
  EXPECT_EQ(s[5], 0);
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BSTR;
  v.bstrVal = s;
  VARIANT copy;
  VariantInit(&copy);
  ASSERT_EQ(VariantCopy(&copy, &v), S_OK);
  EXPECT_NE(copy.bstrVal, s);
  EXPECT_EQ(SysStringLen(copy.bstrVal), 5u);
  EXPECT_EQ(VariantClear(&v), S_OK);
  EXPECT_EQ(v.vt, VT_EMPTY);
  VariantClear(&copy);
  EXPECT_EQ(SysAllocString(nullptr), nullptr);
  SysFreeString(nullptr);

  CLSID id{};
  EXPECT_EQ(CLSIDFromString(u"{7A1E2C30-51D4-4B7E-9C21-0E3F8A641102}", &id), S_OK);
  EXPECT_EQ(id, CLSID_TxCounter);
  EXPECT_EQ(CLSIDFromString(u"7A1E2C30", &id), CO_E_CLASSSTRING);
}

}  // namespace

namespace {

class Counted : public IUnknown {
 public:
  HRESULT QueryInterface(REFIID, void** ppv) override {
    *ppv = this;
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override { return --refs; }
  ULONG refs = 1;
};

TEST(RunningObjectTableTest, ARegistrationIsFoundByNameAndKeepsItsObjectAliveUntilRevoked) {
  CComPtr<IRunningObjectTable> rot;
  ASSERT_EQ(GetRunningObjectTable(0, &rot), S_OK);
  CComPtr<IMoniker> name;
  ASSERT_EQ(CreateItemMoniker(u"!", u"FilterGraph 1 pid 2", &name), S_OK);
  Counted object;
  DWORD cookie = 0;
  ASSERT_EQ(rot->Register(ROTFLAGS_REGISTRATIONKEEPSALIVE, &object, name, &cookie), S_OK);
  EXPECT_EQ(object.refs, 2u);
  CComPtr<IMoniker> same;
  ASSERT_EQ(CreateItemMoniker(u"!", u"FilterGraph 1 pid 2", &same), S_OK);
  EXPECT_EQ(rot->IsRunning(same), S_OK);
  CComPtr<IUnknown> found;
  ASSERT_EQ(rot->GetObject(same, &found), S_OK);
  EXPECT_EQ(found.Get(), static_cast<IUnknown*>(&object));
  found.Release();
  EXPECT_EQ(rot->Revoke(cookie), S_OK);
  EXPECT_EQ(object.refs, 1u);
  EXPECT_EQ(rot->Revoke(cookie), E_INVALIDARG);
  EXPECT_EQ(rot->IsRunning(same), S_FALSE);
}

}  // namespace
