#include "platform/dshow/capture_pin.h"

#include <gtest/gtest.h>

#include "platform/dshow/baseclasses.h"
#include "platform/kernel/clock.h"

namespace {

// A clock the test sets; the filter runs from its time 0.
class TestClock : public IReferenceClock {
 public:
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (riid != IID_IUnknown && riid != IID_IReferenceClock) return E_NOINTERFACE;
    *ppv = this;
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override { return --refs; }
  HRESULT GetTime(REFERENCE_TIME* time) override {
    *time = now;
    return S_OK;
  }
  HRESULT AdviseTime(REFERENCE_TIME, REFERENCE_TIME, HEVENT, DWORD_PTR*) override { return E_NOTIMPL; }
  HRESULT AdvisePeriodic(REFERENCE_TIME, REFERENCE_TIME, HSEMAPHORE, DWORD_PTR*) override {
    return E_NOTIMPL;
  }
  HRESULT Unadvise(DWORD_PTR) override { return E_NOTIMPL; }
  REFERENCE_TIME now = 0;
  ULONG refs = 1;
};

class NoPins : public CBaseFilter {
 public:
  NoPins() : CBaseFilter(u"no pins", nullptr, &m_lock, GUID_NULL) {}
  int GetPinCount() override { return 0; }
  CBasePin* GetPin(int) override { return nullptr; }

 private:
  CCritSec m_lock;
};

constexpr REFERENCE_TIME kBuffer = 1000000;  // 100 ms

// Buffers of 100 ms handed over at the given clock times: the times follow on while the clock
// agrees, however late each hand-over, and go back on the clock where sound was lost or the source
// fell behind it, rather than trail the picture by what it lost.
TEST(SoundTimes, FollowOnWhileTheClockAgreesAndGoBackOnItOtherwise) {
  struct Step {
    REFERENCE_TIME now;   // clock time of the hand-over
    REFERENCE_TIME held;  // sound the device still holds after the buffer
    REFERENCE_TIME start;
  };
  const Step table[] = {
      {1000000, 0, 0},        // the first buffer began its length before now
      {2040000, 0, 1000000},  // a wake 4 ms late: follows on
      {3080000, 0, 2000000},  // 8 ms behind the clock by now, within half a buffer
      {4600000, 0, 3600000},  // 60 ms behind: sound was lost, back on the clock
      {5700000, 0, 4600000},  // the new times follow on from there
      // A burst of what the device kept while the thread was held up: each buffer is timed by what
      // is still kept after it, so they follow on.
      {7900000, 1300000, 5600000},
      {7900000, 300000, 6600000},
      // A source 60 ms behind the clock, as one that sleeps a buffer's length after each falls
      // behind on a busy machine.
      {9200000, 0, 8200000},
  };
  NoPins filter;
  TestClock clock;
  ASSERT_EQ(S_OK, filter.SetSyncSource(&clock));
  tx::dshow::SoundTimes times;
  REFERENCE_TIME start = -1, stop = -1;

  // Paused: no stream time, the counted samples time the buffer.
  ASSERT_EQ(S_OK, filter.Pause());
  times.Stamp(&filter, 4410000, kBuffer, 0, &start, &stop);
  EXPECT_EQ(4410000, start);
  EXPECT_EQ(4410000 + kBuffer, stop);

  ASSERT_EQ(S_OK, filter.Run(0));
  for (const Step& s : table) {
    clock.now = s.now;
    times.Stamp(&filter, 0, kBuffer, s.held, &start, &stop);
    EXPECT_EQ(s.start, start) << "at " << s.now;
    EXPECT_EQ(s.start + kBuffer, stop) << "at " << s.now;
  }
  ASSERT_EQ(S_OK, filter.Stop());
  filter.SetSyncSource(nullptr);
}

// A made-up device held up for less than it keeps hands over what it filled meanwhile at once, on
// the schedule it had: the buffer after the hold-up was filled that long ago. The bound is read from
// the clock around the calls, so a late wake on a loaded machine only makes it larger.
TEST(SoundPace, AfterAShortHoldUpTheScheduleCatchesUp) {
  using namespace std::chrono;
  constexpr REFERENCE_TIME kLength = 200000;  // 20 ms
  constexpr nanoseconds kHoldUp = milliseconds(200);
  constexpr nanoseconds kDeviceKeeps = milliseconds(500);
  // A machine so loaded that the hold-up outgrew what the device keeps tells nothing: again.
  for (int attempt = 0;; ++attempt) {
    ASSERT_LT(attempt, 20) << "the machine never ran the hold-up within what the device keeps";
    tx::dshow::SoundPace pace;
    const nanoseconds before = tx::Clock::Now();
    pace.Wait(kLength);
    const nanoseconds handed = tx::Clock::Now();  // no earlier than the first buffer was due
    tx::Clock::SleepFor(kHoldUp);
    const nanoseconds woken = tx::Clock::Now();
    const REFERENCE_TIME held = pace.Wait(kLength);
    const nanoseconds after = tx::Clock::Now();
    if (after - before - nanoseconds(kLength * 100) > kDeviceKeeps) continue;
    // The second buffer was due one length after the first, which was due by the time it came.
    const REFERENCE_TIME atLeast = (woken - handed).count() / 100 - kLength;
    EXPECT_GE(held, atLeast) << "the hold-up pushed the schedule back";
    return;
  }
}

// Held up for longer than it keeps, the device lost that sound: it starts afresh, the next buffer a
// whole length from then.
TEST(SoundPace, AfterALongHoldUpItStartsAfresh) {
  using namespace std::chrono;
  constexpr REFERENCE_TIME kLength = 500000;  // 50 ms
  tx::dshow::SoundPace pace;
  pace.Wait(kLength);
  tx::Clock::SleepFor(milliseconds(700));
  const nanoseconds before = tx::Clock::Now();
  pace.Wait(kLength);
  EXPECT_GE(tx::Clock::Now() - before, nanoseconds(kLength * 100)) << "it handed over sound it had lost";

  // Reset starts afresh too.
  pace.Reset();
  const nanoseconds reset = tx::Clock::Now();
  pace.Wait(kLength);
  EXPECT_GE(tx::Clock::Now() - reset, nanoseconds(kLength * 100));
}

}  // namespace
