// The system reference clock: the kernel clock in 100 ns units, with one advise thread that
// signals events and semaphores when their times come. Any number of graphs may share it.
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "platform/dshow/system_filters.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/sync.h"

namespace tx::dshow {
namespace {

class CSystemClock : public CUnknown, public IReferenceClock {
 public:
  CSystemClock(LPUNKNOWN outer, HRESULT* phr) : CUnknown(u"System clock", outer, phr) {
    m_thread = std::thread([this] { AdviseLoop(); });
  }
  ~CSystemClock() override {
    {
      std::lock_guard<std::mutex> hold(m_lock);
      m_quit = true;
    }
    m_changed.notify_all();
    m_thread.join();
  }

  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IReferenceClock) return GetInterface(static_cast<IReferenceClock*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
  }

  HRESULT GetTime(REFERENCE_TIME* time) override {
    if (!time) return E_POINTER;
    *time = Now();
    return S_OK;
  }

  HRESULT AdviseTime(REFERENCE_TIME baseTime, REFERENCE_TIME streamTime, HEVENT event,
                     DWORD_PTR* cookie) override {
    if (!event || !cookie) return E_POINTER;
    if (baseTime + streamTime <= 0 && streamTime < 0) return E_INVALIDARG;
    return Add({baseTime + streamTime, 0, reinterpret_cast<HANDLE>(event), false}, cookie);
  }

  HRESULT AdvisePeriodic(REFERENCE_TIME start, REFERENCE_TIME period, HSEMAPHORE semaphore,
                         DWORD_PTR* cookie) override {
    if (!semaphore || !cookie) return E_POINTER;
    if (start < 0 || period <= 0) return E_INVALIDARG;
    return Add({start, period, reinterpret_cast<HANDLE>(semaphore), true}, cookie);
  }

  HRESULT Unadvise(DWORD_PTR cookie) override {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_advises.erase(cookie) ? S_OK : S_FALSE;
  }

 private:
  struct Advise {
    REFERENCE_TIME due;
    REFERENCE_TIME period;
    HANDLE handle;
    bool periodic;
  };

  static REFERENCE_TIME Now() { return tx::Clock::Now().count() / 100; }

  HRESULT Add(Advise advise, DWORD_PTR* cookie) {
    {
      std::lock_guard<std::mutex> hold(m_lock);
      *cookie = m_next++;
      m_advises[*cookie] = advise;
    }
    m_changed.notify_all();
    return S_OK;
  }

  void AdviseLoop() {
    std::unique_lock<std::mutex> hold(m_lock);
    while (!m_quit) {
      REFERENCE_TIME now = Now();
      REFERENCE_TIME next = INT64_MAX;
      for (auto it = m_advises.begin(); it != m_advises.end();) {
        Advise& a = it->second;
        if (a.due <= now) {
          if (a.periodic) {
            ReleaseSemaphore(a.handle, 1, nullptr);
            a.due += a.period * ((now - a.due) / a.period + 1);
          } else {
            SetEvent(a.handle);
            it = m_advises.erase(it);
            continue;
          }
        }
        next = std::min(next, a.due);
        ++it;
      }
      if (next == INT64_MAX) {
        m_changed.wait(hold);
      } else {
        auto real = tx::Clock::ToReal(std::chrono::nanoseconds((next - now) * 100));
        m_changed.wait_for(hold, real);
      }
    }
  }

  std::mutex m_lock;
  std::condition_variable m_changed;
  std::map<DWORD_PTR, Advise> m_advises;
  DWORD_PTR m_next = 1;
  bool m_quit = false;
  std::thread m_thread;
};

}  // namespace

CUnknown* CreateSystemClock(LPUNKNOWN outer, HRESULT* phr) {
  return new (std::nothrow) CSystemClock(outer, phr);
}

}  // namespace tx::dshow
