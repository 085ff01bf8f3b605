#include <gtest/gtest.h>

#include "tests/platform/dshow/graph_helpers.h"

namespace {

TEST(SystemClockTest, AdvisesFireAtTheirTimesAndUnadviseStopsThem) {
  CComPtr<IReferenceClock> clock;
  ASSERT_EQ(clock.CoCreateInstance(CLSID_SystemClock), S_OK);
  REFERENCE_TIME a = 0, b = 0;
  ASSERT_EQ(clock->GetTime(&a), S_OK);
  tx::Clock::SleepFor(std::chrono::milliseconds(5));
  ASSERT_EQ(clock->GetTime(&b), S_OK);
  EXPECT_GE(b - a, 5 * MILLISECONDS);

  CAMEvent event;
  DWORD_PTR cookie = 0;
  ASSERT_EQ(
      clock->AdviseTime(b, 20 * MILLISECONDS, reinterpret_cast<HEVENT>(static_cast<HANDLE>(event)), &cookie),
      S_OK);
  // Set already, it must have been set at its time: a test descheduled for 20 ms sees it set.
  const bool bSetAlready = event.Wait(0);
  REFERENCE_TIME looked = 0;
  clock->GetTime(&looked);
  EXPECT_TRUE(!bSetAlready || looked >= b + 20 * MILLISECONDS) << "set before its time";
  if (!bSetAlready) {
    EXPECT_TRUE(event.Wait(2000));
  }
  REFERENCE_TIME fired = 0;
  clock->GetTime(&fired);
  EXPECT_GE(fired, b + 20 * MILLISECONDS);

  HANDLE semaphore = CreateSemaphoreW(nullptr, 0, 100, nullptr);
  ASSERT_EQ(clock->AdvisePeriodic(fired, 5 * MILLISECONDS, reinterpret_cast<HSEMAPHORE>(semaphore), &cookie),
            S_OK);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(WaitForSingleObject(semaphore, 2000), WAIT_OBJECT_0) << i;
  EXPECT_EQ(clock->Unadvise(cookie), S_OK);
  EXPECT_EQ(clock->Unadvise(cookie), S_FALSE);
  EXPECT_EQ(clock->AdvisePeriodic(0, 0, reinterpret_cast<HSEMAPHORE>(semaphore), &cookie), E_INVALIDARG);
  CloseHandle(semaphore);
}

// An outer object holding an aggregated system filter.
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

TEST(AggregationTest, AnAggregatedFilterCountsOnItsOuterObject) {
  Outer outer;
  void* p = nullptr;
  EXPECT_EQ(CoCreateInstance(CLSID_SampleGrabber, &outer, CLSCTX_INPROC_SERVER, IID_ISampleGrabber, &p),
            CLASS_E_NOAGGREGATION);
  ASSERT_EQ(CoCreateInstance(CLSID_SampleGrabber, &outer, CLSCTX_INPROC_SERVER, IID_IUnknown,
                             reinterpret_cast<void**>(&outer.inner)),
            S_OK);
  ISampleGrabber* grabber = nullptr;
  ASSERT_EQ(outer.QueryInterface(IID_ISampleGrabber, reinterpret_cast<void**>(&grabber)), S_OK);
  EXPECT_EQ(outer.refs, 2u);
  IUnknown* identity = nullptr;
  ASSERT_EQ(grabber->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)), S_OK);
  EXPECT_EQ(identity, static_cast<IUnknown*>(&outer))
      << "the IUnknown of every interface is the outer object";
  identity->Release();
  grabber->Release();
  EXPECT_EQ(outer.refs, 1u);
  EXPECT_EQ(outer.inner->Release(), 0u);
}

}  // namespace
