#include "platform/mm/mci.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/kernel/kernel.h"

namespace tx {
namespace {

constexpr DWORD kMaxWaveBytes = 256u << 20;

struct WaveData {
  WaveFormat format{};
  std::vector<BYTE> samples;  // whole frames only
  size_t FrameCount() const { return samples.size() / format.nBlockAlign; }
};

DWORD ReadLE32(const BYTE* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<DWORD>(p[3]) << 24);
}
WORD ReadLE16(const BYTE* p) {
  return static_cast<WORD>(p[0] | (p[1] << 8));
}

MCIERROR ReadWholeFile(LPCWSTR path, std::vector<BYTE>& bytes) {
  HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return MCIERR_FILE_NOT_FOUND;
  DWORD size = GetFileSize(file, nullptr);
  MCIERROR result = 0;
  if (size == INVALID_FILE_SIZE || size > kMaxWaveBytes) {
    result = MCIERR_INVALID_FILE;
  } else {
    bytes.resize(size);
    DWORD read = 0;
    if (!ReadFile(file, bytes.data(), size, &read, nullptr) || read != size) result = MCIERR_INVALID_FILE;
  }
  CloseHandle(file);
  return result;
}

// RIFF/WAVE with a PCM or float "fmt " chunk and a "data" chunk; every length is checked against
// what the file holds.
MCIERROR ParseWave(const std::vector<BYTE>& bytes, WaveData& wave) {
  if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
      std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
    return MCIERR_INVALID_FILE;
  }
  bool haveFormat = false;
  size_t pos = 12;
  while (pos + 8 <= bytes.size()) {
    const BYTE* chunk = bytes.data() + pos;
    size_t length = ReadLE32(chunk + 4);
    size_t available = bytes.size() - pos - 8;
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      if (length < 16 || length > available) return MCIERR_INVALID_FILE;
      WaveFormat& f = wave.format;
      f.wFormatTag = ReadLE16(chunk + 8);
      f.nChannels = ReadLE16(chunk + 10);
      f.nSamplesPerSec = ReadLE32(chunk + 12);
      f.nBlockAlign = ReadLE16(chunk + 20);
      f.wBitsPerSample = ReadLE16(chunk + 22);
      if (f.wFormatTag == 0xFFFE && length >= 40) f.wFormatTag = ReadLE16(chunk + 32);
      bool bitsOk = f.wFormatTag == 1 ? (f.wBitsPerSample == 8 || f.wBitsPerSample == 16 ||
                                         f.wBitsPerSample == 24 || f.wBitsPerSample == 32)
                                      : (f.wFormatTag == 3 && f.wBitsPerSample == 32);
      if (!bitsOk || f.nChannels < 1 || f.nChannels > 8 || f.nSamplesPerSec < 1000 ||
          f.nSamplesPerSec > 384000 || f.nBlockAlign != f.nChannels * f.wBitsPerSample / 8) {
        return MCIERR_INVALID_FILE;
      }
      haveFormat = true;
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      if (!haveFormat) return MCIERR_INVALID_FILE;
      // A writer that stopped early leaves a length past the end: what is there is played.
      size_t take = std::min(length, available);
      take -= take % wave.format.nBlockAlign;
      wave.samples.assign(chunk + 8, chunk + 8 + take);
      return 0;
    }
    if (length > available) return MCIERR_INVALID_FILE;
    pos += 8 + length + (length & 1);
  }
  return MCIERR_INVALID_FILE;
}

class NullWaveSink final : public IWaveSink {
 public:
  bool Open(const WaveFormat& format) override {
    rate_ = format.nSamplesPerSec;
    return rate_ > 0;
  }
  bool Write(const BYTE*, size_t frameCount) override {
    Clock::SleepFor(std::chrono::nanoseconds(static_cast<int64_t>(frameCount) * 1000000000 / rate_));
    return true;
  }
  size_t Delay() override { return 0; }
  void Drain() override {}
  void Drop() override {}

 private:
  DWORD rate_ = 0;
};

std::mutex& FactoryLock() {
  static std::mutex lock;
  return lock;
}
WaveSinkFactory& Factory() {
  static WaveSinkFactory factory;
  return factory;
}


class WaveDevice {
 public:
  WaveDevice(std::u16string path, WaveData wave) : path_(std::move(path)), wave_(std::move(wave)) {}
  ~WaveDevice() { Stop(); }

  const std::u16string& path() const { return path_; }

  MCIERROR Play(DWORD flags, const MCI_PLAY_PARMS* parms) {
    size_t from = position_.load();
    if (flags & MCI_FROM) {
      if (!parms) return MCIERR_MISSING_PARAMETER;
      from = MsToFrames(parms->dwFrom);
      if (from > wave_.FrameCount()) return MCIERR_OUTOFRANGE;
    }
    size_t to = wave_.FrameCount();
    if (flags & MCI_TO) {
      if (!parms) return MCIERR_MISSING_PARAMETER;
      to = MsToFrames(parms->dwTo);
      if (to > wave_.FrameCount() || to < from) return MCIERR_OUTOFRANGE;
    }
    Stop();
    std::unique_ptr<IWaveSink> sink = OpenWaveSink(wave_.format);
    if (!sink) return MCIERR_HARDWARE;
    position_ = from;
    stop_ = false;
    playing_ = true;
    thread_ = std::thread([this, from, to, s = std::move(sink)]() mutable { Run(std::move(s), from, to); });
    return 0;
  }

  void Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    playing_ = false;
  }

  void SeekToStart() {
    Stop();
    position_ = 0;
  }

  DWORD LengthMs() const { return FramesToMs(wave_.FrameCount()); }
  DWORD PositionMs() const { return FramesToMs(position_.load()); }
  DWORD Mode() const { return playing_.load() ? MCI_MODE_PLAY : MCI_MODE_STOP; }

 private:
  size_t MsToFrames(DWORD ms) const {
    return static_cast<size_t>(static_cast<uint64_t>(ms) * wave_.format.nSamplesPerSec / 1000);
  }
  DWORD FramesToMs(size_t frames) const {
    return static_cast<DWORD>(static_cast<uint64_t>(frames) * 1000 / wave_.format.nSamplesPerSec);
  }

  // Writes about 20 ms at a time so that a stop is heard at once.
  void Run(std::unique_ptr<IWaveSink> sink, size_t from, size_t to) {
    const size_t chunk = std::max<size_t>(1, wave_.format.nSamplesPerSec / 50);
    const size_t align = wave_.format.nBlockAlign;
    size_t written = from;
    bool ok = true;
    while (written < to && !stop_.load()) {
      size_t n = std::min(chunk, to - written);
      if (!sink->Write(wave_.samples.data() + written * align, n)) {
        ok = false;
        break;
      }
      written += n;
      size_t delay = std::min(sink->Delay(), written - from);
      position_ = written - delay;
    }
    if (stop_.load() || !ok) {
      size_t delay = std::min(sink->Delay(), written - from);
      sink->Drop();
      position_ = written - delay;
    } else {
      sink->Drain();
      position_ = written;
    }
    playing_ = false;
  }

  std::u16string path_;
  WaveData wave_;
  std::atomic<size_t> position_{0};
  std::atomic<bool> playing_{false};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

class DeviceTable {
 public:
  static DeviceTable& Get() {
    static DeviceTable table;
    return table;
  }

  MCIERROR Open(DWORD flags, MCI_WAVE_OPEN_PARMSW* parms) {
    if (!parms) return MCIERR_MISSING_PARAMETER;
    if (!(flags & MCI_OPEN_TYPE)) return MCIERR_INVALID_DEVICE_NAME;
    bool isWave =
        (flags & MCI_OPEN_TYPE_ID)
            ? (reinterpret_cast<uintptr_t>(parms->lpstrDeviceType) & 0xFFFF) == MCI_DEVTYPE_WAVEFORM_AUDIO
            : parms->lpstrDeviceType && EqualsNoCase(parms->lpstrDeviceType, u"waveaudio");
    if (!isWave) return MCIERR_INVALID_DEVICE_NAME;
    if (!(flags & MCI_OPEN_ELEMENT) || !parms->lpstrElementName) return MCIERR_UNSUPPORTED_FUNCTION;
    std::u16string path = parms->lpstrElementName;
    {
      std::lock_guard<std::mutex> guard(lock_);
      for (const auto& [id, device] : devices_) {
        if (!(flags & MCI_OPEN_SHAREABLE) && device->path() == path) {
          parms->wDeviceID = id;
          return MCIERR_DEVICE_OPEN;
        }
      }
    }
    std::vector<BYTE> bytes;
    WaveData wave;
    if (MCIERROR error = ReadWholeFile(path.c_str(), bytes)) return error;
    if (MCIERROR error = ParseWave(bytes, wave)) return error;
    std::lock_guard<std::mutex> guard(lock_);
    MCIDEVICEID id = next_++;
    devices_[id] = std::make_shared<WaveDevice>(std::move(path), std::move(wave));
    parms->wDeviceID = id;
    return 0;
  }

  std::shared_ptr<WaveDevice> Find(MCIDEVICEID id) {
    std::lock_guard<std::mutex> guard(lock_);
    auto it = devices_.find(id);
    return it == devices_.end() ? nullptr : it->second;
  }

  std::shared_ptr<WaveDevice> Remove(MCIDEVICEID id) {
    std::lock_guard<std::mutex> guard(lock_);
    auto it = devices_.find(id);
    if (it == devices_.end()) return nullptr;
    std::shared_ptr<WaveDevice> device = it->second;
    devices_.erase(it);
    return device;
  }

 private:
  std::mutex lock_;
  std::map<MCIDEVICEID, std::shared_ptr<WaveDevice>> devices_;
  MCIDEVICEID next_ = 1;
};

}  // namespace

void SetWaveSinkFactory(WaveSinkFactory factory) {
  std::lock_guard<std::mutex> guard(FactoryLock());
  Factory() = std::move(factory);
}

std::unique_ptr<IWaveSink> OpenWaveSink(const WaveFormat& format) {
  WaveSinkFactory factory;
  {
    std::lock_guard<std::mutex> guard(FactoryLock());
    factory = Factory();
  }
  if (factory) {
    std::unique_ptr<IWaveSink> sink = factory();
    if (sink && sink->Open(format)) return sink;
    return nullptr;
  }
  if (std::unique_ptr<IWaveSink> alsa = CreateAlsaWaveSink(); alsa && alsa->Open(format)) return alsa;
  std::unique_ptr<IWaveSink> null = CreateNullWaveSink();
  null->Open(format);
  return null;
}

std::unique_ptr<IWaveSink> CreateNullWaveSink() {
  return std::make_unique<NullWaveSink>();
}

}  // namespace tx

MCIERROR mciSendCommandW(MCIDEVICEID deviceId, UINT message, DWORD_PTR flags, DWORD_PTR param) {
  using tx::DeviceTable;
  DeviceTable& table = DeviceTable::Get();
  if (message == MCI_OPEN)
    return table.Open(static_cast<DWORD>(flags), reinterpret_cast<MCI_WAVE_OPEN_PARMSW*>(param));
  if (message == MCI_CLOSE) {
    std::shared_ptr<tx::WaveDevice> device = table.Remove(deviceId);
    if (!device) return MCIERR_INVALID_DEVICE_ID;
    device->Stop();
    return 0;
  }
  std::shared_ptr<tx::WaveDevice> device = table.Find(deviceId);
  if (!device) return MCIERR_INVALID_DEVICE_ID;
  switch (message) {
    case MCI_PLAY:
      return device->Play(static_cast<DWORD>(flags), reinterpret_cast<const MCI_PLAY_PARMS*>(param));
    case MCI_STOP:
      device->Stop();
      return 0;
    case MCI_SEEK:
      if (!(flags & MCI_SEEK_TO_START)) return MCIERR_UNSUPPORTED_FUNCTION;
      device->SeekToStart();
      return 0;
    case MCI_SET: {
      auto* parms = reinterpret_cast<const MCI_SET_PARMS*>(param);
      if (!(flags & MCI_SET_TIME_FORMAT)) return 0;
      if (!parms) return MCIERR_MISSING_PARAMETER;
      return parms->dwTimeFormat == MCI_FORMAT_MILLISECONDS ? 0 : MCIERR_UNSUPPORTED_FUNCTION;
    }
    case MCI_STATUS: {
      auto* parms = reinterpret_cast<MCI_STATUS_PARMS*>(param);
      if (!parms || !(flags & MCI_STATUS_ITEM)) return MCIERR_MISSING_PARAMETER;
      switch (parms->dwItem) {
        case MCI_STATUS_LENGTH:
          parms->dwReturn = device->LengthMs();
          return 0;
        case MCI_STATUS_POSITION:
          parms->dwReturn = device->PositionMs();
          return 0;
        case MCI_STATUS_MODE:
          parms->dwReturn = device->Mode();
          return 0;
        default:
          return MCIERR_UNSUPPORTED_FUNCTION;
      }
    }
    default:
      return MCIERR_UNRECOGNIZED_COMMAND;
  }
}
