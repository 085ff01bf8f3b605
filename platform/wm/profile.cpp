// Profiles, stream configurations, mutual exclusions and the profile manager with its codec
// information.
#include <algorithm>
#include <cstring>

#include "platform/base/format.h"
#include "platform/wm/profile_objects.h"

namespace tx::wm {
namespace {

template <typename N>
HRESULT CopyText(const std::u16string& s, WCHAR* buffer, N* cch) {
  if (!cch) return E_POINTER;
  const size_t need = s.size() + 1;
  if (need > static_cast<size_t>(static_cast<N>(-1))) return E_FAIL;
  if (!buffer) {
    *cch = static_cast<N>(need);
    return S_OK;
  }
  if (*cch < need) {
    *cch = static_cast<N>(need);
    return ASF_E_BUFFERTOOSMALL;
  }
  std::copy(s.begin(), s.end(), buffer);
  buffer[s.size()] = 0;
  *cch = static_cast<N>(need);
  return S_OK;
}

std::u16string Text(LPCWSTR s) {
  return s ? std::u16string(s) : std::u16string();
}

template <typename T, typename I>
HRESULT HandOut(T* object, I** out) {
  *out = object;
  return S_OK;
}

}  // namespace

void OwnedMediaType::Assign(const AM_MEDIA_TYPE& mt) {
  m_mt = mt;
  m_mt.pUnk = nullptr;
  if (mt.pbFormat && mt.cbFormat)
    m_format.assign(mt.pbFormat, mt.pbFormat + mt.cbFormat);
  else
    m_format.clear();
  m_mt.cbFormat = static_cast<ULONG>(m_format.size());
  m_mt.pbFormat = m_format.empty() ? nullptr : m_format.data();
}

// ---- StreamConfig

HRESULT StreamConfig::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (riid == IID_IUnknown || riid == IID_IWMStreamConfig)
    *ppv = static_cast<IWMStreamConfig*>(this);
  else if (riid == IID_IWMMediaProps)
    *ppv = static_cast<IWMMediaProps*>(this);
  else if (riid == IID_IWMVideoMediaProps && m_type == WMMEDIATYPE_Video)
    *ppv = static_cast<IWMVideoMediaProps*>(this);
  else
    return E_NOINTERFACE;
  AddRef();
  return S_OK;
}

HRESULT StreamConfig::GetStreamType(GUID* type) {
  if (!type) return E_POINTER;
  *type = m_type;
  return S_OK;
}
HRESULT StreamConfig::GetStreamNumber(WORD* number) {
  if (!number) return E_POINTER;
  *number = m_number;
  return S_OK;
}
HRESULT StreamConfig::SetStreamNumber(WORD number) {
  if (number < 1 || number > 63) return E_INVALIDARG;
  m_number = number;
  return S_OK;
}
HRESULT StreamConfig::GetStreamName(WCHAR* name, WORD* cch) {
  return CopyText(m_name, name, cch);
}
HRESULT StreamConfig::SetStreamName(LPCWSTR name) {
  m_name = Text(name);
  return S_OK;
}
HRESULT StreamConfig::GetConnectionName(WCHAR* name, WORD* cch) {
  return CopyText(m_connection, name, cch);
}
HRESULT StreamConfig::SetConnectionName(LPCWSTR name) {
  m_connection = Text(name);
  return S_OK;
}
HRESULT StreamConfig::GetBitrate(DWORD* bitrate) {
  if (!bitrate) return E_POINTER;
  *bitrate = m_bitrate;
  return S_OK;
}
HRESULT StreamConfig::SetBitrate(DWORD bitrate) {
  m_bitrate = bitrate;
  return S_OK;
}
HRESULT StreamConfig::GetBufferWindow(DWORD* ms) {
  if (!ms) return E_POINTER;
  *ms = m_bufferWindow;
  return S_OK;
}
HRESULT StreamConfig::SetBufferWindow(DWORD ms) {
  m_bufferWindow = ms;
  return S_OK;
}
HRESULT StreamConfig::GetType(GUID* type) {
  return GetStreamType(type);
}

HRESULT StreamConfig::GetMediaType(WM_MEDIA_TYPE* type, DWORD* cb) {
  if (!cb) return E_POINTER;
  if (!m_hasMediaType) return NS_E_INVALID_REQUEST;
  const DWORD need = static_cast<DWORD>(sizeof(WM_MEDIA_TYPE) + m_mediaType.FormatSize());
  if (!type) {
    *cb = need;
    return S_OK;
  }
  if (*cb < need) {
    *cb = need;
    return ASF_E_BUFFERTOOSMALL;
  }
  *type = m_mediaType.Get();
  if (m_mediaType.FormatSize()) {
    BYTE* format = reinterpret_cast<BYTE*>(type + 1);
    std::memcpy(format, m_mediaType.Format(), m_mediaType.FormatSize());
    type->pbFormat = format;
  } else {
    type->pbFormat = nullptr;
  }
  *cb = need;
  return S_OK;
}

HRESULT StreamConfig::SetMediaType(WM_MEDIA_TYPE* type) {
  if (!type) return E_POINTER;
  if (type->majortype != m_type) return E_INVALIDARG;
  if (type->cbFormat && !type->pbFormat) return E_INVALIDARG;
  const ULONG minimum = type->formattype == FORMAT_VideoInfo      ? sizeof(VIDEOINFOHEADER)
                        : type->formattype == FORMAT_WaveFormatEx ? sizeof(WAVEFORMATEX)
                                                                  : 0;
  if (type->cbFormat < minimum) return E_INVALIDARG;
  m_mediaType.Assign(*type);
  m_hasMediaType = true;
  return S_OK;
}

HRESULT StreamConfig::GetMaxKeyFrameSpacing(LONGLONG* spacing) {
  if (!spacing) return E_POINTER;
  *spacing = m_keySpacing;
  return S_OK;
}
HRESULT StreamConfig::SetMaxKeyFrameSpacing(LONGLONG spacing) {
  m_keySpacing = spacing;
  return S_OK;
}
HRESULT StreamConfig::GetQuality(DWORD* quality) {
  if (!quality) return E_POINTER;
  *quality = m_quality;
  return S_OK;
}
HRESULT StreamConfig::SetQuality(DWORD quality) {
  if (quality > 100) return E_INVALIDARG;
  m_quality = quality;
  return S_OK;
}

// ---- MutualExclusion

HRESULT MutualExclusion::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (riid != IID_IUnknown && riid != IID_IWMStreamList && riid != IID_IWMMutualExclusion)
    return E_NOINTERFACE;
  *ppv = static_cast<IWMMutualExclusion*>(this);
  AddRef();
  return S_OK;
}
HRESULT MutualExclusion::GetStreams(WORD* numbers, WORD* count) {
  if (!count) return E_POINTER;
  const WORD n = static_cast<WORD>(m_streams.size());
  if (!numbers) {
    *count = n;
    return S_OK;
  }
  if (*count < n) {
    *count = n;
    return ASF_E_BUFFERTOOSMALL;
  }
  std::copy(m_streams.begin(), m_streams.end(), numbers);
  *count = n;
  return S_OK;
}
HRESULT MutualExclusion::AddStream(WORD number) {
  if (number < 1 || number > 63) return E_INVALIDARG;
  if (std::find(m_streams.begin(), m_streams.end(), number) != m_streams.end()) return E_INVALIDARG;
  m_streams.push_back(number);
  return S_OK;
}
HRESULT MutualExclusion::RemoveStream(WORD number) {
  auto it = std::find(m_streams.begin(), m_streams.end(), number);
  if (it == m_streams.end()) return E_INVALIDARG;
  m_streams.erase(it);
  return S_OK;
}
HRESULT MutualExclusion::GetType(GUID* type) {
  if (!type) return E_POINTER;
  *type = m_type;
  return S_OK;
}
HRESULT MutualExclusion::SetType(REFGUID type) {
  m_type = type;
  return S_OK;
}

// ---- Profile

Profile::~Profile() {
  for (auto* s : m_streams) s->Release();
  for (auto* m : m_mutexes) m->Release();
}

HRESULT Profile::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (riid != IID_IUnknown && riid != IID_IWMProfile) return E_NOINTERFACE;
  *ppv = static_cast<IWMProfile*>(this);
  AddRef();
  return S_OK;
}

Profile* ProfileOf(IWMProfile* profile) {
  return dynamic_cast<Profile*>(profile);
}

StreamConfig* StreamConfigOf(IWMStreamConfig* config) {
  return dynamic_cast<StreamConfig*>(config);
}

HRESULT Profile::GetVersion(WMT_VERSION* version) {
  if (!version) return E_POINTER;
  *version = m_version;
  return S_OK;
}
HRESULT Profile::GetName(WCHAR* name, DWORD* cch) {
  return CopyText(m_name, name, cch);
}
HRESULT Profile::SetName(LPCWSTR name) {
  if (!name) return E_POINTER;
  m_name = name;
  return S_OK;
}
HRESULT Profile::GetDescription(WCHAR* description, DWORD* cch) {
  return CopyText(m_description, description, cch);
}
HRESULT Profile::SetDescription(LPCWSTR description) {
  if (!description) return E_POINTER;
  m_description = description;
  return S_OK;
}
HRESULT Profile::GetStreamCount(DWORD* count) {
  if (!count) return E_POINTER;
  *count = static_cast<DWORD>(m_streams.size());
  return S_OK;
}
HRESULT Profile::GetStream(DWORD index, IWMStreamConfig** config) {
  if (!config) return E_POINTER;
  *config = nullptr;
  if (index >= m_streams.size()) return E_INVALIDARG;
  return HandOut(new StreamConfig(*m_streams[index]), config);
}
HRESULT Profile::GetStreamByNumber(WORD number, IWMStreamConfig** config) {
  if (!config) return E_POINTER;
  *config = nullptr;
  for (auto* s : m_streams)
    if (s->m_number == number) return HandOut(new StreamConfig(*s), config);
  return NS_E_INVALID_STREAM;
}
HRESULT Profile::RemoveStream(IWMStreamConfig* config) {
  StreamConfig* s = StreamConfigOf(config);
  if (!s) return E_INVALIDARG;
  return RemoveStreamByNumber(s->m_number);
}
HRESULT Profile::RemoveStreamByNumber(WORD number) {
  for (auto it = m_streams.begin(); it != m_streams.end(); ++it)
    if ((*it)->m_number == number) {
      (*it)->Release();
      m_streams.erase(it);
      return S_OK;
    }
  return NS_E_INVALID_STREAM;
}
HRESULT Profile::AddStream(IWMStreamConfig* config) {
  StreamConfig* s = StreamConfigOf(config);
  if (!s) return E_INVALIDARG;
  if (s->m_number < 1 || s->m_number > 63 || !s->m_hasMediaType) return NS_E_INVALID_STREAM;
  for (auto* existing : m_streams)
    if (existing->m_number == s->m_number) return NS_E_INVALID_STREAM;
  m_streams.push_back(new StreamConfig(*s));
  return S_OK;
}
HRESULT Profile::ReconfigStream(IWMStreamConfig* config) {
  StreamConfig* s = StreamConfigOf(config);
  if (!s) return E_INVALIDARG;
  for (auto*& existing : m_streams)
    if (existing->m_number == s->m_number) {
      existing->Release();
      existing = new StreamConfig(*s);
      return S_OK;
    }
  return NS_E_INVALID_STREAM;
}
HRESULT Profile::CreateNewStream(REFGUID type, IWMStreamConfig** config) {
  if (!config) return E_POINTER;
  *config = nullptr;
  if (type != WMMEDIATYPE_Audio && type != WMMEDIATYPE_Video && type != WMMEDIATYPE_Script)
    return E_INVALIDARG;
  return HandOut(new StreamConfig(type), config);
}
HRESULT Profile::GetMutualExclusionCount(DWORD* count) {
  if (!count) return E_POINTER;
  *count = static_cast<DWORD>(m_mutexes.size());
  return S_OK;
}
HRESULT Profile::GetMutualExclusion(DWORD index, IWMMutualExclusion** mutex) {
  if (!mutex) return E_POINTER;
  *mutex = nullptr;
  if (index >= m_mutexes.size()) return E_INVALIDARG;
  return HandOut(new MutualExclusion(*m_mutexes[index]), mutex);
}
HRESULT Profile::RemoveMutualExclusion(IWMMutualExclusion* mutex) {
  auto* m = dynamic_cast<MutualExclusion*>(mutex);
  if (!m) return E_INVALIDARG;
  for (auto it = m_mutexes.begin(); it != m_mutexes.end(); ++it)
    if ((*it)->m_type == m->m_type && (*it)->m_streams == m->m_streams) {
      (*it)->Release();
      m_mutexes.erase(it);
      return S_OK;
    }
  return E_INVALIDARG;
}
HRESULT Profile::AddMutualExclusion(IWMMutualExclusion* mutex) {
  auto* m = dynamic_cast<MutualExclusion*>(mutex);
  if (!m) return E_INVALIDARG;
  m_mutexes.push_back(new MutualExclusion(*m));
  return S_OK;
}
HRESULT Profile::CreateNewMutualExclusion(IWMMutualExclusion** mutex) {
  if (!mutex) return E_POINTER;
  return HandOut(new MutualExclusion(), mutex);
}

// ---- Profile manager and codec information

namespace {

StreamConfig* VideoCodecFormat(const VideoCodec& codec) {
  auto* s = new StreamConfig(WMMEDIATYPE_Video);
  VIDEOINFOHEADER vih{};
  vih.rcSource = vih.rcTarget = RECT{0, 0, 320, 240};
  vih.AvgTimePerFrame = 333333;
  vih.dwBitRate = 300000;
  vih.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  vih.bmiHeader.biWidth = 320;
  vih.bmiHeader.biHeight = 240;
  vih.bmiHeader.biPlanes = 1;
  vih.bmiHeader.biBitCount = 24;
  vih.bmiHeader.biCompression = codec.fourcc;
  AM_MEDIA_TYPE mt{};
  mt.majortype = WMMEDIATYPE_Video;
  mt.subtype = FourccGuid(codec.fourcc);
  mt.bFixedSizeSamples = FALSE;
  mt.bTemporalCompression = TRUE;
  mt.formattype = WMFORMAT_VideoInfo;
  mt.cbFormat = sizeof vih;
  mt.pbFormat = reinterpret_cast<BYTE*>(&vih);
  s->m_mediaType.Assign(mt);
  s->m_hasMediaType = true;
  s->m_bitrate = vih.dwBitRate;
  s->m_bufferWindow = 3000;
  s->m_keySpacing = 80000000;
  return s;
}

StreamConfig* AudioCodecFormat(const AudioFormat& f) {
  auto* s = new StreamConfig(WMMEDIATYPE_Audio);
  std::vector<BYTE> block(sizeof(WAVEFORMATEX) + f.extra.size());
  WAVEFORMATEX wfx{};
  wfx.wFormatTag = f.formatTag;
  wfx.nChannels = f.channels;
  wfx.nSamplesPerSec = f.sampleRate;
  wfx.nAvgBytesPerSec = f.avgBytesPerSec;
  wfx.nBlockAlign = f.blockAlign;
  wfx.wBitsPerSample = f.bitsPerSample;
  wfx.cbSize = static_cast<WORD>(f.extra.size());
  std::memcpy(block.data(), &wfx, sizeof wfx);
  std::copy(f.extra.begin(), f.extra.end(), block.begin() + sizeof wfx);
  AM_MEDIA_TYPE mt{};
  mt.majortype = WMMEDIATYPE_Audio;
  mt.subtype = FourccGuid(f.formatTag);
  mt.bFixedSizeSamples = TRUE;
  mt.lSampleSize = f.blockAlign;
  mt.formattype = WMFORMAT_WaveFormatEx;
  mt.cbFormat = static_cast<ULONG>(block.size());
  mt.pbFormat = block.data();
  s->m_mediaType.Assign(mt);
  s->m_hasMediaType = true;
  s->m_bitrate = f.avgBytesPerSec * 8;
  s->m_bufferWindow = 3000;
  return s;
}

class ProfileManager final : public RefCounted<IWMProfileManager2, IWMCodecInfo2> {
 public:
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid == IID_IUnknown || riid == IID_IWMProfileManager || riid == IID_IWMProfileManager2)
      *ppv = static_cast<IWMProfileManager2*>(this);
    else if (riid == IID_IWMCodecInfo || riid == IID_IWMCodecInfo2)
      *ppv = static_cast<IWMCodecInfo2*>(this);
    else
      return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return RefCounted::AddRef(); }
  ULONG Release() override { return RefCounted::Release(); }

  HRESULT CreateEmptyProfile(WMT_VERSION version, IWMProfile** profile) override {
    if (!profile) return E_POINTER;
    if (version != WMT_VER_4_0 && version != WMT_VER_7_0 && version != WMT_VER_8_0 && version != WMT_VER_9_0)
      return E_INVALIDARG;
    *profile = new Profile(version);
    return S_OK;
  }
  HRESULT LoadProfileByID(REFGUID, IWMProfile** profile) override {
    if (profile) *profile = nullptr;
    return NS_E_INVALID_PROFILE;  // no system profiles are installed
  }
  HRESULT LoadProfileByData(LPCWSTR text, IWMProfile** profile) override {
    if (!text || !profile) return E_POINTER;
    *profile = nullptr;
    Profile* p = nullptr;
    HRESULT hr = ProfileFromXml(text, &p);
    if (SUCCEEDED(hr)) *profile = p;
    return hr;
  }
  HRESULT SaveProfile(IWMProfile* profile, WCHAR* text, DWORD* length) override {
    Profile* p = ProfileOf(profile);
    if (!p || !length) return E_INVALIDARG;
    return CopyText(ProfileToXml(*p), text, length);
  }
  HRESULT GetSystemProfileCount(DWORD* count) override {
    if (!count) return E_POINTER;
    *count = 0;
    return S_OK;
  }
  HRESULT LoadSystemProfile(DWORD, IWMProfile** profile) override {
    if (profile) *profile = nullptr;
    return E_INVALIDARG;
  }
  HRESULT GetSystemProfileVersion(WMT_VERSION* version) override {
    if (!version) return E_POINTER;
    *version = m_systemVersion;
    return S_OK;
  }
  HRESULT SetSystemProfileVersion(WMT_VERSION version) override {
    m_systemVersion = version;
    return S_OK;
  }

  HRESULT GetCodecInfoCount(REFGUID type, DWORD* count) override {
    if (!count) return E_POINTER;
    if (type == WMMEDIATYPE_Video)
      *count = static_cast<DWORD>(InstalledVideoCodecs().size());
    else if (type == WMMEDIATYPE_Audio)
      *count = static_cast<DWORD>(InstalledAudioCodecs().size());
    else
      return E_INVALIDARG;
    return S_OK;
  }
  HRESULT GetCodecFormatCount(REFGUID type, DWORD codec, DWORD* count) override {
    if (!count) return E_POINTER;
    if (type == WMMEDIATYPE_Video && codec < InstalledVideoCodecs().size())
      *count = 1;
    else if (type == WMMEDIATYPE_Audio && codec < InstalledAudioCodecs().size())
      *count = static_cast<DWORD>(InstalledAudioCodecs()[codec].formats.size());
    else
      return E_INVALIDARG;
    return S_OK;
  }
  HRESULT GetCodecFormat(REFGUID type, DWORD codec, DWORD format, IWMStreamConfig** config) override {
    if (!config) return E_POINTER;
    *config = nullptr;
    if (type == WMMEDIATYPE_Video && codec < InstalledVideoCodecs().size() && format == 0) {
      *config = VideoCodecFormat(InstalledVideoCodecs()[codec]);
      return S_OK;
    }
    if (type == WMMEDIATYPE_Audio && codec < InstalledAudioCodecs().size() &&
        format < InstalledAudioCodecs()[codec].formats.size()) {
      *config = AudioCodecFormat(InstalledAudioCodecs()[codec].formats[format]);
      return S_OK;
    }
    return E_INVALIDARG;
  }
  HRESULT GetCodecName(REFGUID type, DWORD codec, WCHAR* name, DWORD* cch) override {
    if (type == WMMEDIATYPE_Video && codec < InstalledVideoCodecs().size())
      return CopyText(InstalledVideoCodecs()[codec].name, name, cch);
    if (type == WMMEDIATYPE_Audio && codec < InstalledAudioCodecs().size())
      return CopyText(InstalledAudioCodecs()[codec].name, name, cch);
    return E_INVALIDARG;
  }
  HRESULT GetCodecFormatDesc(REFGUID type, DWORD codec, DWORD format, IWMStreamConfig** config,
                             WCHAR* description, DWORD* cch) override {
    std::u16string text;
    if (type == WMMEDIATYPE_Audio && codec < InstalledAudioCodecs().size() &&
        format < InstalledAudioCodecs()[codec].formats.size()) {
      const AudioFormat& f = InstalledAudioCodecs()[codec].formats[format];
      text = FormatWide(u"%u kbps, %u kHz, %s", f.avgBytesPerSec * 8 / 1000, f.sampleRate / 1000,
                        f.channels == 1 ? u"mono" : u"stereo");
    } else if (type == WMMEDIATYPE_Video && codec < InstalledVideoCodecs().size() && format == 0) {
      text = InstalledVideoCodecs()[codec].name;
    } else {
      return E_INVALIDARG;
    }
    if (config) {
      HRESULT hr = GetCodecFormat(type, codec, format, config);
      if (FAILED(hr)) return hr;
    }
    return cch ? CopyText(text, description, cch) : S_OK;
  }

 private:
  WMT_VERSION m_systemVersion = WMT_VER_8_0;
};

}  // namespace

}  // namespace tx::wm

HRESULT WMCreateProfileManager(IWMProfileManager** manager) {
  if (!manager) return E_POINTER;
  *manager = new tx::wm::ProfileManager();
  return S_OK;
}
