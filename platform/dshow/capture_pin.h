// The output pin of a capture device: a push stream with a fixed list of formats, which
// IAMStreamConfig lists and chooses from and IKsPropertySet names the category of.
#pragma once

#include <chrono>
#include <vector>

#include "platform/dshow/source.h"

namespace tx::dshow {

class CCapturePin : public CSourceStream, public IAMStreamConfig, public IKsPropertySet {
 public:
  struct Capability {
    CMediaType type;
    std::vector<BYTE> caps;  // VIDEO_STREAM_CONFIG_CAPS or AUDIO_STREAM_CONFIG_CAPS
  };

  CCapturePin(HRESULT* phr, CSource* filter, LPCWSTR pinName, const GUID& category,
              std::vector<Capability> capabilities);

  HRESULT QueryInterface(REFIID riid, void** ppv) override { return NonDelegatingQueryInterface(riid, ppv); }
  ULONG AddRef() override { return NonDelegatingAddRef(); }
  ULONG Release() override { return NonDelegatingRelease(); }
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  HRESULT CheckMediaType(const CMediaType* mt) override;
  HRESULT GetMediaType(int position, CMediaType* mt) override;
  HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;

  // IAMStreamConfig
  HRESULT SetFormat(AM_MEDIA_TYPE* mt) override;
  HRESULT GetFormat(AM_MEDIA_TYPE** mt) override;
  HRESULT GetNumberOfCapabilities(int* count, int* size) override;
  HRESULT GetStreamCaps(int index, AM_MEDIA_TYPE** mt, BYTE* caps) override;

  // IKsPropertySet: the pin category, read only.
  HRESULT Set(REFGUID set, DWORD id, LPVOID instance, DWORD instanceLength, LPVOID data,
              DWORD dataLength) override;
  HRESULT Get(REFGUID set, DWORD id, LPVOID instance, DWORD instanceLength, LPVOID data, DWORD dataLength,
              DWORD* returned) override;
  HRESULT QuerySupported(REFGUID set, DWORD id, DWORD* support) override;

  const GUID& Category() const { return m_category; }
  // The start time of a frame captured now: its stream time while the filter runs (untimed
  // without a clock). A frame captured while paused waits for the run and opens the stream at 0;
  // stamped with the paused filter's stream time it would be held back by however long the
  // clock had been going.
  REFERENCE_TIME CaptureTime(REFERENCE_TIME untimed);
  // The type the stream runs in: the connection's, else the one set, else the first.
  CMediaType StreamType();

 protected:
  // A device may refuse a format it lists (failure injection, or a driver saying no).
  virtual HRESULT AcceptFormat(const CMediaType& mt) { return S_OK; }
  int FindCapability(const CMediaType& mt) const;

  GUID m_category;
  std::vector<Capability> m_capabilities;
  bool m_bFormatSet = false;
  CMediaType m_mtSet;
};

// The times of a live source's sound. A buffer that was just filled began its length, and what
// the device still holds after it, before now on the graph's clock, as the camera's frames are
// timed. Buffers follow on without a gap while the clock agrees to within half a buffer, so the
// times do not jitter; sound that a busy machine made the source lose is put back on the clock,
// where counting samples would time the rest of the stream that much behind the picture. Outside
// a run (no stream time) the sound is timed by the samples counted since the stream started.
class SoundTimes {
 public:
  void Reset() { m_next = -1; }
  void Stamp(CBaseFilter* filter, REFERENCE_TIME counted, REFERENCE_TIME length, REFERENCE_TIME held,
             REFERENCE_TIME* start, REFERENCE_TIME* stop);

 private:
  REFERENCE_TIME m_next = -1;  // where the next buffer follows on, in stream time
};

// The pace of a made-up sound device: each buffer is handed over once the sound in it would have
// been played, by a schedule that a late wake does not push back. A source held up for longer
// than a device keeps sound has lost what it missed and starts afresh.
class SoundPace {
 public:
  void Reset() { m_due = std::chrono::nanoseconds(-1); }
  // Waits until a buffer of length has been filled; answers how long ago that was.
  REFERENCE_TIME Wait(REFERENCE_TIME length);

 private:
  std::chrono::nanoseconds m_due{-1};
};

// What a capture device that went away reports, as the Windows capture stack does.
constexpr HRESULT kDeviceGone = HRESULT_FROM_WIN32(1167);  // ERROR_DEVICE_NOT_CONNECTED

// The VIDEO_STREAM_CONFIG_CAPS of a fixed-size format at one frame interval.
std::vector<BYTE> FixedVideoCaps(const CMediaType& mt);
std::vector<BYTE> FixedAudioCaps(const WAVEFORMATEX& wfx);

// 16-bit interleaved PCM, and the capability that offers exactly that format.
WAVEFORMATEX Pcm(int rate, int channels);
CCapturePin::Capability PcmCapability(const WAVEFORMATEX& w);

}  // namespace tx::dshow
