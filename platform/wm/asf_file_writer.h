// Encodes raw video frames and PCM audio into an ASF file (WMV video, WMA audio) with FFmpeg.
// The WM ASF Writer filter sits on top of it; it knows nothing of filters or COM.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/base/result.h"
#include "platform/base/types.h"

constexpr LONG ERROR_DISK_FULL = 112;

namespace tx::wm {

enum class PixelFormat { RGB24, RGB32, YUY2, I420 };

// The layout of the frames handed to WriteVideo. RGB rows follow DIBs: bottom-up unless
// topDown, each rounded up to 4 bytes.
struct VideoSource {
  PixelFormat format = PixelFormat::RGB24;
  int width = 0;
  int height = 0;
  bool topDown = false;
};

struct VideoTarget {
  DWORD fourcc = 0;  // WMV2, WMV1, MP43
  int width = 0;
  int height = 0;
  int bitRate = 0;
  REFERENCE_TIME timePerFrame = 333333;
  int quality = 0;
  REFERENCE_TIME maxKeyFrameSpacing = 100000000;
};

struct AudioSource {
  int sampleRate = 44100;
  int channels = 2;
  int bitsPerSample = 16;  // 8 (unsigned), 16, 24 or 32 (signed)
};

struct AudioTarget {
  WORD formatTag = 0x161;
  int sampleRate = 44100;
  int channels = 2;
  int bitRate = 0;
};

struct VideoStream {
  VideoSource source;
  VideoTarget target;
};
struct AudioStream {
  AudioSource source;
  AudioTarget target;
};

// Bytes of one frame of that layout.
size_t FrameBytes(const VideoSource& source);

class AsfFileWriter {
 public:
  AsfFileWriter();
  ~AsfFileWriter();  // closes, as Close does
  AsfFileWriter(const AsfFileWriter&) = delete;
  AsfFileWriter& operator=(const AsfFileWriter&) = delete;

  // Creates the file (UTF-8 native path) and writes its header. Fails with
  // HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND) for a missing folder, E_ACCESSDENIED for one that
  // cannot be written, E_INVALIDARG for sizes, rates or formats the encoders refuse, and the
  // codec-not-installed codes for a FourCC or format tag without an encoder. Nothing is left on
  // disk after a failure.
  HRESULT Open(const std::string& path, const std::optional<VideoStream>& video,
               const std::optional<AudioStream>& audio);
  bool IsOpen() const;

  // Times are 100 ns from the start of the recording. A frame that falls on the same output
  // frame slot as the previous one is dropped (S_FALSE), as are frames before time 0; of a first
  // audio buffer that starts before 0 the part from 0 on is written. After a write to the file
  // has failed (disk full), every call answers that failure.
  HRESULT WriteVideo(const BYTE* data, size_t length, REFERENCE_TIME start);
  HRESULT WriteAudio(const BYTE* data, size_t length, REFERENCE_TIME start);

  // Drains the encoders and finishes the file. When a write failed earlier the file is cut back
  // to its last whole data packet and its header made to match, so it stays playable; the
  // result is then the write failure.
  HRESULT Close();

  // Frames and audio samples handed to the muxer so far.
  int64_t VideoFramesWritten() const;
  int64_t AudioSamplesWritten() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

// Rewrites the header of an ASF file whose data object was cut short so that its sizes, packet
// counts and durations match the whole packets that are there, cutting off a partial one.
// Fails when the file holds no complete header.
HRESULT RepairTruncatedAsf(const std::string& path);

}  // namespace tx::wm
