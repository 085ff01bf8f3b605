#include "outside/KVAuMixer/mixer_backend.h"

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "platform/base/wstr.h"

namespace kvmixer {

namespace {

std::mutex g_acquireLock;
std::weak_ptr<Backend> g_backend;

// Delivers change notices on a thread of its own, in order, as a sound system does.
class Notifier {
 public:
  Notifier() : m_thread([this] { Run(); }) {}
  ~Notifier() {
    {
      std::lock_guard<std::mutex> lock(m_lock);
      m_stop = true;
    }
    m_wake.notify_all();
    m_thread.join();
  }

  // Waits for a running call of the old handler, unless it is that call which asks.
  void SetHandler(ChangeHandler handler) {
    std::lock_guard<std::recursive_mutex> calling(m_callLock);
    m_handler = std::move(handler);
  }

  void Post(const std::u16string& id) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_queue.push_back(id);
    ++m_posted;
    m_wake.notify_all();
  }

  // Waits until every notice posted so far has been delivered.
  void Flush() {
    std::unique_lock<std::mutex> lock(m_lock);
    uint64_t target = m_posted;
    m_done.wait(lock, [&] { return m_delivered >= target || m_stop; });
  }

 private:
  void Run() {
    std::unique_lock<std::mutex> lock(m_lock);
    for (;;) {
      m_wake.wait(lock, [&] { return m_stop || !m_queue.empty(); });
      if (m_stop) return;
      std::u16string id = m_queue.front();
      m_queue.pop_front();
      lock.unlock();
      {
        std::lock_guard<std::recursive_mutex> calling(m_callLock);
        ChangeHandler handler = m_handler;
        if (handler) handler(id);
      }
      lock.lock();
      ++m_delivered;
      m_done.notify_all();
    }
  }

  std::mutex m_lock;
  std::recursive_mutex m_callLock;
  std::condition_variable m_wake, m_done;
  std::deque<std::u16string> m_queue;
  uint64_t m_posted = 0, m_delivered = 0;
  bool m_stop = false;
  ChangeHandler m_handler;
  std::thread m_thread;
};

struct FakeDevice {
  double volume = 0.5;
  bool mute = false;
};

// The fake sound system of the process: it outlives any one backend, as a real one would.
struct FakeSystem {
  std::mutex lock;
  std::vector<DeviceInfo> devices;
  std::map<std::u16string, FakeDevice> state;
  class FakeBackend* live = nullptr;

  FakeSystem() {
    const char* names = std::getenv("TX_FAKE_MIXER_DEVICES");
    std::string list = names && *names ? names : "Fake speakers";
    size_t start = 0;
    while (start <= list.size()) {
      size_t comma = list.find(',', start);
      if (comma == std::string::npos) comma = list.size();
      std::u16string name = tx::FromUtf8(list.substr(start, comma - start));
      if (!name.empty()) {
        devices.push_back({name, name});
        state[name] = FakeDevice();
      }
      start = comma + 1;
    }
  }
};

FakeSystem& Fake() {
  static FakeSystem system;
  return system;
}

class FakeBackend : public Backend {
 public:
  FakeBackend() {
    std::lock_guard<std::mutex> lock(Fake().lock);
    Fake().live = this;
  }
  ~FakeBackend() override {
    std::lock_guard<std::mutex> lock(Fake().lock);
    if (Fake().live == this) Fake().live = nullptr;
  }

  std::vector<DeviceInfo> Devices() override {
    std::lock_guard<std::mutex> lock(Fake().lock);
    return Fake().devices;
  }
  bool GetVolume(const std::u16string& id, double& volume) override {
    std::lock_guard<std::mutex> lock(Fake().lock);
    auto it = Fake().state.find(id);
    if (it == Fake().state.end()) return false;
    volume = it->second.volume;
    return true;
  }
  bool SetVolume(const std::u16string& id, double volume) override {
    return Change(id, [&](FakeDevice& d) { d.volume = std::clamp(volume, 0.0, 1.0); });
  }
  bool GetMute(const std::u16string& id, bool& mute) override {
    std::lock_guard<std::mutex> lock(Fake().lock);
    auto it = Fake().state.find(id);
    if (it == Fake().state.end()) return false;
    mute = it->second.mute;
    return true;
  }
  bool SetMute(const std::u16string& id, bool mute) override {
    return Change(id, [&](FakeDevice& d) { d.mute = mute; });
  }
  void SetChangeHandler(ChangeHandler handler) override { m_notifier.SetHandler(std::move(handler)); }

  template <typename Fn>
  bool Change(const std::u16string& id, Fn fn) {
    {
      std::lock_guard<std::mutex> lock(Fake().lock);
      auto it = Fake().state.find(id);
      if (it == Fake().state.end()) return false;
      fn(it->second);
    }
    m_notifier.Post(id);
    return true;
  }
  void Flush() { m_notifier.Flush(); }

 private:
  Notifier m_notifier;
};

}  // namespace

std::unique_ptr<Backend> CreateFakeBackend() {
  return std::make_unique<FakeBackend>();
}

bool FakeExternalChange(const std::u16string& id, int volumePercent, int mute) {
  std::shared_ptr<Backend> keep = g_backend.lock();
  FakeBackend* live = nullptr;
  {
    std::lock_guard<std::mutex> lock(Fake().lock);
    live = Fake().live;
    auto it = Fake().state.find(id);
    if (it == Fake().state.end()) return false;
    if (!live) {
      it->second.volume = std::clamp(volumePercent, 0, 100) / 100.0;
      it->second.mute = mute != 0;
      return true;
    }
  }
  bool ok = live->Change(id, [&](FakeDevice& d) {
    d.volume = std::clamp(volumePercent, 0, 100) / 100.0;
    d.mute = mute != 0;
  });
  live->Flush();
  return ok;
}

std::shared_ptr<Backend> AcquireBackend() {
  std::lock_guard<std::mutex> lock(g_acquireLock);
  if (std::shared_ptr<Backend> backend = g_backend.lock()) return backend;
  const char* kind = std::getenv("TX_AUDIO_MIXER");
  std::unique_ptr<Backend> made =
      kind && std::strcmp(kind, "fake") == 0 ? CreateFakeBackend() : CreateAlsaBackend();
  if (!made || made->Devices().empty()) return nullptr;
  std::shared_ptr<Backend> backend(std::move(made));
  g_backend = backend;
  return backend;
}

}  // namespace kvmixer
