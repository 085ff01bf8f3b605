#include "probe.h"

#include <cmath>
#include <cstdio>
#include <sstream>

namespace wmtest {
namespace {

std::string Run(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

}  // namespace

const ProbedStream* Probe::Video() const {
  for (const auto& s : streams)
    if (s.codecType == "video") return &s;
  return nullptr;
}

const ProbedStream* Probe::Audio() const {
  for (const auto& s : streams)
    if (s.codecType == "audio") return &s;
  return nullptr;
}

Probe ProbeFile(const std::string& path) {
  Probe probe;
  // -count_packets reads the whole file, so a damaged data part shows as an error.
  const std::string out =
      Run("ffprobe -v error -count_packets -show_entries "
          "format=format_name,duration:stream=codec_type,codec_name,width,height,sample_rate,channels,"
          "nb_read_packets,duration,start_time -of default=noprint_wrappers=0 " +
          Quote(path) + " 2>&1");
  std::istringstream lines(out);
  std::string line;
  ProbedStream* current = nullptr;
  bool inFormat = false;
  probe.ok = true;
  while (std::getline(lines, line)) {
    if (line == "[STREAM]") {
      probe.streams.emplace_back();
      current = &probe.streams.back();
      continue;
    }
    if (line == "[FORMAT]") {
      inFormat = true;
      current = nullptr;
      continue;
    }
    if (line.rfind("[/", 0) == 0) {
      current = nullptr;
      inFormat = false;
      continue;
    }
    const auto eq = line.find('=');
    if (eq == std::string::npos) {
      probe.ok = false;
      probe.errors += line + "\n";
      continue;
    }
    const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    auto num = [&] { return value == "N/A" ? 0.0 : std::atof(value.c_str()); };
    if (inFormat) {
      if (key == "format_name") probe.formatName = value;
      if (key == "duration") probe.duration = num();
    } else if (current) {
      if (key == "codec_type") current->codecType = value;
      if (key == "codec_name") current->codecName = value;
      if (key == "width") current->width = static_cast<int>(num());
      if (key == "height") current->height = static_cast<int>(num());
      if (key == "sample_rate") current->sampleRate = static_cast<int>(num());
      if (key == "channels") current->channels = static_cast<int>(num());
      if (key == "nb_read_packets") current->frames = static_cast<long>(num());
      if (key == "duration") current->duration = num();
      if (key == "start_time") current->startTime = num();
    } else {
      probe.ok = false;
      probe.errors += line + "\n";
    }
  }
  if (probe.formatName.empty()) probe.ok = false;
  return probe;
}

PacketEnds LastPacketEnds(const std::string& path) {
  const std::string out = Run("ffprobe -v error -show_entries stream=index,codec_type:packet=stream_index,pts_time,"
                              "duration_time -of csv=p=0 " + Quote(path) + " 2>/dev/null");
  // Stream lines come after the packets: "index,type"; packet lines are "index,pts,duration".
  std::map<int, std::string> types;
  std::map<int, std::pair<double, double>> ends;  // index -> end, duration
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    std::vector<std::string> fields;
    std::istringstream in(line);
    for (std::string f; std::getline(in, f, ',');) fields.push_back(f);
    if (fields.size() == 2) {
      types[std::atoi(fields[0].c_str())] = fields[1];
    } else if (fields.size() >= 3 && fields[1] != "N/A") {
      const double duration = fields[2] == "N/A" ? 0.0 : std::atof(fields[2].c_str());
      const double end = std::atof(fields[1].c_str()) + duration;
      auto& e = ends[std::atoi(fields[0].c_str())];
      if (end >= e.first) e = {end, duration};
    }
  }
  PacketEnds result;
  for (const auto& [index, e] : ends) {
    if (types[index] == "video") result.video = e.first;
    if (types[index] == "audio") {
      result.audio = e.first;
      result.audioPacket = e.second;
    }
  }
  return result;
}

std::vector<unsigned char> TestFrameRgb24(int width, int height, int index) {
  const int stride = (width * 3 + 3) & ~3;
  std::vector<unsigned char> f(static_cast<size_t>(stride) * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      unsigned char* p = &f[static_cast<size_t>(y) * stride + x * 3];
      p[0] = static_cast<unsigned char>(x + index * 4);
      p[1] = static_cast<unsigned char>(y + index * 2);
      p[2] = static_cast<unsigned char>((x ^ y) + index);
    }
  return f;
}

std::vector<unsigned char> IndexedFrameRgb24(int width, int height, int index) {
  const int stride = (width * 3 + 3) & ~3;
  std::vector<unsigned char> f(static_cast<size_t>(stride) * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const unsigned char v = (index >> (x * 8 / width)) & 1 ? 255 : 0;
      unsigned char* p = &f[static_cast<size_t>(y) * stride + x * 3];
      p[0] = p[1] = p[2] = v;
    }
  return f;
}

std::vector<int> DecodedFrameIndexes(const std::string& path, int width, int height) {
  const std::string gray = Run("ffmpeg -v error -i " + Quote(path) +
                               " -fps_mode passthrough -f rawvideo -pix_fmt gray - 2>/dev/null");
  const size_t frameBytes = static_cast<size_t>(width) * height;
  const int band = width / 8;
  std::vector<int> indexes;
  for (size_t at = 0; at + frameBytes <= gray.size(); at += frameBytes) {
    int index = 0;
    for (int b = 0; b < 8; ++b) {
      // The middle of the band, away from the edges the encoder smears.
      long sum = 0, n = 0;
      for (int y = height / 4; y < height * 3 / 4; ++y)
        for (int x = b * band + band / 4; x < (b + 1) * band - band / 4; ++x, ++n)
          sum += static_cast<unsigned char>(gray[at + static_cast<size_t>(y) * width + x]);
      if (n && sum / n > 128) index |= 1 << b;
    }
    indexes.push_back(index);
  }
  return indexes;
}

std::vector<unsigned char> TestTone(int sampleRate, int channels, int samples, long firstSample) {
  std::vector<unsigned char> pcm(static_cast<size_t>(samples) * channels * 2);
  auto* s = reinterpret_cast<int16_t*>(pcm.data());
  for (int i = 0; i < samples; ++i) {
    const double t = static_cast<double>(firstSample + i) / sampleRate;
    const auto v = static_cast<int16_t>(8000 * std::sin(2 * M_PI * 440 * t));
    for (int c = 0; c < channels; ++c) s[i * channels + c] = v;
  }
  return pcm;
}

}  // namespace wmtest
