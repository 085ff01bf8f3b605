// The sound devices behind both mixer libraries: ALSA's mixer for the playback devices, or an
// in-memory fake when TX_AUDIO_MIXER is "fake" (tests; machines without a sound card).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kvmixer {

struct DeviceInfo {
  std::u16string id;    // what the libraries hand out as the device's name
  std::u16string name;  // for people
};

// Told, on a thread of the backend, that a device's volume or mute state changed, by us or by
// anyone else.
using ChangeHandler = std::function<void(const std::u16string& id)>;

class Backend {
 public:
  virtual ~Backend() = default;
  // The default playback device first.
  virtual std::vector<DeviceInfo> Devices() = 0;
  // Volumes run 0.0 to 1.0.
  virtual bool GetVolume(const std::u16string& id, double& volume) = 0;
  virtual bool SetVolume(const std::u16string& id, double volume) = 0;
  virtual bool GetMute(const std::u16string& id, bool& mute) = 0;
  virtual bool SetMute(const std::u16string& id, bool mute) = 0;
  // Replaces the handler; returns once no call of the old one is running.
  virtual void SetChangeHandler(ChangeHandler handler) = 0;
};

// The backend shared by this module's users, made on first use and ended with its last user;
// null when there is no mixer to drive.
std::shared_ptr<Backend> AcquireBackend();

// The fake backend's devices are named by TX_FAKE_MIXER_DEVICES ("A,B"; one "Fake speakers"
// without it); each starts at half volume, not muted. A change made as another program would make
// it: returns once the handler has been told.
bool FakeExternalChange(const std::u16string& id, int volumePercent, int mute);

std::unique_ptr<Backend> CreateAlsaBackend();
std::unique_ptr<Backend> CreateFakeBackend();

}  // namespace kvmixer
