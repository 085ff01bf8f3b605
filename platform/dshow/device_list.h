// The layer's own list of capture devices, which the enumerator walks and the filters watch.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dshow/devices.h"
#include "platform/dshow/mtype.h"

namespace tx::dshow {

constexpr int kSyntheticDefaultBrightness = 128;

struct SyntheticDeviceState {
  bool video = true;
  SyntheticCamera camera;
  SyntheticMicrophone microphone;
  std::u16string path;
  std::atomic<bool> unplugged{false};
  std::atomic<bool> stillButton{false};
  std::atomic<int> pagesAsked{0};
  // The brightness its amplifier is set to; the picture is drawn brighter or darker than at the
  // default, as a camera's would be.
  std::atomic<int> brightness{kSyntheticDefaultBrightness};
};
using SyntheticDevice = std::shared_ptr<SyntheticDeviceState>;

// The plugged synthetic devices, those of the environment first.
std::vector<SyntheticDevice> SyntheticDevices(bool video);

HRESULT CreateSyntheticCamera(const SyntheticDevice& device, IBaseFilter** filter);
HRESULT CreateSyntheticMicrophone(const SyntheticDevice& device, IBaseFilter** filter);

// Draws a synthetic picture (a gradient, the frame number and the marker) into a sample buffer of
// the format; MJPG gets a small valid JPEG. Answers the bytes written.
LONG DrawSyntheticFrame(const SyntheticFormat& format, int64_t number, BYTE* buffer, LONG size);
LONG FrameBytes(const SyntheticFormat& format);
// Moves the picture's light by brightness - kSyntheticDefaultBrightness (luma of YUY2, every
// channel of RGB), clamped to 0..255; MJPG stays as it is.
void ApplySyntheticBrightness(const SyntheticFormat& format, int brightness, BYTE* buffer, LONG written);
// Overwrites the picture below the frame number with noise that changes with every frame (RGB
// formats only).
void AddSyntheticNoise(const SyntheticFormat& format, int64_t number, BYTE* buffer, LONG written);
// A VIDEOINFOHEADER type of the format at fps.
void MakeVideoType(const SyntheticFormat& format, int fps, CMediaType* mt);

// A device name as a driver or the environment gives it: UTF-8, and possibly cut inside a character
// where the driver's fixed-size field ended (a cut character is left out; other bad bytes read as
// U+FFFD).
std::u16string DeviceName(std::string_view utf8);

// USB ids of an ALSA or V4L2 device, read from sysfs (false when it is not a USB device).
bool SysfsUsbIds(const std::string& sysDevice, uint16_t* vid, uint16_t* pid);

}  // namespace tx::dshow
