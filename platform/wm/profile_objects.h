// The objects behind the profile interfaces (inside the wm area only): plain values with a
// reference count, copied whenever a profile hands one out or takes one in, as Windows Media does.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "platform/wm/wmsdk.h"

namespace tx::wm {

// An AM_MEDIA_TYPE whose format block lives in the object.
class OwnedMediaType {
 public:
  OwnedMediaType() = default;
  explicit OwnedMediaType(const AM_MEDIA_TYPE& mt) { Assign(mt); }
  OwnedMediaType(const OwnedMediaType& o) { Assign(o.m_mt); }
  OwnedMediaType& operator=(const OwnedMediaType& o) {
    if (this != &o) Assign(o.m_mt);
    return *this;
  }
  void Assign(const AM_MEDIA_TYPE& mt);
  const AM_MEDIA_TYPE& Get() const { return m_mt; }
  const BYTE* Format() const { return m_format.data(); }
  ULONG FormatSize() const { return static_cast<ULONG>(m_format.size()); }
  // The format block as a record when it is at least that long.
  template <typename T>
  const T* As() const {
    return m_format.size() >= sizeof(T) ? reinterpret_cast<const T*>(m_format.data()) : nullptr;
  }

 private:
  AM_MEDIA_TYPE m_mt{};
  std::vector<BYTE> m_format;
};

template <typename... Interfaces>
class RefCounted : public Interfaces... {
 public:
  RefCounted() = default;
  // A copy starts with a count of its own.
  RefCounted(const RefCounted&) : Interfaces()... {}
  RefCounted& operator=(const RefCounted&) = delete;
  virtual ~RefCounted() = default;
  ULONG AddRef() override { return ++m_ref; }
  ULONG Release() override {
    const ULONG n = --m_ref;
    if (n == 0) delete this;
    return n;
  }

 private:
  std::atomic<ULONG> m_ref{1};
};

class StreamConfig final : public RefCounted<IWMStreamConfig, IWMVideoMediaProps> {
 public:
  explicit StreamConfig(const GUID& type) : m_type(type) {}
  StreamConfig(const StreamConfig& o)
      : RefCounted(),
        m_type(o.m_type),
        m_number(o.m_number),
        m_name(o.m_name),
        m_connection(o.m_connection),
        m_bitrate(o.m_bitrate),
        m_bufferWindow(o.m_bufferWindow),
        m_mediaType(o.m_mediaType),
        m_hasMediaType(o.m_hasMediaType),
        m_keySpacing(o.m_keySpacing),
        m_quality(o.m_quality) {}

  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  ULONG AddRef() override { return RefCounted::AddRef(); }
  ULONG Release() override { return RefCounted::Release(); }

  HRESULT GetStreamType(GUID* type) override;
  HRESULT GetStreamNumber(WORD* number) override;
  HRESULT SetStreamNumber(WORD number) override;
  HRESULT GetStreamName(WCHAR* name, WORD* cch) override;
  HRESULT SetStreamName(LPCWSTR name) override;
  HRESULT GetConnectionName(WCHAR* name, WORD* cch) override;
  HRESULT SetConnectionName(LPCWSTR name) override;
  HRESULT GetBitrate(DWORD* bitrate) override;
  HRESULT SetBitrate(DWORD bitrate) override;
  HRESULT GetBufferWindow(DWORD* ms) override;
  HRESULT SetBufferWindow(DWORD ms) override;

  HRESULT GetType(GUID* type) override;
  HRESULT GetMediaType(WM_MEDIA_TYPE* type, DWORD* cb) override;
  HRESULT SetMediaType(WM_MEDIA_TYPE* type) override;
  HRESULT GetMaxKeyFrameSpacing(LONGLONG* spacing) override;
  HRESULT SetMaxKeyFrameSpacing(LONGLONG spacing) override;
  HRESULT GetQuality(DWORD* quality) override;
  HRESULT SetQuality(DWORD quality) override;

  GUID m_type;
  WORD m_number = 0;
  std::u16string m_name;
  std::u16string m_connection;
  DWORD m_bitrate = 0;
  DWORD m_bufferWindow = 3000;
  OwnedMediaType m_mediaType;
  bool m_hasMediaType = false;
  LONGLONG m_keySpacing = 0;
  DWORD m_quality = 0;
};

class MutualExclusion final : public RefCounted<IWMMutualExclusion> {
 public:
  MutualExclusion() = default;
  MutualExclusion(const MutualExclusion& o) : RefCounted(), m_type(o.m_type), m_streams(o.m_streams) {}
  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  HRESULT GetStreams(WORD* numbers, WORD* count) override;
  HRESULT AddStream(WORD number) override;
  HRESULT RemoveStream(WORD number) override;
  HRESULT GetType(GUID* type) override;
  HRESULT SetType(REFGUID type) override;

  GUID m_type = GUID_NULL;
  std::vector<WORD> m_streams;
};

class Profile final : public RefCounted<IWMProfile> {
 public:
  explicit Profile(WMT_VERSION version) : m_version(version) {}
  ~Profile() override;

  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  HRESULT GetVersion(WMT_VERSION* version) override;
  HRESULT GetName(WCHAR* name, DWORD* cch) override;
  HRESULT SetName(LPCWSTR name) override;
  HRESULT GetDescription(WCHAR* description, DWORD* cch) override;
  HRESULT SetDescription(LPCWSTR description) override;
  HRESULT GetStreamCount(DWORD* count) override;
  HRESULT GetStream(DWORD index, IWMStreamConfig** config) override;
  HRESULT GetStreamByNumber(WORD number, IWMStreamConfig** config) override;
  HRESULT RemoveStream(IWMStreamConfig* config) override;
  HRESULT RemoveStreamByNumber(WORD number) override;
  HRESULT AddStream(IWMStreamConfig* config) override;
  HRESULT ReconfigStream(IWMStreamConfig* config) override;
  HRESULT CreateNewStream(REFGUID type, IWMStreamConfig** config) override;
  HRESULT GetMutualExclusionCount(DWORD* count) override;
  HRESULT GetMutualExclusion(DWORD index, IWMMutualExclusion** mutex) override;
  HRESULT RemoveMutualExclusion(IWMMutualExclusion* mutex) override;
  HRESULT AddMutualExclusion(IWMMutualExclusion* mutex) override;
  HRESULT CreateNewMutualExclusion(IWMMutualExclusion** mutex) override;

  WMT_VERSION m_version;
  std::u16string m_name;
  std::u16string m_description;
  std::vector<StreamConfig*> m_streams;  // owned references
  std::vector<MutualExclusion*> m_mutexes;
};

// The profile object behind an IWMProfile of this layer; null for any other implementation.
Profile* ProfileOf(IWMProfile* profile);
StreamConfig* StreamConfigOf(IWMStreamConfig* config);

// Profile files.
HRESULT ProfileFromXml(std::u16string_view text, Profile** profile);
std::u16string ProfileToXml(const Profile& profile);

}  // namespace tx::wm
