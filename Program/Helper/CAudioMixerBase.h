// Volume and mute of the sound card's playback, for the playback dialog. Volumes run 0.0 to 1.0.
#pragma once

#include "platform/base/types.h"

class CAudioMixerBase {
 public:
  virtual ~CAudioMixerBase() {}
  virtual BOOL SetVolume(float fVolume) = 0;
  virtual float GetVolume() = 0;
  virtual BOOL SetVolumeMute(BOOL bMute) = 0;
  virtual BOOL IsVolumeMute() = 0;
};
