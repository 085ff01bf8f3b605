// The media control interface's "waveaudio" device, as far as the wave player drives it: open a
// PCM wave file, play it from a position in the background, pause and resume, stop, seek, close,
// and ask for length, position and mode in milliseconds; or open a new element, give it a PCM
// format, record into it and save it as a wave file. Sound goes to a wave sink (ALSA's default
// playback device, or a null sink that keeps time without sound when there is none) and comes
// from a wave source (ALSA's default capture device; recording fails without one).
#pragma once

#include <functional>
#include <memory>

#include "platform/base/base.h"

using MCIERROR = DWORD;
using MCIDEVICEID = UINT;

constexpr UINT MCI_OPEN = 0x0803;
constexpr UINT MCI_CLOSE = 0x0804;
constexpr UINT MCI_PLAY = 0x0806;
constexpr UINT MCI_SEEK = 0x0807;
constexpr UINT MCI_STOP = 0x0808;
constexpr UINT MCI_PAUSE = 0x0809;
constexpr UINT MCI_SET = 0x080D;
constexpr UINT MCI_RECORD = 0x080F;
constexpr UINT MCI_SAVE = 0x0813;
constexpr UINT MCI_STATUS = 0x0814;
constexpr UINT MCI_RESUME = 0x0855;
// The driver's configuration message; there is no driver dialog here.
constexpr UINT DRV_CONFIGURE = 0x0007;

constexpr DWORD MCI_NOTIFY = 0x00000001;
constexpr DWORD MCI_WAIT = 0x00000002;
constexpr DWORD MCI_FROM = 0x00000004;
constexpr DWORD MCI_TO = 0x00000008;
constexpr DWORD MCI_OPEN_SHAREABLE = 0x00000100;
constexpr DWORD MCI_OPEN_ELEMENT = 0x00000200;
constexpr DWORD MCI_OPEN_TYPE_ID = 0x00001000;
constexpr DWORD MCI_OPEN_TYPE = 0x00002000;
constexpr DWORD MCI_WAVE_OPEN_BUFFER = 0x00010000;
constexpr DWORD MCI_SEEK_TO_START = 0x00000100;
constexpr DWORD MCI_SEEK_TO_END = 0x00000200;
constexpr DWORD MCI_SAVE_FILE = 0x00000100;
constexpr DWORD MCI_WAVE_INPUT = 0x00400000;
constexpr DWORD MCI_WAVE_SET_FORMATTAG = 0x00010000;
constexpr DWORD MCI_WAVE_SET_CHANNELS = 0x00020000;
constexpr DWORD MCI_WAVE_SET_SAMPLESPERSEC = 0x00040000;
constexpr DWORD MCI_WAVE_SET_AVGBYTESPERSEC = 0x00080000;
constexpr DWORD MCI_WAVE_SET_BLOCKALIGN = 0x00100000;
constexpr DWORD MCI_WAVE_SET_BITSPERSAMPLE = 0x00200000;
constexpr DWORD MCI_SET_TIME_FORMAT = 0x00000400;
constexpr DWORD MCI_STATUS_ITEM = 0x00000100;

constexpr DWORD MCI_STATUS_LENGTH = 1;
constexpr DWORD MCI_STATUS_POSITION = 2;
constexpr DWORD MCI_STATUS_MODE = 4;
constexpr DWORD MCI_FORMAT_MILLISECONDS = 0;

constexpr DWORD MCI_MODE_NOT_READY = 524;
constexpr DWORD MCI_MODE_STOP = 525;
constexpr DWORD MCI_MODE_PLAY = 526;
constexpr DWORD MCI_MODE_RECORD = 527;
constexpr DWORD MCI_MODE_SEEK = 528;
constexpr DWORD MCI_MODE_PAUSE = 529;
constexpr DWORD MCI_MODE_OPEN = 530;

constexpr UINT MCI_DEVTYPE_WAVEFORM_AUDIO = 522;

constexpr MCIERROR MCIERR_INVALID_DEVICE_ID = 257;
constexpr MCIERROR MCIERR_UNRECOGNIZED_COMMAND = 261;
constexpr MCIERROR MCIERR_HARDWARE = 262;
constexpr MCIERROR MCIERR_INVALID_DEVICE_NAME = 263;
constexpr MCIERROR MCIERR_DEVICE_OPEN = 265;
constexpr MCIERROR MCIERR_MISSING_PARAMETER = 273;
constexpr MCIERROR MCIERR_UNSUPPORTED_FUNCTION = 274;
constexpr MCIERROR MCIERR_FILE_NOT_FOUND = 275;
constexpr MCIERROR MCIERR_OUTOFRANGE = 282;
constexpr MCIERROR MCIERR_FILE_NOT_SAVED = 286;
constexpr MCIERROR MCIERR_INVALID_FILE = 296;
constexpr MCIERROR MCIERR_NONAPPLICABLE_FUNCTION = 302;

struct MCI_GENERIC_PARMS {
  DWORD_PTR dwCallback;
};

struct MCI_WAVE_OPEN_PARMSW {
  DWORD_PTR dwCallback;
  MCIDEVICEID wDeviceID;
  LPCWSTR lpstrDeviceType;  // with MCI_OPEN_TYPE_ID the device type number in the low word
  LPCWSTR lpstrElementName;
  LPCWSTR lpstrAlias;
  DWORD dwBufferSeconds;
};

struct MCI_SET_PARMS {
  DWORD_PTR dwCallback;
  DWORD dwTimeFormat;
  DWORD dwAudio;
};

struct MCI_STATUS_PARMS {
  DWORD_PTR dwCallback;
  DWORD_PTR dwReturn;
  DWORD dwItem;
  DWORD dwTrack;
};

struct MCI_PLAY_PARMS {
  DWORD_PTR dwCallback;
  DWORD dwFrom;
  DWORD dwTo;
};

struct MCI_SEEK_PARMS {
  DWORD_PTR dwCallback;
  DWORD dwTo;
};

struct MCI_RECORD_PARMS {
  DWORD_PTR dwCallback;
  DWORD dwFrom;
  DWORD dwTo;
};

struct MCI_SAVE_PARMSW {
  DWORD_PTR dwCallback;
  LPCWSTR lpfilename;
};

struct MCI_WAVE_SET_PARMS {
  DWORD_PTR dwCallback;
  DWORD dwTimeFormat;
  DWORD dwAudio;
  UINT wInput;
  UINT wOutput;
  WORD wFormatTag;
  WORD wReserved2;
  WORD nChannels;
  WORD wReserved3;
  DWORD nSamplesPerSec;
  DWORD nAvgBytesPerSec;
  WORD nBlockAlign;
  WORD wReserved4;
  WORD wBitsPerSample;
  WORD wReserved5;
};

// Packed as the multimedia headers pack them: 14 and 16 bytes.
#pragma pack(push, 1)
struct WAVEFORMAT {
  WORD wFormatTag;
  WORD nChannels;
  DWORD nSamplesPerSec;
  DWORD nAvgBytesPerSec;
  WORD nBlockAlign;
};

struct PCMWAVEFORMAT {
  WAVEFORMAT wf;
  WORD wBitsPerSample;
};
#pragma pack(pop)
static_assert(sizeof(PCMWAVEFORMAT) == 16);

// Only the waveaudio device is known; opening the file that an open device already holds answers
// MCIERR_DEVICE_OPEN with that device's id, and an empty element name opens a new element (PCM,
// mono, 11,025 Hz, 8 bits until MCI_SET gives it another format, which it takes only while it is
// empty). MCI_PLAY and MCI_RECORD return at once and run in the background (MCI_NOTIFY sends
// nothing here); recording goes on from the current position, replacing what follows, until
// MCI_STOP or MCI_PAUSE. MCI_SAVE writes the element whole or not at all; only input 0 exists.
MCIERROR mciSendCommandW(MCIDEVICEID deviceId, UINT message, DWORD_PTR flags, DWORD_PTR param);
// The text of an MCI error, cut to the buffer; FALSE for a code without one.
BOOL mciGetErrorStringW(MCIERROR error, LPWSTR text, UINT length);

namespace tx {

struct WaveFormat {
  WORD wFormatTag;  // 1 PCM, 3 IEEE float
  WORD nChannels;
  DWORD nSamplesPerSec;
  WORD wBitsPerSample;
  WORD nBlockAlign;
};

// Where a playing device writes its frames, from its own thread.
class IWaveSink {
 public:
  virtual ~IWaveSink() = default;
  virtual bool Open(const WaveFormat& format) = 0;
  // Blocks until the frames are queued, at about the pace they are heard.
  virtual bool Write(const BYTE* frames, size_t frameCount) = 0;
  // Frames queued but not yet heard.
  virtual size_t Delay() = 0;
  // Waits until everything queued was heard; Drop discards it.
  virtual void Drain() = 0;
  virtual void Drop() = 0;
};

// Sinks for devices opened from now on; an empty factory restores the default (ALSA's default
// device when it opens, else the null sink).
using WaveSinkFactory = std::function<std::unique_ptr<IWaveSink>()>;
void SetWaveSinkFactory(WaveSinkFactory factory);
std::unique_ptr<IWaveSink> CreateNullWaveSink();
// An opened sink for the format as the factory gives it (by default ALSA's, else the null sink,
// which keeps time); null when the factory's sink does not open.
std::unique_ptr<IWaveSink> OpenWaveSink(const WaveFormat& format);
// Null when ALSA has no playback device for the format.
std::unique_ptr<IWaveSink> CreateAlsaWaveSink();

// Where a recording device takes its frames from, on its own thread.
class IWaveSource {
 public:
  virtual ~IWaveSource() = default;
  virtual bool Open(const WaveFormat& format) = 0;
  // Blocks until frameCount frames arrived, at about the pace they are captured.
  virtual bool Read(BYTE* frames, size_t frameCount) = 0;
};

// Sources for recordings started from now on; an empty factory restores the default (ALSA's
// default capture device).
using WaveSourceFactory = std::function<std::unique_ptr<IWaveSource>()>;
void SetWaveSourceFactory(WaveSourceFactory factory);
// Silence at the pace of the clock.
std::unique_ptr<IWaveSource> CreateNullWaveSource();
std::unique_ptr<IWaveSource> CreateAlsaWaveSource();

}  // namespace tx
