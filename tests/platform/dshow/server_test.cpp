#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/com/server.h"
#include "platform/kernel/module.h"
#include "tests/platform/dshow/fixtures/test_source.h"
#include "tests/platform/dshow/graph_helpers.h"
#include "tests/support/sandbox.h"

namespace {

int RegSvr(const std::string& args) {
  std::string command = std::string(TX_REGSVR) + " " + args + " >/dev/null 2>&1";
  return std::system(command.c_str());
}

bool InChild() {
  return std::getenv("TX_DSHOW_SERVER_CHILD") != nullptr;
}

// Run in a second process: the registered module's source feeds a graph of this process.
TEST(ServerChildTest, CreatesTheRegisteredSourceAndStreams) {
  if (!InChild()) GTEST_SKIP() << "runs as the child of ServerTest";
  CComPtr<IBaseFilter> source;
  HRESULT hr = source.CoCreateInstance(CLSID_TxTestSource);
  ASSERT_EQ(hr, S_OK) << std::hex << hr;
  CLSID clsid{};
  ASSERT_EQ(source->GetClassID(&clsid), S_OK);
  EXPECT_EQ(clsid, CLSID_TxTestSource);

  CComPtr<IGraphBuilder> graph;
  ASSERT_EQ(graph.CoCreateInstance(CLSID_FilterGraph), S_OK);
  CComPtr<IBaseFilter> grabber = Create(CLSID_SampleGrabber);
  CComPtr<IBaseFilter> null = Create(CLSID_NullRenderer);
  CountingCallback callback;
  CComQIPtr<ISampleGrabber>(grabber)->SetCallback(&callback, 1);
  ASSERT_EQ(graph->AddFilter(source, u"Module source"), S_OK);
  ASSERT_EQ(graph->AddFilter(grabber, u"Sample Grabber"), S_OK);
  ASSERT_EQ(graph->AddFilter(null, u"Null Renderer"), S_OK);
  ASSERT_EQ(graph->ConnectDirect(PinOf(source, u"Output"), PinOf(grabber, u"In"), nullptr), S_OK);
  ASSERT_EQ(graph->ConnectDirect(PinOf(grabber, u"Out"), PinOf(null, u"In"), nullptr), S_OK);
  CComQIPtr<IMediaControl> control(graph);
  ASSERT_EQ(control->Run(), S_OK);
  EXPECT_TRUE(WaitUntil([&] { return callback.buffers > 3; }));
  ASSERT_EQ(control->Stop(), S_OK);
}

TEST(ServerChildTest, FindsNoClassAfterUnregistering) {
  if (!InChild()) GTEST_SKIP() << "runs as the child of ServerTest";
  CComPtr<IBaseFilter> source;
  EXPECT_EQ(source.CoCreateInstance(CLSID_TxTestSource), REGDB_E_CLASSNOTREG);
}

TEST(ServerTest, RegisteredInOneProcessCreatedInAnotherThenUnregistered) {
  ASSERT_EQ(RegSvr(TX_DSHOW_TEST_SERVER), 0);
  EXPECT_EQ(tx::com::RegisteredServerPath(CLSID_TxTestSource), tx::FromUtf8(TX_DSHOW_TEST_SERVER));
  auto filters = tx::dshow::FiltersInCategory(CLSID_LegacyAmFilterCategory);
  ASSERT_EQ(filters.size(), 1u);
  EXPECT_EQ(filters[0].name, u"TX Test Source");
  EXPECT_EQ(filters[0].merit, MERIT_DO_NOT_USE);

  setenv("TX_DSHOW_SERVER_CHILD", "1", 1);
  EXPECT_EQ(txtest::RunSelf("ServerChildTest.CreatesTheRegisteredSourceAndStreams"), 0);

  ASSERT_EQ(RegSvr(std::string("/u ") + TX_DSHOW_TEST_SERVER), 0);
  EXPECT_EQ(tx::com::RegisteredServerPath(CLSID_TxTestSource), u"");
  EXPECT_TRUE(tx::dshow::FiltersInCategory(CLSID_LegacyAmFilterCategory).empty());
  EXPECT_EQ(txtest::RunSelf("ServerChildTest.FindsNoClassAfterUnregistering"), 0);
  EXPECT_EQ(RegSvr(std::string("/u ") + TX_DSHOW_TEST_SERVER), 0) << "unregistering twice succeeds";
  EXPECT_NE(RegSvr("/nonexistent/module.so"), 0);
  unsetenv("TX_DSHOW_SERVER_CHILD");
}

TEST(ServerTest, DllCanUnloadNowCountsTheModulesLiveObjects) {
  HMODULE module = LoadLibraryW(tx::FromUtf8(TX_DSHOW_TEST_SERVER).c_str());
  ASSERT_NE(module, nullptr);
  using GetClassObject = HRESULT (*)(REFCLSID, REFIID, void**);
  using CanUnload = HRESULT (*)();
  auto getClass = reinterpret_cast<GetClassObject>(GetProcAddress(module, "DllGetClassObject"));
  auto canUnload = reinterpret_cast<CanUnload>(GetProcAddress(module, "DllCanUnloadNow"));
  ASSERT_TRUE(getClass && canUnload);
  EXPECT_EQ(canUnload(), S_OK);

  CComPtr<IClassFactory> factory;
  void* none = nullptr;
  EXPECT_EQ(getClass(CLSID_FilterGraph, IID_IClassFactory, &none), CLASS_E_CLASSNOTAVAILABLE);
  ASSERT_EQ(getClass(CLSID_TxTestSource, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
  CComPtr<IBaseFilter> source;
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_IBaseFilter, reinterpret_cast<void**>(&source)), S_OK);
  EXPECT_EQ(canUnload(), S_FALSE);
  source.Release();
  EXPECT_EQ(canUnload(), S_OK);
  factory->LockServer(TRUE);
  EXPECT_EQ(canUnload(), S_FALSE);
  factory->LockServer(FALSE);
  factory.Release();
  FreeLibrary(module);
}

}  // namespace
