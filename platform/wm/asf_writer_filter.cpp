/*
 * Puts the ASF file writer behind a DirectShow filter whose input pins come from a Windows Media
 * profile. A profile and a file name have to be set first; Pause from the stopped state then opens
 * the file, samples pass from a pin's Receive through Write into m_writer, and Stop closes it. The
 * profile says what to encode, the connected media types say what arrives. m_stateLock covers
 * state and configuration, m_writeLock the writer and the list of ended pins, m_drainLock the
 * times used to let the sound catch up at a stop. Where they nest they are taken in that order.
 */
#include "platform/wm/asf_writer_filter.h"

#include <algorithm>
#include <cstring>

#include "platform/base/wstr.h"

namespace tx::wm {
namespace {

// Asked while a profile is being set, so a missing encoder is reported then and not first when the
// file is opened.
bool AudioTagInstalled(WORD tag) {
  for (const auto& c : InstalledAudioCodecs())
    if (c.formatTag == tag) return true;
  return false;
}

bool VideoFourccInstalled(DWORD fourcc) {
  for (const auto& c : InstalledVideoCodecs())
    if (c.fourcc == fourcc) return true;
  return false;
}

// The stream's media type, read through its media properties.
bool StreamMediaType(IWMStreamConfig* stream, std::vector<BYTE>* buffer, const WM_MEDIA_TYPE** type) {
  CComQIPtr<IWMMediaProps> props(stream);
  DWORD cb = 0;
  // The first call, without a buffer, asks for the size; the second fills it in. An answer smaller
  // than the structure itself is refused.
  if (!props || FAILED(props->GetMediaType(nullptr, &cb)) || cb < sizeof(WM_MEDIA_TYPE)) return false;
  buffer->assign(cb, 0);
  // The type handed out points into the caller's buffer, which has to outlive every use of it.
  if (FAILED(props->GetMediaType(reinterpret_cast<WM_MEDIA_TYPE*>(buffer->data()), &cb))) return false;
  *type = reinterpret_cast<const WM_MEDIA_TYPE*>(buffer->data());
  return true;
}

// Checks that the format block is large enough before casting. The result points into mt and lives
// no longer than it does.
const VIDEOINFOHEADER* VideoInfo(const AM_MEDIA_TYPE& mt) {
  if (mt.formattype != FORMAT_VideoInfo || mt.cbFormat < sizeof(VIDEOINFOHEADER) || !mt.pbFormat)
    return nullptr;
  return reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat);
}

const WAVEFORMATEX* WaveFormat(const AM_MEDIA_TYPE& mt) {
  if (mt.formattype != FORMAT_WaveFormatEx || mt.cbFormat < sizeof(WAVEFORMATEX) || !mt.pbFormat)
    return nullptr;
  return reinterpret_cast<const WAVEFORMATEX*>(mt.pbFormat);
}

bool SourceLayout(const AM_MEDIA_TYPE& mt, VideoSource* out) {
  const VIDEOINFOHEADER* vih = VideoInfo(mt);
  if (!vih) return false;
  const BITMAPINFOHEADER& b = vih->bmiHeader;
  // The bounds keep later arithmetic within an int: 8192 x 8192 x 4 bytes is 268,435,456. The
  // lower height bound also means the sign can be turned round without overflow.
  if (b.biWidth <= 0 || b.biWidth > 8192 || b.biHeight == 0 || b.biHeight > 8192 || b.biHeight < -8192)
    return false;
  // The RGB subtypes must agree with the bit count as well; YUY2 and I420 are accepted by subtype
  // alone.
  if (mt.subtype == MEDIASUBTYPE_RGB24 && b.biBitCount == 24)
    out->format = PixelFormat::RGB24;
  else if (mt.subtype == MEDIASUBTYPE_RGB32 && b.biBitCount == 32)
    out->format = PixelFormat::RGB32;
  else if (mt.subtype == MEDIASUBTYPE_YUY2)
    out->format = PixelFormat::YUY2;
  else if (mt.subtype == MEDIASUBTYPE_I420)
    out->format = PixelFormat::I420;
  else
    return false;
  out->width = b.biWidth;
  out->height = b.biHeight < 0 ? -b.biHeight : b.biHeight;
  // Only RGB has an orientation: a negative height is top-down.
  out->topDown = b.biHeight < 0 && (out->format == PixelFormat::RGB24 || out->format == PixelFormat::RGB32);
  return true;
}

bool PcmLayout(const AM_MEDIA_TYPE& mt, AudioSource* out) {
  const WAVEFORMATEX* w = WaveFormat(mt);
  // Subtype and format tag must both say PCM, so an extensible wave format is refused even when it
  // carries PCM.
  if (!w || mt.subtype != MEDIASUBTYPE_PCM || w->wFormatTag != WAVE_FORMAT_PCM) return false;
  if (w->nChannels < 1 || w->nChannels > 8 || w->nSamplesPerSec < 1000 || w->nSamplesPerSec > 384000)
    return false;
  if (w->wBitsPerSample != 8 && w->wBitsPerSample != 16 && w->wBitsPerSample != 32) return false;
  // Two channels of 16 bits must give a block of 4 bytes. A padded or inconsistent layout is
  // refused, since byte counts are later turned into time from these fields.
  if (w->nBlockAlign != w->nChannels * w->wBitsPerSample / 8) return false;
  out->sampleRate = static_cast<int>(w->nSamplesPerSec);
  out->channels = w->nChannels;
  out->bitsPerSample = w->wBitsPerSample;
  return true;
}

}  // namespace

// ---- The writer settings reached through IServiceProvider

class AsfWriterFilter::WriterAdvanced final : public IWMWriterAdvanced2 {
 public:
  // The filter holds this object through a unique_ptr, so the pointer back to it is plain and not
  // counted; a counted one would keep both alive forever.
  explicit WriterAdvanced(AsfWriterFilter* owner) : m_owner(owner) {}

  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IWMWriterAdvanced || riid == IID_IWMWriterAdvanced2) {
      *ppv = static_cast<IWMWriterAdvanced2*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  // References count on the filter's owner: a client holding this interface keeps the whole filter
  // alive, and with it this object.
  ULONG AddRef() override { return m_owner->GetOwner()->AddRef(); }
  ULONG Release() override { return m_owner->GetOwner()->Release(); }

  HRESULT GetSinkCount(DWORD* count) override {
    if (!count) return E_POINTER;
    *count = 0;
    return S_OK;
  }
  HRESULT GetSink(DWORD, IWMWriterSink**) override { return E_NOTIMPL; }
  HRESULT AddSink(IWMWriterSink*) override { return E_NOTIMPL; }
  HRESULT RemoveSink(IWMWriterSink*) override { return E_NOTIMPL; }
  HRESULT WriteStreamSample(WORD, ULONGLONG, DWORD, ULONGLONG, DWORD, INSSBuffer*) override {
    return E_NOTIMPL;
  }
  // Accepted without effect, so a client that sets it carries on.
  HRESULT SetLiveSource(BOOL) override { return S_OK; }
  HRESULT IsRealTime(BOOL* realTime) override {
    if (!realTime) return E_POINTER;
    *realTime = FALSE;
    return S_OK;
  }
  HRESULT GetWriterTime(ULONGLONG*) override { return E_NOTIMPL; }
  HRESULT GetStatistics(WORD, WM_WRITER_STATISTICS*) override { return E_NOTIMPL; }
  // Kept for GetSyncTolerance to hand back; the writing does not consult it.
  HRESULT SetSyncTolerance(DWORD ms) override {
    m_syncTolerance = ms;
    return S_OK;
  }
  HRESULT GetSyncTolerance(DWORD* ms) override {
    if (!ms) return E_POINTER;
    *ms = m_syncTolerance;
    return S_OK;
  }

  HRESULT GetInputSetting(DWORD input, LPCWSTR name, WMT_ATTR_DATATYPE* type, BYTE* value,
                          WORD* cb) override {
    if (!name || !type || !cb) return E_POINTER;
    // Inputs are numbered like the pins, so before a profile is set no input is valid.
    if (input >= static_cast<DWORD>(m_owner->GetPinCount())) return E_INVALIDARG;
    if (std::u16string_view(name) != u"DeinterlaceMode") return NS_E_INVALID_REQUEST;
    *type = WMT_TYPE_DWORD;
    // Without a value buffer this is a size query: type and byte count are filled in and the call
    // succeeds.
    if (value) {
      if (*cb < sizeof(DWORD)) return ASF_E_BUFFERTOOSMALL;
      std::memcpy(value, &m_deinterlace, sizeof(DWORD));
    }
    *cb = sizeof(DWORD);
    return S_OK;
  }
  // "DeinterlaceMode" is kept and has no further effect: camera frames are progressive.
  HRESULT SetInputSetting(DWORD input, LPCWSTR name, WMT_ATTR_DATATYPE type, const BYTE* value,
                          WORD cb) override {
    if (!name || !value) return E_POINTER;
    if (input >= static_cast<DWORD>(m_owner->GetPinCount())) return E_INVALIDARG;
    if (std::u16string_view(name) != u"DeinterlaceMode") return NS_E_INVALID_REQUEST;
    if (type != WMT_TYPE_DWORD || cb != sizeof(DWORD)) return E_INVALIDARG;
    std::memcpy(&m_deinterlace, value, sizeof(DWORD));
    return S_OK;
  }

 private:
  AsfWriterFilter* m_owner;
  DWORD m_syncTolerance = 3000;
  DWORD m_deinterlace = WM_DM_NOTINTERLACED;
};

// ---- Input pin

AsfWriterInputPin::AsfWriterInputPin(AsfWriterFilter* filter, CCritSec* lock, HRESULT* phr,
                                     const std::u16string& name, IWMStreamConfig* stream, bool audio)
    : CBaseInputPin(u"AsfWriterInputPin", filter, lock, phr, name.c_str()),
      m_owner(filter),
      m_stream(stream),
      m_audio(audio) {}

// Tests with the same layout functions that OpenFile uses later, so a type accepted here is one
// OpenFile can turn into a source description. The layout itself is discarded.
HRESULT AsfWriterInputPin::CheckMediaType(const CMediaType* mt) {
  if (!mt) return E_POINTER;
  if (m_audio) {
    AudioSource s;
    return mt->majortype == MEDIATYPE_Audio && PcmLayout(*mt, &s) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
  }
  VideoSource s;
  return mt->majortype == MEDIATYPE_Video && SourceLayout(*mt, &s) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT AsfWriterInputPin::GetMediaType(int position, CMediaType* mt) {
  if (!mt) return E_POINTER;
  if (position < 0) return E_INVALIDARG;
  // One type is offered per pin. CheckMediaType takes others as well, but the upstream filter has
  // to propose them.
  if (position > 0) return VFW_S_NO_MORE_ITEMS;
  mt->InitMediaType();
  if (m_audio) {
    // Two channels of 2 bytes make blocks of 4, and 44100 x 4 = 176400 bytes a second.
    WAVEFORMATEX w{WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
    mt->SetType(&MEDIATYPE_Audio);
    mt->SetSubtype(&MEDIASUBTYPE_PCM);
    mt->SetFormatType(&FORMAT_WaveFormatEx);
    mt->SetSampleSize(4);
    if (!mt->SetFormat(reinterpret_cast<const BYTE*>(&w), sizeof w)) return E_OUTOFMEMORY;
    return S_OK;
  }
  // RGB24 at the size the profile encodes.
  std::vector<BYTE> buffer;
  const WM_MEDIA_TYPE* type = nullptr;
  // Stays in force when the profile's stream gives no usable video format.
  LONG width = 320, height = 240;
  if (StreamMediaType(m_stream, &buffer, &type))
    if (const VIDEOINFOHEADER* target = VideoInfo(*type)) {
      width = target->bmiHeader.biWidth;
      height = target->bmiHeader.biHeight;
    }
  VIDEOINFOHEADER v{};
  v.AvgTimePerFrame = 333333;
  v.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  v.bmiHeader.biWidth = width;
  v.bmiHeader.biHeight = height;
  v.bmiHeader.biPlanes = 1;
  v.bmiHeader.biBitCount = 24;
  v.bmiHeader.biCompression = BI_RGB;
  // DIB rows are rounded up to 4 bytes: a width of 322 needs 966, stored as 968, so 240 rows take
  // 232,320 bytes. A negative height marks top-down rows and must not make the size negative.
  v.bmiHeader.biSizeImage = static_cast<DWORD>(((width * 3 + 3) & ~3) * (height < 0 ? -height : height));
  mt->SetType(&MEDIATYPE_Video);
  mt->SetSubtype(&MEDIASUBTYPE_RGB24);
  mt->SetFormatType(&FORMAT_VideoInfo);
  mt->SetSampleSize(v.bmiHeader.biSizeImage);
  if (!mt->SetFormat(reinterpret_cast<const BYTE*>(&v), sizeof v)) return E_OUTOFMEMORY;
  return S_OK;
}

HRESULT AsfWriterInputPin::Receive(IMediaSample* sample) {
  HRESULT hr = CBaseInputPin::Receive(sample);
  // Anything but S_OK goes back upstream unwritten, including the S_FALSE the base class gives
  // during a flush.
  if (hr != S_OK) return hr;
  return m_owner->Write(this, sample);
}

HRESULT AsfWriterInputPin::EndOfStream() {
  m_owner->PinEndOfStream(this);
  return CBaseInputPin::EndOfStream();
}

// ---- Filter

CUnknown* AsfWriterFilter::CreateInstance(LPUNKNOWN outer, HRESULT* phr) {
  auto* filter = new (std::nothrow) AsfWriterFilter(outer, phr);
  if (!filter && phr) *phr = E_OUTOFMEMORY;
  return filter;
}

AsfWriterFilter::AsfWriterFilter(LPUNKNOWN outer, HRESULT* phr)
    : CBaseFilter(u"WM ASF Writer", outer, &m_stateLock, CLSID_WMAsfWriter, phr),
      m_advanced(std::make_unique<WriterAdvanced>(this)) {}

// Finishes the file even when the filter is released without a Stop.
AsfWriterFilter::~AsfWriterFilter() {
  CAutoLock lock(&m_writeLock);
  m_writer.Close();
}

// The writer's advanced interfaces are not answered here; clients reach them through
// IServiceProvider and QueryService.
HRESULT AsfWriterFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IConfigAsfWriter) return GetInterface(static_cast<IConfigAsfWriter*>(this), ppv);
  if (riid == IID_IFileSinkFilter) return GetInterface(static_cast<IFileSinkFilter*>(this), ppv);
  if (riid == IID_IServiceProvider) return GetInterface(static_cast<IServiceProvider*>(this), ppv);
  return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
}

int AsfWriterFilter::GetPinCount() {
  return static_cast<int>(m_pins.size());
}

CBasePin* AsfWriterFilter::GetPin(int n) {
  return n >= 0 && n < GetPinCount() ? m_pins[static_cast<size_t>(n)].get() : nullptr;
}

// Called by Pause with m_stateLock held. Pairs each connected pin's profile stream (the target)
// with its connection type (the source), resets the state of one recording and opens the writer.
HRESULT AsfWriterFilter::OpenFile() {
  std::optional<VideoStream> video;
  std::optional<AudioStream> audio;
  for (auto& pin : m_pins) {
    // An unconnected pin leaves its stream out, so a profile with sound and picture can record
    // just one of them.
    if (!pin->IsConnected()) continue;
    std::vector<BYTE> buffer;
    const WM_MEDIA_TYPE* type = nullptr;
    if (!StreamMediaType(pin->Stream(), &buffer, &type)) return NS_E_INVALID_PROFILE;
    DWORD bitrate = 0;
    // Stays 0 when the stream cannot tell; the picture then takes the rate from its format block.
    pin->Stream()->GetBitrate(&bitrate);
    if (pin->IsAudio()) {
      const WAVEFORMATEX* w = WaveFormat(*type);
      AudioStream a;
      if (!w || !PcmLayout(pin->CurrentMediaType(), &a.source)) return VFW_E_TYPE_NOT_ACCEPTED;
      // The sound's rate comes from the format, not from GetBitrate: 16000 bytes a second become
      // 128000 bits.
      a.target = {w->wFormatTag, static_cast<int>(w->nSamplesPerSec), w->nChannels,
                  static_cast<int>(w->nAvgBytesPerSec * 8)};
      audio = a;
    } else {
      const VIDEOINFOHEADER* v = VideoInfo(*type);
      VideoStream s;
      if (!v || !SourceLayout(pin->CurrentMediaType(), &s.source)) return VFW_E_TYPE_NOT_ACCEPTED;
      s.target.fourcc = v->bmiHeader.biCompression;
      s.target.width = v->bmiHeader.biWidth;
      s.target.height = v->bmiHeader.biHeight;
      s.target.bitRate = static_cast<int>(bitrate ? bitrate : v->dwBitRate);
      s.target.timePerFrame = v->AvgTimePerFrame;
      CComQIPtr<IWMVideoMediaProps> props(pin->Stream());
      // Without these properties the defaults of VideoTarget stand.
      if (props) {
        DWORD quality = 0;
        LONGLONG spacing = 0;
        props->GetQuality(&quality);
        props->GetMaxKeyFrameSpacing(&spacing);
        s.target.quality = static_cast<int>(quality);
        s.target.maxKeyFrameSpacing = spacing;
      }
      video = s;
    }
  }
  if (!video && !audio) return VFW_E_NOT_CONNECTED;
  if (m_fileName.empty()) return E_INVALIDARG;
  CAutoLock lock(&m_writeLock);
  m_bFailed = false;
  m_ended.clear();
  {
    std::lock_guard<std::mutex> drain(m_drainLock);
    m_bDraining = false;
    // Waiting for sound at a stop makes sense only if there is a picture to catch up with, so both
    // streams are needed.
    m_bSound = audio.has_value() && video.has_value();
    m_nSoundBytesPerSecond = audio ? static_cast<DWORD>(audio->source.sampleRate * audio->source.channels *
                                                        (audio->source.bitsPerSample / 8))
                                   : 0;
    // -1 means nothing written yet; a real end time can be 0 or later.
    m_tPictureEnd = m_tSoundEnd = -1;
    // A first guess from the profile, replaced once a sample carries its own length.
    m_tPictureLength = video ? video->target.timePerFrame : 0;
  }
  return m_writer.Open(ToNativePath(m_fileName), video, audio);
}

// Freezes the picture at a stop and waits until the sound has come as far. The state and write
// locks are released before the wait, because the audio thread needs the write lock to deliver
// what is being waited for.
void AsfWriterFilter::DrainSound() {
  {
    CAutoLock lock(&m_stateLock);
    // A paused or stopped filter has no sound on its way, so waiting would just use up the time
    // limit.
    if (m_State != State_Running) return;
  }
  {
    CAutoLock write(&m_writeLock);
    if (m_bFailed || !m_writer.IsOpen()) return;  // nothing more would be written
    for (AsfWriterInputPin* pin : m_ended)
      if (pin->IsAudio()) return;  // the sound has ended
  }
  std::unique_lock<std::mutex> drain(m_drainLock);
  if (!m_bSound || m_tPictureEnd < 0) return;
  // From here Write discards pictures, so the time to reach stands still. With a picture end of
  // 10,000,000 and a length of 333,333, sound up to 9,666,667 is enough. The limit ends the wait
  // if the sound source has stalled. The flag stays set until the next OpenFile.
  m_bDraining = true;
  // The sound comes in buffers of its own length: it has reached the last picture once it ends
  // no earlier than that picture begins.
  m_drainWake.wait_for(drain, kSoundDrainLimit, [this] { return m_tSoundEnd + m_tPictureLength >= m_tPictureEnd; });
}

// Called from Write under m_writeLock. Records how far each stream has come, which is what
// DrainSound compares.
void AsfWriterFilter::Written(bool audio, REFERENCE_TIME start, REFERENCE_TIME end, LONG length) {
  std::lock_guard<std::mutex> drain(m_drainLock);
  if (audio) {
    // The sound's end comes from its byte count, not from the sample's stop time: 17640 bytes at
    // 176400 a second last 1,000,000 units, or 100 ms.
    if (m_nSoundBytesPerSecond) end = start + static_cast<REFERENCE_TIME>(length) * 10000000 / m_nSoundBytesPerSecond;
    m_tSoundEnd = std::max(m_tSoundEnd, end);
    if (m_bDraining) m_drainWake.notify_all();
  } else {
    // A sample without a usable stop time is given the last known picture length. The maximum
    // below keeps the end from moving back on an earlier timestamp.
    if (end > start) m_tPictureLength = end - start;
    m_tPictureEnd = std::max(m_tPictureEnd, start + m_tPictureLength);
  }
}

HRESULT AsfWriterFilter::Pause() {
  CAutoLock lock(&m_stateLock);
  // Going from running to paused keeps the current file. If opening fails the base class is not
  // called, so the filter stays stopped.
  if (m_State == State_Stopped) {
    HRESULT hr = OpenFile();
    if (FAILED(hr)) return hr;
  }
  return CBaseFilter::Pause();
}

bool AsfWriterFilter::IsDraining() {
  std::lock_guard<std::mutex> drain(m_drainLock);
  return m_bDraining;
}

HRESULT AsfWriterFilter::Stop() {
  // Has to come before m_stateLock is taken: the wait can last up to the limit, and the filter
  // must still count as running for the sound to arrive.
  DrainSound();
  CAutoLock lock(&m_stateLock);
  HRESULT hr = CBaseFilter::Stop();
  // Waits for a Write in progress. One that gets the lock after the close finds no open writer and
  // answers VFW_E_WRONG_STATE.
  CAutoLock write(&m_writeLock);
  m_writer.Close();  // the trailer; a file cut short by a full disk is repaired in there
  return hr;
}

HRESULT AsfWriterFilter::Write(AsfWriterInputPin* pin, IMediaSample* sample) {
  REFERENCE_TIME start = 0, end = 0;
  if (FAILED(sample->GetTime(&start, &end))) return S_OK;  // nothing to place it by
  BYTE* data = nullptr;
  if (FAILED(sample->GetPointer(&data)) || !data) return E_POINTER;
  const LONG length = sample->GetActualDataLength();
  if (length <= 0) return S_OK;
  // Checked before m_writeLock and released again, which keeps to the lock order: Written takes
  // m_drainLock while m_writeLock is held.
  if (!pin->IsAudio()) {
    std::lock_guard<std::mutex> drain(m_drainLock);
    if (m_bDraining) return S_OK;  // the recording's picture has ended; its sound still comes
  }
  CAutoLock lock(&m_writeLock);
  if (!m_writer.IsOpen()) return VFW_E_WRONG_STATE;
  HRESULT hr = pin->IsAudio() ? m_writer.WriteAudio(data, static_cast<size_t>(length), start)
                              : m_writer.WriteVideo(data, static_cast<size_t>(length), start);
  if (hr == E_INVALIDARG) return S_FALSE;  // a frame shorter than its type says is dropped
  // A picture dropped with S_FALSE counts as well, so the picture's end follows what arrived and
  // not what was encoded.
  if (SUCCEEDED(hr)) Written(pin->IsAudio(), start, end, length);
  // The writer repeats a write failure on every later call, so the flag limits the abort event to
  // one per recording. DrainSound reads it too and then does not wait.
  if (FAILED(hr) && !m_bFailed) {
    m_bFailed = true;
    NotifyEvent(EC_ERRORABORT, hr, 0);
  }
  return hr;
}

// Signals completion when every connected pin has ended: of two, the first is just noted and the
// second raises EC_COMPLETE. A repeated end from the same pin is ignored, or it would be counted
// for the other one. OpenFile empties the list.
void AsfWriterFilter::PinEndOfStream(AsfWriterInputPin* pin) {
  CAutoLock lock(&m_writeLock);
  if (std::find(m_ended.begin(), m_ended.end(), pin) != m_ended.end()) return;
  m_ended.push_back(pin);
  size_t connected = 0;
  for (auto& p : m_pins) connected += p->IsConnected() ? 1 : 0;
  if (m_ended.size() >= connected) NotifyEvent(EC_COMPLETE, S_OK, 0);
}

HRESULT AsfWriterFilter::ConfigureFilterUsingProfileId(DWORD) {
  return E_NOTIMPL;
}
// The out value is cleared although the call is not supported, so a caller that ignores the result
// reads 0.
HRESULT AsfWriterFilter::GetCurrentProfileId(DWORD* profileId) {
  if (!profileId) return E_POINTER;
  *profileId = 0;
  return E_NOTIMPL;
}
HRESULT AsfWriterFilter::ConfigureFilterUsingProfileGuid(REFGUID) {
  return E_NOTIMPL;
}
HRESULT AsfWriterFilter::GetCurrentProfileGuid(GUID* profile) {
  if (!profile) return E_POINTER;
  *profile = GUID_NULL;
  return E_NOTIMPL;
}

// Works in two stages. The profile is first read and checked into a plan, and a failure there
// leaves the present pins and profile as they were; after that the old pins are disconnected and
// replaced. Allowed only while stopped, since the pins feed an open file otherwise.
HRESULT AsfWriterFilter::ConfigureFilterUsingProfile(IWMProfile* profile) {
  if (!profile) return E_POINTER;
  CAutoLock lock(&m_stateLock);
  if (m_State != State_Stopped) return VFW_E_WRONG_STATE;
  DWORD count = 0;
  HRESULT hr = profile->GetStreamCount(&count);
  if (FAILED(hr)) return hr;

  // One pin for the first audio and the first video stream; further streams are not written.
  struct Planned {
    CComPtr<IWMStreamConfig> stream;
    bool audio;
    std::u16string name;
  };
  std::vector<Planned> planned;
  bool haveAudio = false, haveVideo = false;
  for (DWORD i = 0; i < count; ++i) {
    CComPtr<IWMStreamConfig> stream;
    hr = profile->GetStream(i, &stream);
    if (FAILED(hr)) return hr;
    GUID type{};
    stream->GetStreamType(&type);
    std::vector<BYTE> buffer;
    const WM_MEDIA_TYPE* mt = nullptr;
    if (type == WMMEDIATYPE_Audio && !haveAudio) {
      if (!StreamMediaType(stream, &buffer, &mt)) return NS_E_INVALID_PROFILE;
      const WAVEFORMATEX* w = WaveFormat(*mt);
      if (!w) return NS_E_INVALID_PROFILE;
      if (!AudioTagInstalled(w->wFormatTag)) return NS_E_AUDIO_CODEC_NOT_INSTALLED;
      haveAudio = true;
    } else if (type == WMMEDIATYPE_Video && !haveVideo) {
      if (!StreamMediaType(stream, &buffer, &mt)) return NS_E_INVALID_PROFILE;
      const VIDEOINFOHEADER* v = VideoInfo(*mt);
      if (!v) return NS_E_INVALID_PROFILE;
      if (!VideoFourccInstalled(v->bmiHeader.biCompression)) return NS_E_VIDEO_CODEC_NOT_INSTALLED;
      haveVideo = true;
    } else {
      continue;
    }
    WORD cch = 0;
    std::u16string name;
    // The length includes the closing zero, so 1 means an empty name. "Video" reports 6: the
    // string is sized to 6 for the call and then trimmed to 5.
    if (SUCCEEDED(stream->GetConnectionName(nullptr, &cch)) && cch > 1) {
      name.resize(cch);
      stream->GetConnectionName(name.data(), &cch);
      name.resize(cch - 1);
    }
    const bool audio = type == WMMEDIATYPE_Audio;
    if (name.empty()) name = audio ? u"Audio Input 01" : u"Video Input 01";
    planned.push_back({stream, audio, name});
  }
  if (planned.empty()) return NS_E_INVALID_PROFILE;

  for (auto& pin : m_pins) {
    // Both ends have to be disconnected, or the peer would go on holding a pin that is no longer
    // part of the filter.
    if (IPin* peer = pin->GetConnected()) {
      peer->Disconnect();
      pin->Disconnect();
    }
  }
  RetirePins();
  for (auto& p : planned) {
    hr = S_OK;
    m_pins.push_back(std::make_unique<AsfWriterInputPin>(this, &m_stateLock, &hr, p.name, p.stream, p.audio));
    if (FAILED(hr)) {
      // The pins made so far are withdrawn too, so the filter is left with none and not with half
      // a profile.
      RetirePins();
      IncrementPinVersion();
      return hr;
    }
  }
  // Tells pin enumerators already handed out that their list is stale.
  IncrementPinVersion();
  m_profile = profile;
  return S_OK;
}

// Replaced pins are set aside, not destroyed. In the base classes a pin's references count on its
// filter, so a client may still hold a pointer to one and nothing on the pin would show it.
void AsfWriterFilter::RetirePins() {
  for (auto& pin : m_pins) m_retired.push_back(std::move(pin));
  m_pins.clear();
}

// The caller receives its own reference and must release it. Before a profile is set the result is
// E_FAIL with a null pointer.
HRESULT AsfWriterFilter::GetCurrentProfile(IWMProfile** profile) {
  if (!profile) return E_POINTER;
  *profile = m_profile.Get();
  if (!*profile) return E_FAIL;
  (*profile)->AddRef();
  return S_OK;
}

HRESULT AsfWriterFilter::SetIndexMode(BOOL index) {
  m_bIndex = index;
  return S_OK;
}

HRESULT AsfWriterFilter::GetIndexMode(BOOL* index) {
  if (!index) return E_POINTER;
  *index = m_bIndex;
  return S_OK;
}

HRESULT AsfWriterFilter::SetFileName(LPCOLESTR fileName, const AM_MEDIA_TYPE*) {
  if (!fileName) return E_POINTER;
  if (!*fileName || lstrlenW(fileName) >= 32768) return E_INVALIDARG;
  // The name is read when Pause opens the file, so a change during a recording applies to the next
  // one. The media type argument is ignored.
  CAutoLock lock(&m_stateLock);
  m_fileName = fileName;
  return S_OK;
}

HRESULT AsfWriterFilter::GetCurFile(LPOLESTR* fileName, AM_MEDIA_TYPE* mt) {
  if (!fileName) return E_POINTER;
  CAutoLock lock(&m_stateLock);
  *fileName = nullptr;
  if (m_fileName.empty()) return E_FAIL;
  // One extra character for the closing zero. The caller owns the text and frees it with
  // CoTaskMemFree.
  auto* text = static_cast<LPOLESTR>(CoTaskMemAlloc((m_fileName.size() + 1) * sizeof(OLECHAR)));
  if (!text) return E_OUTOFMEMORY;
  std::copy(m_fileName.begin(), m_fileName.end(), text);
  text[m_fileName.size()] = 0;
  *fileName = text;
  if (mt) {
    *mt = AM_MEDIA_TYPE{};
    mt->majortype = MEDIATYPE_Stream;
  }
  return S_OK;
}

// The service id just has to be one of the two writer interfaces; riid decides which interface is
// returned. The reference handed out counts on the filter.
HRESULT AsfWriterFilter::QueryService(REFGUID service, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (service != IID_IWMWriterAdvanced2 && service != IID_IWMWriterAdvanced) return E_NOINTERFACE;
  return m_advanced->QueryInterface(riid, ppv);
}

bool RegisterWmClasses() {
  // The static initializer runs once even when several threads call at the same time; later calls
  // return its result without registering again.
  static const bool done = [] {
    static const CFactoryTemplate templ = {u"WM ASF Writer", &CLSID_WMAsfWriter,
                                           AsfWriterFilter::CreateInstance, nullptr, nullptr};
    auto* factory = new CClassFactory(&templ);
    factory->AddRef();
    DWORD cookie = 0;
    CoRegisterClassObject(CLSID_WMAsfWriter, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie);
    // Drops the reference taken above; the registration holds its own for as long as the class is
    // registered.
    factory->Release();
    return true;
  }();
  return done;
}

}  // namespace tx::wm
