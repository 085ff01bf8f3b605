#include "Program/Definition/MediaEngine.h"

#include <gtest/gtest.h>

#include "Interfaces/KVMediaEngines.h"

namespace {

// A component that answers its creation interface and, when told to, the kept one.
class FakeEngine : public IUnknown {
 public:
  explicit FakeEngine(bool keeps) : m_keeps(keeps) {}
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown || riid == IID_PlayerEngineCreate || (m_keeps && riid == IID_PlayerEngine)) {
      *ppv = this;
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override { return --refs; }
  int refs = 0;

 private:
  bool m_keeps;
};

class FakeFactory : public IClassFactory {
 public:
  explicit FakeFactory(FakeEngine* engine) : m_engine(engine) {}
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown || riid == IID_IClassFactory) {
      *ppv = this;
      return S_OK;
    }
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT CreateInstance(IUnknown*, REFIID riid, void** ppv) override {
    return m_engine->QueryInterface(riid, ppv);
  }
  HRESULT LockServer(BOOL) override { return S_OK; }

 private:
  FakeEngine* m_engine;
};

TEST(MediaEngineTest, KeepsTheSecondInterfaceAndReleasesTheFirst) {
  // Static: the process-wide holder releases its reference at exit.
  static FakeEngine engine(true);
  static FakeFactory factory(&engine);
  DWORD cookie = 0;
  ASSERT_EQ(
      CoRegisterClassObject(CLSID_PlayerEngine, &factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie),
      S_OK);
  IUnknown* kept = CreatePlayerEngine();
  EXPECT_EQ(kept, static_cast<IUnknown*>(&engine));
  EXPECT_EQ(engine.refs, 1);  // only the kept reference is left
  kept->Release();
  EXPECT_EQ(GetPlayerEngine(), GetPlayerEngine());
  EXPECT_EQ(engine.refs, 1);
  CoRevokeClassObject(cookie);
}

TEST(MediaEngineTest, EitherStepFailingGivesNothing) {
  EXPECT_EQ(CreatePlayerEngine(), nullptr);  // not registered
  EXPECT_EQ(GetMediaInfoEngine(), nullptr);
  FakeEngine engine(false);
  FakeFactory factory(&engine);
  DWORD cookie = 0;
  ASSERT_EQ(
      CoRegisterClassObject(CLSID_PlayerEngine, &factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie),
      S_OK);
  EXPECT_EQ(CreatePlayerEngine(), nullptr);
  EXPECT_EQ(engine.refs, 0);
  CoRevokeClassObject(cookie);
}

}  // namespace
