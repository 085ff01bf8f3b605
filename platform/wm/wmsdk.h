// The Windows Media Format interfaces the system calls: the profile manager and its codec
// information, profiles, stream configurations, media properties and mutual exclusions, and the
// writer settings the WM ASF Writer filter hands out. Slot order as the public documentation
// gives it.
#pragma once

#include "platform/com/com.h"
#include "platform/dshow/formats.h"
#include "platform/wm/codecs.h"

using WM_MEDIA_TYPE = AM_MEDIA_TYPE;

enum WMT_VERSION : DWORD {
  WMT_VER_4_0 = 0x00040000,
  WMT_VER_7_0 = 0x00070000,
  WMT_VER_8_0 = 0x00080000,
  WMT_VER_9_0 = 0x00090000,
};

enum WMT_ATTR_DATATYPE : DWORD {
  WMT_TYPE_DWORD = 0,
  WMT_TYPE_STRING = 1,
  WMT_TYPE_BINARY = 2,
  WMT_TYPE_BOOL = 3,
  WMT_TYPE_QWORD = 4,
  WMT_TYPE_WORD = 5,
  WMT_TYPE_GUID = 6,
};

constexpr DWORD WM_DM_NOTINTERLACED = 0;
constexpr DWORD WM_DM_DEINTERLACE_NORMAL = 1;

constexpr HRESULT ASF_E_BUFFERTOOSMALL = TxHr(0xC00D07F0);
constexpr HRESULT NS_E_INVALID_STREAM = TxHr(0xC00D0B9C);
constexpr HRESULT NS_E_INVALID_REQUEST = TxHr(0xC00D002B);
constexpr HRESULT NS_E_NO_PROFILE_NAME = TxHr(0xC00D0BC8);

inline constexpr GUID WMMEDIATYPE_Video = MEDIATYPE_Video;
inline constexpr GUID WMMEDIATYPE_Audio = MEDIATYPE_Audio;
inline constexpr GUID WMMEDIATYPE_Script = FourccGuid(MAKEFOURCC('d', 'm', 'c', 's'));
inline constexpr GUID WMFORMAT_VideoInfo = FORMAT_VideoInfo;
inline constexpr GUID WMFORMAT_WaveFormatEx = FORMAT_WaveFormatEx;
inline constexpr GUID WMFORMAT_Script = {
    0x5C8510F2, 0xDEBE, 0x4CA7, {0xBB, 0xA5, 0xF0, 0x7A, 0x10, 0x4F, 0x8D, 0xFF}};
inline constexpr GUID WMSCRIPTTYPE_TwoStrings = {
    0x82F38A70, 0xC29F, 0x11D1, {0x97, 0xAD, 0x00, 0xA0, 0xC9, 0x5E, 0xA8, 0x50}};
inline constexpr GUID CLSID_WMMUTEX_Language = {
    0xD6E22A00, 0x35DA, 0x11D1, {0x90, 0x34, 0x00, 0xA0, 0xC9, 0x03, 0x49, 0xBE}};
inline constexpr GUID CLSID_WMMUTEX_Bitrate = {
    0xD6E22A01, 0x35DA, 0x11D1, {0x90, 0x34, 0x00, 0xA0, 0xC9, 0x03, 0x49, 0xBE}};
inline constexpr GUID CLSID_WMAsfWriter = {
    0x7C23220E, 0x55BB, 0x11D3, {0x8B, 0x16, 0x00, 0xC0, 0x4F, 0xB6, 0xBD, 0x3D}};

TX_GUID(IID_IWMProfileManager, 0xD16679F2, 0x6CA0, 0x472D, 0x8D, 0x31, 0x2F, 0x5D, 0x55, 0xAE, 0xE1, 0x55);
TX_GUID(IID_IWMProfileManager2, 0x7A924E51, 0x73C1, 0x494D, 0x80, 0x19, 0x23, 0xD3, 0x7E, 0xD9, 0xB8, 0x9A);
TX_GUID(IID_IWMCodecInfo, 0xA970F41E, 0x34DE, 0x4A98, 0xB3, 0xBA, 0xE4, 0xB3, 0xCA, 0x75, 0x28, 0xF0);
TX_GUID(IID_IWMCodecInfo2, 0xAA65E273, 0xB686, 0x4056, 0x91, 0xEC, 0xDD, 0x76, 0x8D, 0x4D, 0xF7, 0x10);
TX_GUID(IID_IWMProfile, 0x96406BDB, 0x2B2B, 0x11D3, 0xB3, 0x6B, 0x00, 0xC0, 0x4F, 0x61, 0x08, 0xFF);
TX_GUID(IID_IWMStreamConfig, 0x96406BDC, 0x2B2B, 0x11D3, 0xB3, 0x6B, 0x00, 0xC0, 0x4F, 0x61, 0x08, 0xFF);
TX_GUID(IID_IWMStreamList, 0x96406BDD, 0x2B2B, 0x11D3, 0xB3, 0x6B, 0x00, 0xC0, 0x4F, 0x61, 0x08, 0xFF);
TX_GUID(IID_IWMMutualExclusion, 0x96406BDE, 0x2B2B, 0x11D3, 0xB3, 0x6B, 0x00, 0xC0, 0x4F, 0x61, 0x08, 0xFF);
TX_GUID(IID_IWMMediaProps, 0x96406BCE, 0x2B2B, 0x11D3, 0xB3, 0x6B, 0x00, 0xC0, 0x4F, 0x61, 0x08, 0xFF);
TX_GUID(IID_IWMVideoMediaProps, 0x96406BCF, 0x2B2B, 0x11D3, 0xB3, 0x6B, 0x00, 0xC0, 0x4F, 0x61, 0x08, 0xFF);
TX_GUID(IID_IWMWriterAdvanced, 0x96406BE3, 0x2B2B, 0x11D3, 0xB3, 0x6B, 0x00, 0xC0, 0x4F, 0x61, 0x08, 0xFF);
TX_GUID(IID_IWMWriterAdvanced2, 0x962DC1EC, 0xC046, 0x4DB8, 0x9C, 0xC7, 0x26, 0xCE, 0xAE, 0x50, 0x08, 0x17);
TX_GUID(IID_IConfigAsfWriter, 0x45086030, 0xF7E4, 0x486A, 0xB5, 0x04, 0x82, 0x6B, 0xB5, 0x79, 0x2A, 0x3B);
TX_GUID(IID_IServiceProvider, 0x6D5140C1, 0x7436, 0x11CE, 0x80, 0x34, 0x00, 0xAA, 0x00, 0x60, 0x09, 0xFA);
TX_GUID(IID_IFileSinkFilter, 0xA2104830, 0x7C70, 0x11CF, 0x8B, 0xCE, 0x00, 0xAA, 0x00, 0xA3, 0xF1, 0xA6);

struct IWMStreamConfig;
struct IWMMutualExclusion;

struct IWMStreamConfig : IUnknown {
  virtual HRESULT GetStreamType(GUID* type) = 0;
  virtual HRESULT GetStreamNumber(WORD* number) = 0;
  virtual HRESULT SetStreamNumber(WORD number) = 0;
  // Two-call text getters: a null buffer asks for the length (terminator included).
  virtual HRESULT GetStreamName(WCHAR* name, WORD* cch) = 0;
  virtual HRESULT SetStreamName(LPCWSTR name) = 0;
  virtual HRESULT GetConnectionName(WCHAR* name, WORD* cch) = 0;
  virtual HRESULT SetConnectionName(LPCWSTR name) = 0;
  virtual HRESULT GetBitrate(DWORD* bitrate) = 0;
  virtual HRESULT SetBitrate(DWORD bitrate) = 0;
  virtual HRESULT GetBufferWindow(DWORD* ms) = 0;
  virtual HRESULT SetBufferWindow(DWORD ms) = 0;
};

struct IWMMediaProps : IUnknown {
  virtual HRESULT GetType(GUID* type) = 0;
  // Two-call: the record with its format block right behind it in one buffer of *cb bytes.
  virtual HRESULT GetMediaType(WM_MEDIA_TYPE* type, DWORD* cb) = 0;
  virtual HRESULT SetMediaType(WM_MEDIA_TYPE* type) = 0;
};

struct IWMVideoMediaProps : IWMMediaProps {
  virtual HRESULT GetMaxKeyFrameSpacing(LONGLONG* spacing) = 0;
  virtual HRESULT SetMaxKeyFrameSpacing(LONGLONG spacing) = 0;
  virtual HRESULT GetQuality(DWORD* quality) = 0;
  virtual HRESULT SetQuality(DWORD quality) = 0;
};

struct IWMStreamList : IUnknown {
  virtual HRESULT GetStreams(WORD* numbers, WORD* count) = 0;
  virtual HRESULT AddStream(WORD number) = 0;
  virtual HRESULT RemoveStream(WORD number) = 0;
};

struct IWMMutualExclusion : IWMStreamList {
  virtual HRESULT GetType(GUID* type) = 0;
  virtual HRESULT SetType(REFGUID type) = 0;
};

struct IWMProfile : IUnknown {
  virtual HRESULT GetVersion(WMT_VERSION* version) = 0;
  virtual HRESULT GetName(WCHAR* name, DWORD* cch) = 0;
  virtual HRESULT SetName(LPCWSTR name) = 0;
  virtual HRESULT GetDescription(WCHAR* description, DWORD* cch) = 0;
  virtual HRESULT SetDescription(LPCWSTR description) = 0;
  virtual HRESULT GetStreamCount(DWORD* count) = 0;
  // Streams are copies: changes take effect through ReconfigStream.
  virtual HRESULT GetStream(DWORD index, IWMStreamConfig** config) = 0;
  virtual HRESULT GetStreamByNumber(WORD number, IWMStreamConfig** config) = 0;
  virtual HRESULT RemoveStream(IWMStreamConfig* config) = 0;
  virtual HRESULT RemoveStreamByNumber(WORD number) = 0;
  virtual HRESULT AddStream(IWMStreamConfig* config) = 0;
  virtual HRESULT ReconfigStream(IWMStreamConfig* config) = 0;
  virtual HRESULT CreateNewStream(REFGUID type, IWMStreamConfig** config) = 0;
  virtual HRESULT GetMutualExclusionCount(DWORD* count) = 0;
  virtual HRESULT GetMutualExclusion(DWORD index, IWMMutualExclusion** mutex) = 0;
  virtual HRESULT RemoveMutualExclusion(IWMMutualExclusion* mutex) = 0;
  virtual HRESULT AddMutualExclusion(IWMMutualExclusion* mutex) = 0;
  virtual HRESULT CreateNewMutualExclusion(IWMMutualExclusion** mutex) = 0;
};

struct IWMProfileManager : IUnknown {
  virtual HRESULT CreateEmptyProfile(WMT_VERSION version, IWMProfile** profile) = 0;
  virtual HRESULT LoadProfileByID(REFGUID id, IWMProfile** profile) = 0;
  // The text of a profile file (.prx); a leading byte-order mark is allowed.
  virtual HRESULT LoadProfileByData(LPCWSTR text, IWMProfile** profile) = 0;
  // Two-call: *length in characters, terminator included.
  virtual HRESULT SaveProfile(IWMProfile* profile, WCHAR* text, DWORD* length) = 0;
  virtual HRESULT GetSystemProfileCount(DWORD* count) = 0;
  virtual HRESULT LoadSystemProfile(DWORD index, IWMProfile** profile) = 0;
};

struct IWMProfileManager2 : IWMProfileManager {
  virtual HRESULT GetSystemProfileVersion(WMT_VERSION* version) = 0;
  virtual HRESULT SetSystemProfileVersion(WMT_VERSION version) = 0;
};

struct IWMCodecInfo : IUnknown {
  virtual HRESULT GetCodecInfoCount(REFGUID type, DWORD* count) = 0;
  virtual HRESULT GetCodecFormatCount(REFGUID type, DWORD codec, DWORD* count) = 0;
  virtual HRESULT GetCodecFormat(REFGUID type, DWORD codec, DWORD format, IWMStreamConfig** config) = 0;
};

struct IWMCodecInfo2 : IWMCodecInfo {
  virtual HRESULT GetCodecName(REFGUID type, DWORD codec, WCHAR* name, DWORD* cch) = 0;
  virtual HRESULT GetCodecFormatDesc(REFGUID type, DWORD codec, DWORD format, IWMStreamConfig** config,
                                     WCHAR* description, DWORD* cch) = 0;
};

// The writer's own interfaces, as the WM ASF Writer filter hands them out through
// IServiceProvider. Only the input settings do anything here.
struct IWMWriterSink;
struct WM_WRITER_STATISTICS;
struct INSSBuffer;
struct IWMWriterAdvanced : IUnknown {
  virtual HRESULT GetSinkCount(DWORD* count) = 0;
  virtual HRESULT GetSink(DWORD index, IWMWriterSink** sink) = 0;
  virtual HRESULT AddSink(IWMWriterSink* sink) = 0;
  virtual HRESULT RemoveSink(IWMWriterSink* sink) = 0;
  virtual HRESULT WriteStreamSample(WORD stream, ULONGLONG sampleTime, DWORD sendTime, ULONGLONG duration,
                                    DWORD flags, INSSBuffer* sample) = 0;
  virtual HRESULT SetLiveSource(BOOL live) = 0;
  virtual HRESULT IsRealTime(BOOL* realTime) = 0;
  virtual HRESULT GetWriterTime(ULONGLONG* time) = 0;
  virtual HRESULT GetStatistics(WORD stream, WM_WRITER_STATISTICS* stats) = 0;
  virtual HRESULT SetSyncTolerance(DWORD ms) = 0;
  virtual HRESULT GetSyncTolerance(DWORD* ms) = 0;
};

struct IWMWriterAdvanced2 : IWMWriterAdvanced {
  virtual HRESULT GetInputSetting(DWORD input, LPCWSTR name, WMT_ATTR_DATATYPE* type, BYTE* value,
                                  WORD* cb) = 0;
  virtual HRESULT SetInputSetting(DWORD input, LPCWSTR name, WMT_ATTR_DATATYPE type, const BYTE* value,
                                  WORD cb) = 0;
};

struct IServiceProvider : IUnknown {
  virtual HRESULT QueryService(REFGUID service, REFIID riid, void** ppv) = 0;
};

struct IFileSinkFilter : IUnknown {
  virtual HRESULT SetFileName(LPCOLESTR fileName, const AM_MEDIA_TYPE* mt) = 0;
  // The name is task memory; mt (optional) receives a copy of the type given with the name.
  virtual HRESULT GetCurFile(LPOLESTR* fileName, AM_MEDIA_TYPE* mt) = 0;
};

struct IConfigAsfWriter : IUnknown {
  virtual HRESULT ConfigureFilterUsingProfileId(DWORD profileId) = 0;
  virtual HRESULT GetCurrentProfileId(DWORD* profileId) = 0;
  virtual HRESULT ConfigureFilterUsingProfileGuid(REFGUID profile) = 0;
  virtual HRESULT GetCurrentProfileGuid(GUID* profile) = 0;
  // The writer makes one input pin per stream of the profile, in the profile's order.
  virtual HRESULT ConfigureFilterUsingProfile(IWMProfile* profile) = 0;
  virtual HRESULT GetCurrentProfile(IWMProfile** profile) = 0;
  virtual HRESULT SetIndexMode(BOOL index) = 0;
  virtual HRESULT GetIndexMode(BOOL* index) = 0;
};

TX_DECLARE_IID(IWMProfileManager, IID_IWMProfileManager);
TX_DECLARE_IID(IWMProfileManager2, IID_IWMProfileManager2);
TX_DECLARE_IID(IWMCodecInfo, IID_IWMCodecInfo);
TX_DECLARE_IID(IWMCodecInfo2, IID_IWMCodecInfo2);
TX_DECLARE_IID(IWMProfile, IID_IWMProfile);
TX_DECLARE_IID(IWMStreamConfig, IID_IWMStreamConfig);
TX_DECLARE_IID(IWMStreamList, IID_IWMStreamList);
TX_DECLARE_IID(IWMMutualExclusion, IID_IWMMutualExclusion);
TX_DECLARE_IID(IWMMediaProps, IID_IWMMediaProps);
TX_DECLARE_IID(IWMVideoMediaProps, IID_IWMVideoMediaProps);
TX_DECLARE_IID(IWMWriterAdvanced, IID_IWMWriterAdvanced);
TX_DECLARE_IID(IWMWriterAdvanced2, IID_IWMWriterAdvanced2);
TX_DECLARE_IID(IConfigAsfWriter, IID_IConfigAsfWriter);
TX_DECLARE_IID(IServiceProvider, IID_IServiceProvider);
TX_DECLARE_IID(IFileSinkFilter, IID_IFileSinkFilter);

HRESULT WMCreateProfileManager(IWMProfileManager** manager);
