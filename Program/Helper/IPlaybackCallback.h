// The playback dialog as the audio mixers see it: told after every change the mixer library
// reports, on the library's thread, so that it reads the mixer again.
#pragma once

class IPlaybackCallback {
 public:
  virtual ~IPlaybackCallback() {}
  virtual void OnMixerChanged() = 0;
};
