// A media file read through FFmpeg: its pictures as 32-bit pixels and its sound as 16-bit stereo,
// in file order, with the seeking the player needs. Recordings and single pictures alike.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "outside/MediaBitmap/media_bitmap.h"

namespace player {

// What Next reads: a picture (pixels at a time), some sound, or the end.
struct Decoded {
  enum Kind { kNone, kPicture, kSound, kEnd } kind = kNone;
  int64_t time = 0;              // 100 ns from the start
  std::vector<int16_t> samples;  // interleaved stereo
};

class MediaSource {
 public:
  MediaSource();
  ~MediaSource();
  MediaSource(const MediaSource&) = delete;
  MediaSource& operator=(const MediaSource&) = delete;

  // False when the file holds no picture that can be decoded.
  bool Open(const std::string& path);
  int Width() const;
  int Height() const;
  int64_t Duration() const;  // 100 ns; 0 for a single picture or when the file does not say
  bool IsPicture() const;    // a picture file, not a recording
  bool HasSound() const;
  int SampleRate() const;

  // The next picture or sound; the picture read last is kept in Picture().
  Decoded Next();
  const media::Picture& Picture() const;
  // Reads on from the key picture before the time up to the picture at it.
  bool Seek(int64_t time);

 private:
  struct State;
  std::unique_ptr<State> m_state;
};

}  // namespace player
