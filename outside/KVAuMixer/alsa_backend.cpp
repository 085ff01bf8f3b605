// ALSA's simple mixer: the default playback device and every card, each through its master
// playback element. A thread waits on the mixers' descriptors and reports changes.
#include <alsa/asoundlib.h>
#include <poll.h>
#include <unistd.h>

#include <cmath>
#include <mutex>
#include <thread>

#include "outside/KVAuMixer/mixer_backend.h"
#include "platform/base/wstr.h"

namespace kvmixer {

namespace {

// ALSA reports every failed open on standard error; a missing card is no error here.
void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}

struct Mixer {
  std::u16string id;
  std::u16string name;
  snd_mixer_t* handle = nullptr;
  snd_mixer_elem_t* element = nullptr;
  double lastVolume = -1;
  bool lastMute = false;
};

snd_mixer_elem_t* PlaybackElement(snd_mixer_t* handle) {
  snd_mixer_elem_t* first = nullptr;
  for (const char* wanted : {"Master", "PCM"}) {
    for (snd_mixer_elem_t* e = snd_mixer_first_elem(handle); e; e = snd_mixer_elem_next(e)) {
      if (!snd_mixer_selem_is_active(e) || !snd_mixer_selem_has_playback_volume(e)) continue;
      if (!first) first = e;
      if (std::string(snd_mixer_selem_get_name(e)) == wanted) return e;
    }
  }
  return first;
}

snd_mixer_t* OpenMixer(const std::string& device) {
  snd_mixer_t* handle = nullptr;
  if (snd_mixer_open(&handle, 0) < 0) return nullptr;
  if (snd_mixer_attach(handle, device.c_str()) < 0 ||
      snd_mixer_selem_register(handle, nullptr, nullptr) < 0 || snd_mixer_load(handle) < 0) {
    snd_mixer_close(handle);
    return nullptr;
  }
  return handle;
}

class AlsaBackend : public Backend {
 public:
  AlsaBackend() {
    snd_lib_error_set_handler(&QuietAlsa);
    Add("default", u"Default playback device");
    for (int card = -1; snd_card_next(&card) == 0 && card >= 0;) {
      char* name = nullptr;
      std::u16string display = u"Card " + tx::FromUtf8(std::to_string(card));
      if (snd_card_get_name(card, &name) == 0 && name) {
        display = tx::FromUtf8(name);
        free(name);
      }
      Add("hw:" + std::to_string(card), display);
    }
    for (Mixer& m : m_mixers) Read(m, m.lastVolume, m.lastMute);
    if (!m_mixers.empty() && pipe(m_wake) == 0) m_thread = std::thread([this] { Run(); });
  }

  ~AlsaBackend() override {
    if (m_thread.joinable()) {
      char c = 0;
      (void)!write(m_wake[1], &c, 1);
      m_thread.join();
      close(m_wake[0]);
      close(m_wake[1]);
    }
    for (Mixer& m : m_mixers) snd_mixer_close(m.handle);
  }

  std::vector<DeviceInfo> Devices() override {
    std::vector<DeviceInfo> out;
    for (const Mixer& m : m_mixers) out.push_back({m.id, m.name});
    return out;
  }

  bool GetVolume(const std::u16string& id, double& volume) override {
    std::lock_guard<std::mutex> lock(m_lock);
    Mixer* m = Find(id);
    bool mute = false;
    return m && Read(*m, volume, mute);
  }

  bool SetVolume(const std::u16string& id, double volume) override {
    std::lock_guard<std::mutex> lock(m_lock);
    Mixer* m = Find(id);
    long min = 0, max = 0;
    if (!m || snd_mixer_selem_get_playback_volume_range(m->element, &min, &max) < 0 || max <= min)
      return false;
    long value = min + std::lround(std::clamp(volume, 0.0, 1.0) * static_cast<double>(max - min));
    return snd_mixer_selem_set_playback_volume_all(m->element, value) >= 0;
  }

  bool GetMute(const std::u16string& id, bool& mute) override {
    std::lock_guard<std::mutex> lock(m_lock);
    Mixer* m = Find(id);
    double volume = 0;
    return m && snd_mixer_selem_has_playback_switch(m->element) && Read(*m, volume, mute);
  }

  bool SetMute(const std::u16string& id, bool mute) override {
    std::lock_guard<std::mutex> lock(m_lock);
    Mixer* m = Find(id);
    if (!m || !snd_mixer_selem_has_playback_switch(m->element)) return false;
    return snd_mixer_selem_set_playback_switch_all(m->element, mute ? 0 : 1) >= 0;
  }

  void SetChangeHandler(ChangeHandler handler) override {
    std::lock_guard<std::recursive_mutex> calling(m_callLock);
    m_handler = std::move(handler);
  }

 private:
  void Add(const std::string& device, const std::u16string& name) {
    snd_mixer_t* handle = OpenMixer(device);
    if (!handle) return;
    snd_mixer_elem_t* element = PlaybackElement(handle);
    if (!element) {
      snd_mixer_close(handle);
      return;
    }
    Mixer m;
    m.id = tx::FromUtf8(device);
    m.name = name;
    m.handle = handle;
    m.element = element;
    m_mixers.push_back(m);
  }

  Mixer* Find(const std::u16string& id) {
    for (Mixer& m : m_mixers) {
      if (m.id == id) return &m;
    }
    return nullptr;
  }

  static bool Read(Mixer& m, double& volume, bool& mute) {
    long min = 0, max = 0, value = 0;
    if (snd_mixer_selem_get_playback_volume_range(m.element, &min, &max) < 0 || max <= min ||
        snd_mixer_selem_get_playback_volume(m.element, SND_MIXER_SCHN_FRONT_LEFT, &value) < 0) {
      return false;
    }
    volume = static_cast<double>(value - min) / static_cast<double>(max - min);
    int on = 1;
    mute = snd_mixer_selem_has_playback_switch(m.element) &&
           snd_mixer_selem_get_playback_switch(m.element, SND_MIXER_SCHN_FRONT_LEFT, &on) >= 0 && !on;
    return true;
  }

  void Run() {
    for (;;) {
      std::vector<pollfd> fds;
      std::vector<std::pair<size_t, int>> owners;  // mixer index, descriptor count
      {
        std::lock_guard<std::mutex> lock(m_lock);
        for (size_t i = 0; i < m_mixers.size(); ++i) {
          int n = snd_mixer_poll_descriptors_count(m_mixers[i].handle);
          if (n <= 0) continue;
          size_t at = fds.size();
          fds.resize(at + static_cast<size_t>(n));
          snd_mixer_poll_descriptors(m_mixers[i].handle, &fds[at], static_cast<unsigned>(n));
          owners.push_back({i, n});
        }
      }
      fds.push_back({m_wake[0], POLLIN, 0});
      if (poll(fds.data(), fds.size(), -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (fds.back().revents) return;

      std::vector<std::u16string> changed;
      {
        std::lock_guard<std::mutex> lock(m_lock);
        size_t at = 0;
        for (auto [index, n] : owners) {
          Mixer& m = m_mixers[index];
          unsigned short revents = 0;
          snd_mixer_poll_descriptors_revents(m.handle, &fds[at], static_cast<unsigned>(n), &revents);
          at += static_cast<size_t>(n);
          if (!revents) continue;
          snd_mixer_handle_events(m.handle);
          double volume = 0;
          bool mute = false;
          if (Read(m, volume, mute) && (std::fabs(volume - m.lastVolume) > 1e-9 || mute != m.lastMute)) {
            m.lastVolume = volume;
            m.lastMute = mute;
            changed.push_back(m.id);
          }
        }
      }
      std::lock_guard<std::recursive_mutex> calling(m_callLock);
      ChangeHandler handler = m_handler;
      for (const auto& id : changed) {
        if (handler) handler(id);
      }
    }
  }

  std::mutex m_lock;
  std::recursive_mutex m_callLock;
  ChangeHandler m_handler;
  std::vector<Mixer> m_mixers;
  int m_wake[2] = {-1, -1};
  std::thread m_thread;
};

}  // namespace

std::unique_ptr<Backend> CreateAlsaBackend() {
  return std::make_unique<AlsaBackend>();
}

}  // namespace kvmixer
