// Reads a media file back with ffprobe: format, streams and counted frames.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace wmtest {

struct ProbedStream {
  std::string codecType;  // "video" or "audio"
  std::string codecName;  // "wmv2", "wmav2"
  int width = 0;
  int height = 0;
  int sampleRate = 0;
  int channels = 0;
  long frames = 0;  // packets read
  double duration = 0;
  double startTime = 0;  // of the first packet, seconds
};

struct Probe {
  bool ok = false;  // ffprobe read the file without an error
  std::string formatName;
  double duration = 0;
  std::vector<ProbedStream> streams;
  std::string errors;

  const ProbedStream* Video() const;
  const ProbedStream* Audio() const;
};

Probe ProbeFile(const std::string& path);

// Where the last packet of each kind of stream ends (its time plus its duration), in seconds, by
// the packets' own times; 0 for a kind the file does not hold.
struct PacketEnds {
  double video = 0;
  double audio = 0;
  double audioPacket = 0;  // the duration of the last audio packet
};
PacketEnds LastPacketEnds(const std::string& path);

// A frame of BGR24, bottom-up, rows padded to 4 bytes, drawn so that consecutive frames differ.
std::vector<unsigned char> TestFrameRgb24(int width, int height, int index);
// A frame of BGR24 that carries its index (0-255) as eight black or white bands, one a bit from
// the left, and survives the encoder's losses.
std::vector<unsigned char> IndexedFrameRgb24(int width, int height, int index);
// The indexes of the frames of a file of such frames, decoded in file order.
std::vector<int> DecodedFrameIndexes(const std::string& path, int width, int height);
// 16-bit interleaved PCM of a tone.
std::vector<unsigned char> TestTone(int sampleRate, int channels, int samples, long firstSample);

}  // namespace wmtest
