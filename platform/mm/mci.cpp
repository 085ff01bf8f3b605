/*
 * Carries out MCI commands for wave audio. mciSendCommandW finds a device by its id in a table and
 * calls the method for the message; the device keeps its frames in memory and runs one worker
 * thread while it plays or records. The worker moves frames to a sink or from a source and reports
 * position and state through atomics, while a lock guards the frames a recording adds. Before a
 * new worker starts, the old one must have been joined, which Stop does. Sinks and sources come
 * from a factory if one is set, else from ALSA, and playback without a sound card falls back to a
 * silent sink that keeps time.
 */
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

// 256 MiB, the limit for a file that is read and for the frames a recording gathers.
constexpr DWORD kMaxWaveBytes = 256u << 20;

// FrameCount divides by nBlockAlign, so a format must be in place first; ParseWave and SetFormat
// accept none with a block of zero bytes. 400 bytes in blocks of 4 are 100 frames.
struct WaveData {
  WaveFormat format{};
  std::vector<BYTE> samples;  // whole frames only
  size_t FrameCount() const { return samples.size() / format.nBlockAlign; }
};

DWORD ReadLE32(const BYTE* p) {
  // The bytes 44 AC 00 00 give 0xAC44 = 44100. The top byte is widened to DWORD before its shift
  // because a value of 128 or more would run into the sign bit of an int.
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
    // A short read counts as a bad file, so the parser never sees a buffer whose tail was not
    // filled.
    if (!ReadFile(file, bytes.data(), size, &read, nullptr) || read != size) result = MCIERR_INVALID_FILE;
  }
  CloseHandle(file);
  return result;
}

// RIFF/WAVE with a PCM or float "fmt " chunk and a "data" chunk; every length is checked against
// what the file holds.
MCIERROR ParseWave(const std::vector<BYTE>& bytes, WaveData& wave) {
  // The size test comes first so that the two comparisons stay inside the buffer.
  if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
      std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
    return MCIERR_INVALID_FILE;
  }
  bool haveFormat = false;
  size_t pos = 12;
  // A chunk has an 8-byte header. The condition guarantees that it is there and that the
  // subtraction for available cannot wrap below zero.
  while (pos + 8 <= bytes.size()) {
    const BYTE* chunk = bytes.data() + pos;
    size_t length = ReadLE32(chunk + 4);
    size_t available = bytes.size() - pos - 8;
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      // The fields read below take up the first 16 bytes of the chunk's data.
      if (length < 16 || length > available) return MCIERR_INVALID_FILE;
      WaveFormat& f = wave.format;
      f.wFormatTag = ReadLE16(chunk + 8);
      f.nChannels = ReadLE16(chunk + 10);
      f.nSamplesPerSec = ReadLE32(chunk + 12);
      f.nBlockAlign = ReadLE16(chunk + 20);
      f.wBitsPerSample = ReadLE16(chunk + 22);
      // Under this tag the real one stands at byte 24 of the chunk's data, which is chunk + 32. If
      // the chunk is too short for it, the tag stays as it is and the next test refuses it.
      if (f.wFormatTag == 0xFFFE && length >= 40) f.wFormatTag = ReadLE16(chunk + 32);
      bool bitsOk = f.wFormatTag == 1 ? (f.wBitsPerSample == 8 || f.wBitsPerSample == 16 ||
                                         f.wBitsPerSample == 24 || f.wBitsPerSample == 32)
                                      : (f.wFormatTag == 3 && f.wBitsPerSample == 32);
      // Later code relies on these limits: rate and block size are divisors. The block must match
      // the other fields, for example 2 channels of 16 bits make 4 bytes.
      if (!bitsOk || f.nChannels < 1 || f.nChannels > 8 || f.nSamplesPerSec < 1000 ||
          f.nSamplesPerSec > 384000 || f.nBlockAlign != f.nChannels * f.wBitsPerSample / 8) {
        return MCIERR_INVALID_FILE;
      }
      haveFormat = true;
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      // The frames cannot be cut to whole blocks before the block size is known, so the format has
      // to come first.
      if (!haveFormat) return MCIERR_INVALID_FILE;
      // A writer that stopped early leaves a length past the end: what is there is played.
      size_t take = std::min(length, available);
      // Drops a partial last frame: 10 bytes in blocks of 4 leave 8.
      take -= take % wave.format.nBlockAlign;
      wave.samples.assign(chunk + 8, chunk + 8 + take);
      return 0;
    }
    if (length > available) return MCIERR_INVALID_FILE;
    // Chunks start at even offsets: one with 5 bytes of data takes 8 + 5 + 1 = 14. The test above
    // keeps a huge length from overflowing pos.
    pos += 8 + length + (length & 1);
  }
  return MCIERR_INVALID_FILE;
}

// Takes as long over the frames as a real device would, so that position and end of play come at
// the right time without any sound.
class NullWaveSink final : public IWaveSink {
 public:
  bool Open(const WaveFormat& format) override {
    m_rate = format.nSamplesPerSec;
    // Write divides by the rate, so zero is refused here.
    return m_rate > 0;
  }
  bool Write(const BYTE*, size_t frameCount) override {
    // 441 frames at 44100 Hz sleep 10 ms. The product is formed in 64 bits and before the
    // division, to keep the precision.
    Clock::SleepFor(std::chrono::nanoseconds(static_cast<int64_t>(frameCount) * 1000000000 / m_rate));
    return true;
  }
  // Write returns only when the time of its frames has passed, so nothing is ever queued.
  size_t Delay() override { return 0; }
  void Drain() override {}
  void Drop() override {}

 private:
  DWORD m_rate = 0;
};

// One lock for both factories. As function statics, the lock and the factories exist at first use,
// even when a static initializer elsewhere sets a factory.
std::mutex& FactoryLock() {
  static std::mutex lock;
  return lock;
}
WaveSinkFactory& Factory() {
  static WaveSinkFactory factory;
  return factory;
}

// Delivers silence at the pace of the format, so that a recording grows in real time.
class NullWaveSource final : public IWaveSource {
 public:
  bool Open(const WaveFormat& format) override {
    m_format = format;
    return format.nSamplesPerSec > 0;
  }
  bool Read(BYTE* frames, size_t frameCount) override {
    Clock::SleepFor(
        std::chrono::nanoseconds(static_cast<int64_t>(frameCount) * 1000000000 / m_format.nSamplesPerSec));
    // Unsigned 8-bit silence is the middle value.
    std::memset(frames, m_format.wBitsPerSample == 8 ? 0x80 : 0, frameCount * m_format.nBlockAlign);
    return true;
  }

 private:
  WaveFormat m_format{};
};

WaveSourceFactory& SourceFactory() {
  static WaveSourceFactory factory;
  return factory;
}

std::unique_ptr<IWaveSource> OpenSource(const WaveFormat& format) {
  WaveSourceFactory factory;
  {
    // The factory is copied under the lock and called outside it, so it may itself call the
    // setters without a deadlock.
    std::lock_guard<std::mutex> guard(FactoryLock());
    factory = SourceFactory();
  }
  std::unique_ptr<IWaveSource> source = factory ? factory() : CreateAlsaWaveSource();
  // Unlike OpenWaveSink there is no fall back to silence: without a working device the caller gets
  // null and Record reports a hardware error.
  if (source && source->Open(format)) return source;
  return nullptr;
}

// A whole RIFF/WAVE file of PCM frames: the 44-byte header, the frames, a pad byte when odd.
std::vector<BYTE> WaveFileBytes(const WaveFormat& f, const std::vector<BYTE>& samples) {
  // Zero-filled, so the pad byte needs no step of its own. With 101 bytes of samples the file has
  // 44 + 101 + 1 = 146 bytes.
  std::vector<BYTE> out(44 + samples.size() + (samples.size() & 1), 0);
  auto put16 = [&](size_t at, uint32_t v) {
    out[at] = static_cast<BYTE>(v);
    out[at + 1] = static_cast<BYTE>(v >> 8);
  };
  // Writes the low half first, which gives the little-endian order of the format on any machine.
  auto put32 = [&](size_t at, uint32_t v) {
    put16(at, v & 0xFFFF);
    put16(at + 2, v >> 16);
  };
  std::memcpy(&out[0], "RIFF", 4);
  // The outer length leaves out its own 8-byte header but counts the pad byte: 138 for the file of
  // 146 bytes. The data length further down is 101, without the pad.
  put32(4, static_cast<uint32_t>(out.size() - 8));
  std::memcpy(&out[8], "WAVEfmt ", 8);
  put32(16, 16);
  put16(20, f.wFormatTag);
  put16(22, f.nChannels);
  put32(24, f.nSamplesPerSec);
  put32(28, f.nSamplesPerSec * f.nBlockAlign);
  put16(32, f.nBlockAlign);
  put16(34, f.wBitsPerSample);
  std::memcpy(&out[36], "data", 4);
  put32(40, static_cast<uint32_t>(samples.size()));
  // Without samples the buffer ends at 44, and an element there must not be touched.
  if (!samples.empty()) std::memcpy(&out[44], samples.data(), samples.size());
  return out;
}

// Written beside the target and moved over it.
MCIERROR WriteWaveFile(LPCWSTR path, const std::vector<BYTE>& bytes) {
  if (!path || !*path) return MCIERR_FILE_NOT_SAVED;
  // The temporary file is in the target's own directory, so the move is a rename, and a failed
  // write leaves an existing target as it was.
  std::u16string temp = std::u16string(path) + u".part";
  HANDLE file = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return MCIERR_FILE_NOT_SAVED;
  DWORD written = 0;
  bool ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
            written == bytes.size();
  // The file was opened without sharing and must be closed before it can be moved.
  CloseHandle(file);
  if (!ok || !MoveFileExW(temp.c_str(), path, MOVEFILE_REPLACE_EXISTING)) {
    DeleteFileW(temp.c_str());
    return MCIERR_FILE_NOT_SAVED;
  }
  return 0;
}

// One opened wave: its frames, a position in frames and at most one worker. The command methods
// start and join the worker; it uses this object directly and must not outlive it.
class WaveDevice {
 public:
  WaveDevice(std::u16string path, WaveData wave) : m_path(std::move(path)), m_wave(std::move(wave)) {}
  // The worker runs on members of this object, and destroying a std::thread that was not joined
  // ends the program.
  ~WaveDevice() { Stop(); }

  const std::u16string& path() const { return m_path; }

  MCIERROR Play(DWORD flags, const MCI_PLAY_PARMS* parms) {
    size_t frames = FrameCount();
    // Without MCI_FROM playing goes on from the present position. After a run to the end that is
    // the last frame, so nothing is heard until a seek or an explicit start.
    size_t from = m_position.load();
    if (flags & MCI_FROM) {
      if (!parms) return MCIERR_MISSING_PARAMETER;
      from = MsToFrames(parms->dwFrom);
      if (from > frames) return MCIERR_OUTOFRANGE;
    }
    size_t to = frames;
    if (flags & MCI_TO) {
      if (!parms) return MCIERR_MISSING_PARAMETER;
      to = MsToFrames(parms->dwTo);
      if (to > frames || to < from) return MCIERR_OUTOFRANGE;
    }
    // Stopped only after the parameters have passed, so a refused command does not disturb what is
    // running.
    Stop();
    return StartPlaying(from, to);
  }

  MCIERROR Record() {
    Stop();
    // Opened before the frames are cut: without a source the recording made so far stays whole.
    std::unique_ptr<IWaveSource> source = OpenSource(m_wave.format);
    if (!source) return MCIERR_HARDWARE;
    {
      std::lock_guard<std::mutex> guard(m_samplesLock);
      // A recording replaces everything from the position on. At frame 100 with blocks of 4 bytes
      // the first 400 bytes stay, and new frames are appended to them.
      m_wave.samples.resize(std::min(m_wave.samples.size(), m_position.load() * m_wave.format.nBlockAlign));
    }
    // Both are set before the thread starts. Set afterwards, they could overwrite the kNothing of
    // a worker that ended at once.
    m_stop = false;
    m_running = Running::kRecording;
    // The source can only be moved, so the lambda owns it and is mutable to pass it on.
    m_thread = std::thread([this, s = std::move(source)]() mutable { RunRecording(std::move(s)); });
    return 0;
  }

  // Stops playing or recording where it is, keeping the position.
  void Stop() {
    m_stop = true;
    // Also needed when the worker has ended by itself: the thread stays joinable, and assigning a
    // new one over it would end the program. A running worker notices the flag after its present
    // chunk.
    if (m_thread.joinable()) m_thread.join();
    m_running = Running::kNothing;
    m_paused = Running::kNothing;
  }

  MCIERROR Pause() {
    Running running = m_running.load();
    // Pausing twice is no error; pausing when nothing was started is.
    if (running == Running::kNothing)
      return m_paused != Running::kNothing ? 0 : MCIERR_NONAPPLICABLE_FUNCTION;
    Stop();
    // Set after Stop, which clears it. A pause is a full stop that remembers what to resume.
    m_paused = running;
    return 0;
  }

  MCIERROR Resume() {
    Running paused = m_paused;
    // Record clears m_paused through its Stop and goes on at the position, so nothing recorded
    // before the pause is lost.
    if (paused == Running::kRecording) return Record();
    if (paused == Running::kPlaying) {
      m_paused = Running::kNothing;
      // m_playTo keeps the end that the first Play was given. Pause has already joined the worker,
      // as StartPlaying requires.
      return StartPlaying(m_position.load(), m_playTo);
    }
    return MCIERR_NONAPPLICABLE_FUNCTION;
  }

  MCIERROR Seek(DWORD flags, const MCI_SEEK_PARMS* parms) {
    size_t target = 0;
    // MCI_SEEK_TO_END wins over MCI_TO, and MCI_SEEK_TO_START leaves the target at 0.
    if (flags & MCI_SEEK_TO_END) {
      target = FrameCount();
    } else if (flags & MCI_TO) {
      if (!parms) return MCIERR_MISSING_PARAMETER;
      target = MsToFrames(parms->dwTo);
      if (target > FrameCount()) return MCIERR_OUTOFRANGE;
    } else if (!(flags & MCI_SEEK_TO_START)) {
      return MCIERR_MISSING_PARAMETER;
    }
    Stop();
    // After Stop, because a worker still running would write its own position over this one.
    m_position = target;
    return 0;
  }

  MCIERROR Save(const MCI_SAVE_PARMSW* parms) {
    if (!parms) return MCIERR_MISSING_PARAMETER;
    // A recording is ended first so that the file holds all of it. Playback goes on: it only reads
    // the frames.
    if (m_running.load() == Running::kRecording) Stop();
    std::vector<BYTE> bytes;
    {
      // The lock covers only the copying in memory, not the writing to disk.
      std::lock_guard<std::mutex> guard(m_samplesLock);
      bytes = WaveFileBytes(m_wave.format, m_wave.samples);
    }
    return WriteWaveFile(parms->lpfilename, bytes);
  }

  // Only while the element holds nothing and nothing runs; the fields not flagged stay.
  MCIERROR SetFormat(DWORD flags, const MCI_WAVE_SET_PARMS* parms) {
    if (!parms) return MCIERR_MISSING_PARAMETER;
    if (m_running.load() != Running::kNothing || FrameCount() > 0) return MCIERR_NONAPPLICABLE_FUNCTION;
    // Changes go to a copy, so a refused request leaves the old format untouched.
    WaveFormat f = m_wave.format;
    DWORD average = f.nSamplesPerSec * f.nBlockAlign;
    if (flags & MCI_WAVE_SET_FORMATTAG) f.wFormatTag = parms->wFormatTag;
    if (flags & MCI_WAVE_SET_CHANNELS) f.nChannels = parms->nChannels;
    if (flags & MCI_WAVE_SET_SAMPLESPERSEC) f.nSamplesPerSec = parms->nSamplesPerSec;
    if (flags & MCI_WAVE_SET_AVGBYTESPERSEC) average = parms->nAvgBytesPerSec;
    if (flags & MCI_WAVE_SET_BLOCKALIGN) f.nBlockAlign = parms->nBlockAlign;
    if (flags & MCI_WAVE_SET_BITSPERSAMPLE) f.wBitsPerSample = parms->wBitsPerSample;
    // When the caller gives no average, it follows from the new rate and block and always passes
    // the test below.
    if (!(flags & MCI_WAVE_SET_AVGBYTESPERSEC)) average = f.nSamplesPerSec * f.nBlockAlign;
    // The fields must agree after the change. Going from mono 8-bit to two channels without also
    // setting the block to 2 is refused, since 1 is not 2 * 8 / 8.
    if (f.wFormatTag != 1 || (f.wBitsPerSample != 8 && f.wBitsPerSample != 16) || f.nChannels < 1 ||
        f.nChannels > 8 || f.nSamplesPerSec < 1000 || f.nSamplesPerSec > 384000 ||
        f.nBlockAlign != f.nChannels * f.wBitsPerSample / 8 || average != f.nSamplesPerSec * f.nBlockAlign) {
      return MCIERR_OUTOFRANGE;
    }
    m_wave.format = f;
    return 0;
  }

  DWORD LengthMs() const { return FramesToMs(FrameCount()); }
  DWORD PositionMs() const { return FramesToMs(m_position.load()); }
  DWORD Mode() const {
    switch (m_running.load()) {
      case Running::kPlaying:
        return MCI_MODE_PLAY;
      case Running::kRecording:
        return MCI_MODE_RECORD;
      // A paused device has no worker, so only m_paused tells a pause from a stop.
      default:
        return m_paused != Running::kNothing ? MCI_MODE_PAUSE : MCI_MODE_STOP;
    }
  }

 private:
  enum class Running { kNothing, kPlaying, kRecording };

  // Takes the lock, which is not recursive: code that already holds it must ask m_wave directly,
  // as RunRecording does.
  size_t FrameCount() const {
    std::lock_guard<std::mutex> guard(m_samplesLock);
    return m_wave.FrameCount();
  }
  // Rounds down, as FramesToMs does: at 11025 Hz 500 ms are 5512 frames, and those read back as
  // 499 ms. The 64-bit product keeps long waves from overflowing.
  size_t MsToFrames(DWORD ms) const {
    return static_cast<size_t>(static_cast<uint64_t>(ms) * m_wave.format.nSamplesPerSec / 1000);
  }
  DWORD FramesToMs(size_t frames) const {
    return static_cast<DWORD>(static_cast<uint64_t>(frames) * 1000 / m_wave.format.nSamplesPerSec);
  }

  // The caller must have joined the last worker. The sink is opened first, so a failure leaves
  // position and end as they were.
  MCIERROR StartPlaying(size_t from, size_t to) {
    std::unique_ptr<IWaveSink> sink = OpenWaveSink(m_wave.format);
    if (!sink) return MCIERR_HARDWARE;
    m_position = from;
    m_playTo = to;
    m_stop = false;
    m_running = Running::kPlaying;
    m_thread =
        std::thread([this, from, to, s = std::move(sink)]() mutable { RunPlaying(std::move(s), from, to); });
    return 0;
  }

  // Writes about 20 ms at a time so that a stop is heard at once.
  void RunPlaying(std::unique_ptr<IWaveSink> sink, size_t from, size_t to) {
    // A fiftieth of a second, for example 882 frames at 44100 Hz.
    const size_t chunk = std::max<size_t>(1, m_wave.format.nSamplesPerSec / 50);
    const size_t align = m_wave.format.nBlockAlign;
    size_t written = from;
    bool ok = true;
    while (written < to && !m_stop.load()) {
      size_t n = std::min(chunk, to - written);
      // Read without the lock: nothing changes the frames during playback, since Record joins this
      // worker first and SetFormat refuses while it runs.
      if (!sink->Write(m_wave.samples.data() + written * align, n)) {
        ok = false;
        break;
      }
      written += n;
      // The position is what has been heard and not what was handed over: with 4410 frames written
      // and 882 still queued it is 3528. The limit keeps it from falling before the start.
      size_t delay = std::min(sink->Delay(), written - from);
      m_position = written - delay;
    }
    if (m_stop.load() || !ok) {
      // The queue must be measured before Drop empties it, or frames that were never heard would
      // count as played and a resume would skip them.
      size_t delay = std::min(sink->Delay(), written - from);
      sink->Drop();
      m_position = written - delay;
    } else {
      // Waits for the queued rest, so the device reports that it stopped only when the sound is
      // over.
      sink->Drain();
      m_position = written;
    }
    m_running = Running::kNothing;
  }

  // Reads about 20 ms at a time, up to the size a wave file can hold.
  void RunRecording(std::unique_ptr<IWaveSource> source) {
    const size_t align = m_wave.format.nBlockAlign;
    std::vector<BYTE> chunk(std::max<size_t>(1, m_wave.format.nSamplesPerSec / 50) * align);
    while (!m_stop.load()) {
      if (!source->Read(chunk.data(), chunk.size() / align)) break;
      // Locked only after the read, so that asking for the length or saving never waits for the
      // device.
      std::lock_guard<std::mutex> guard(m_samplesLock);
      // A full recording ends here by itself and keeps what it has; the chunk that would pass the
      // limit is dropped.
      if (m_wave.samples.size() + chunk.size() > kMaxWaveBytes) break;
      m_wave.samples.insert(m_wave.samples.end(), chunk.begin(), chunk.end());
      m_position = m_wave.FrameCount();
    }
    m_running = Running::kNothing;
  }

  std::u16string m_path;
  WaveData m_wave;
  mutable std::mutex m_samplesLock;  // the frames, while a recording adds to them
  // In frames. It outlives the worker, so Play, Record and Resume can go on from it.
  std::atomic<size_t> m_position{0};
  size_t m_playTo = 0;
  // Set by the command that starts a worker and cleared by the worker when it ends, so Mode shows
  // the end without any command.
  std::atomic<Running> m_running{Running::kNothing};
  // Used by the command methods only and never by the worker, so it is not atomic.
  Running m_paused = Running::kNothing;
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
};

// The open devices by id. They are shared, so a command still working on a device keeps it alive
// when another thread closes it.
class DeviceTable {
 public:
  static DeviceTable& Get() {
    static DeviceTable table;
    return table;
  }

  MCIERROR Open(DWORD flags, MCI_WAVE_OPEN_PARMSW* parms) {
    if (!parms) return MCIERR_MISSING_PARAMETER;
    if (!(flags & MCI_OPEN_TYPE)) return MCIERR_INVALID_DEVICE_NAME;
    // With MCI_OPEN_TYPE_ID the pointer field carries a number in its low word and must not be
    // read as a string.
    bool isWave =
        (flags & MCI_OPEN_TYPE_ID)
            ? (reinterpret_cast<uintptr_t>(parms->lpstrDeviceType) & 0xFFFF) == MCI_DEVTYPE_WAVEFORM_AUDIO
            : parms->lpstrDeviceType && EqualsNoCase(parms->lpstrDeviceType, u"waveaudio");
    if (!isWave) return MCIERR_INVALID_DEVICE_NAME;
    if (!(flags & MCI_OPEN_ELEMENT) || !parms->lpstrElementName) return MCIERR_UNSUPPORTED_FUNCTION;
    std::u16string path = parms->lpstrElementName;
    if (path.empty()) {
      WaveData wave;
      // An empty element name opens a wave with no frames, to be recorded into: mono PCM with 8
      // bits at 11025 Hz, which SetFormat can change while it is still empty.
      wave.format = WaveFormat{1, 1, 11025, 8, 1};
      std::lock_guard<std::mutex> guard(m_lock);
      MCIDEVICEID id = m_next++;
      m_devices[id] = std::make_shared<WaveDevice>(std::move(path), std::move(wave));
      parms->wDeviceID = id;
      return 0;
    }
    {
      std::lock_guard<std::mutex> guard(m_lock);
      for (const auto& [id, device] : m_devices) {
        // A file that is already open is refused unless the caller asks for sharing, and the id of
        // the device holding it is handed back with the error.
        if (!(flags & MCI_OPEN_SHAREABLE) && device->path() == path) {
          parms->wDeviceID = id;
          return MCIERR_DEVICE_OPEN;
        }
      }
    }
    std::vector<BYTE> bytes;
    WaveData wave;
    // Read and parsed without the lock, so a slow disk does not hold up commands to other devices.
    // A failed open uses up no id.
    if (MCIERROR error = ReadWholeFile(path.c_str(), bytes)) return error;
    if (MCIERROR error = ParseWave(bytes, wave)) return error;
    std::lock_guard<std::mutex> guard(m_lock);
    MCIDEVICEID id = m_next++;
    m_devices[id] = std::make_shared<WaveDevice>(std::move(path), std::move(wave));
    parms->wDeviceID = id;
    return 0;
  }

  std::shared_ptr<WaveDevice> Find(MCIDEVICEID id) {
    std::lock_guard<std::mutex> guard(m_lock);
    auto it = m_devices.find(id);
    return it == m_devices.end() ? nullptr : it->second;
  }

  // Hands the device to the caller, who can then stop it without holding the table's lock during
  // the join.
  std::shared_ptr<WaveDevice> Remove(MCIDEVICEID id) {
    std::lock_guard<std::mutex> guard(m_lock);
    auto it = m_devices.find(id);
    if (it == m_devices.end()) return nullptr;
    std::shared_ptr<WaveDevice> device = it->second;
    m_devices.erase(it);
    return device;
  }

 private:
  std::mutex m_lock;
  std::map<MCIDEVICEID, std::shared_ptr<WaveDevice>> m_devices;
  MCIDEVICEID m_next = 1;
};

}  // namespace

// Takes effect at the next open; a sink in use stays. An empty factory brings back the default
// choice.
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
    // A factory that was set has the last word: if its sink fails there is no fall back to ALSA or
    // to silence.
    std::unique_ptr<IWaveSink> sink = factory();
    if (sink && sink->Open(format)) return sink;
    return nullptr;
  }
  if (std::unique_ptr<IWaveSink> alsa = CreateAlsaWaveSink(); alsa && alsa->Open(format)) return alsa;
  std::unique_ptr<IWaveSink> null = CreateNullWaveSink();
  // The silent sink refuses only a rate of zero, which the format checks rule out.
  null->Open(format);
  return null;
}

std::unique_ptr<IWaveSink> CreateNullWaveSink() {
  return std::make_unique<NullWaveSink>();
}

void SetWaveSourceFactory(WaveSourceFactory factory) {
  std::lock_guard<std::mutex> guard(FactoryLock());
  SourceFactory() = std::move(factory);
}

std::unique_ptr<IWaveSource> CreateNullWaveSource() {
  return std::make_unique<NullWaveSource>();
}

}  // namespace tx

MCIERROR mciSendCommandW(MCIDEVICEID deviceId, UINT message, DWORD_PTR flags, DWORD_PTR param) {
  using tx::DeviceTable;
  DeviceTable& table = DeviceTable::Get();
  if (message == MCI_OPEN)
    return table.Open(static_cast<DWORD>(flags), reinterpret_cast<MCI_WAVE_OPEN_PARMSW*>(param));
  if (message == MCI_CLOSE) {
    // Taken out of the table first, so no later command can find the device while its worker is
    // being joined.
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
      return device->Seek(static_cast<DWORD>(flags), reinterpret_cast<const MCI_SEEK_PARMS*>(param));
    case MCI_RECORD:
      // Recording starts at the position only, so a range is refused, not ignored.
      if (flags & (MCI_FROM | MCI_TO)) return MCIERR_UNSUPPORTED_FUNCTION;
      return device->Record();
    case MCI_PAUSE:
      return device->Pause();
    case MCI_RESUME:
      return device->Resume();
    case MCI_SAVE:
      if (!(flags & MCI_SAVE_FILE)) return MCIERR_MISSING_PARAMETER;
      return device->Save(reinterpret_cast<const MCI_SAVE_PARMSW*>(param));
    case MCI_SET: {
      auto* parms = reinterpret_cast<const MCI_WAVE_SET_PARMS*>(param);
      if (!parms) return MCIERR_MISSING_PARAMETER;
      // Times are converted to and from milliseconds throughout, so no other unit is accepted.
      if ((flags & MCI_SET_TIME_FORMAT) && parms->dwTimeFormat != MCI_FORMAT_MILLISECONDS)
        return MCIERR_UNSUPPORTED_FUNCTION;
      // Input 0 is the only one offered: recording uses the default device.
      if ((flags & MCI_WAVE_INPUT) && parms->wInput != 0) return MCIERR_OUTOFRANGE;
      constexpr DWORD kFormatFlags = MCI_WAVE_SET_FORMATTAG | MCI_WAVE_SET_CHANNELS | MCI_WAVE_SET_SAMPLESPERSEC |
                                     MCI_WAVE_SET_AVGBYTESPERSEC | MCI_WAVE_SET_BLOCKALIGN |
                                     MCI_WAVE_SET_BITSPERSAMPLE;
      if (flags & kFormatFlags) return device->SetFormat(static_cast<DWORD>(flags), parms);
      // Settings that are none of the format fields are accepted without effect.
      return 0;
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

BOOL mciGetErrorStringW(MCIERROR error, LPWSTR text, UINT length) {
  static const std::map<MCIERROR, const char16_t*> kTexts = {
      {MCIERR_INVALID_DEVICE_ID, u"Invalid device identifier."},
      {MCIERR_UNRECOGNIZED_COMMAND, u"The command is not recognized."},
      {MCIERR_HARDWARE, u"The sound device is not ready or not present."},
      {MCIERR_INVALID_DEVICE_NAME, u"The device name is not known."},
      {MCIERR_DEVICE_OPEN, u"The device is already open."},
      {MCIERR_MISSING_PARAMETER, u"A parameter of the command is missing."},
      {MCIERR_UNSUPPORTED_FUNCTION, u"The device cannot carry out the command."},
      {MCIERR_FILE_NOT_FOUND, u"The file cannot be found."},
      {MCIERR_OUTOFRANGE, u"The value is out of range."},
      {MCIERR_FILE_NOT_SAVED, u"The file was not saved."},
      {MCIERR_INVALID_FILE, u"The file is not a wave file this device can play."},
      {MCIERR_NONAPPLICABLE_FUNCTION, u"The command does not apply in the device's present state."},
  };
  if (!text || length == 0) return FALSE;
  auto it = kTexts.find(error);
  std::u16string message = it == kTexts.end() ? u"" : it->second;
  // Leaves room for the ending zero: a buffer of 10 gets at most 9 characters. A length of 0 was
  // turned away above, so the subtraction cannot wrap.
  size_t n = std::min<size_t>(message.size(), length - 1);
  std::copy_n(message.data(), n, text);
  text[n] = 0;
  // FALSE tells the caller that the code is unknown; the buffer is terminated in that case too.
  return it != kTexts.end();
}
