// Free functions over a filter graph whose filters are addressed by the names they were added
// under, the running object table, and custom Windows Media profiles. Shared by the capture engine
// and the WMV writer's inner graph; none keeps state.
#pragma once

#include "platform/dshow/dshow.h"
#include "platform/wm/wmsdk.h"

struct AudioStreamParams {
  DWORD dwBitrate;
  DWORD dwFormatTag;
  DWORD dwSampleRate;
  DWORD dwChannels;
};

struct VideoStreamParams {
  DWORD dwFourCC;
  DWORD dwBitrate;
  DWORD dwHeight;
  DWORD dwWidth;
  DWORD dwFrameRate;
  DWORD dwQuality;
  DWORD dwSecPerKey;
};

struct ScriptStreamParams {
  DWORD dwBitrate;
};

HRESULT ClearGraph(IGraphBuilder* pGraph);
HRESULT AddFilterByCLSID(IGraphBuilder* pGraph, REFCLSID clsid, LPCWSTR wszName);
HRESULT RemoveFilterByName(IGraphBuilder* pGraph, LPCWSTR wszName);
HRESULT FindFilterInterface(IGraphBuilder* pGraph, LPCWSTR wszName, REFIID riid, void** ppv);
HRESULT FindFilterPinByName(IGraphBuilder* pGraph, LPCWSTR wszFilterName, LPCWSTR wszPinName, IPin** ppPin);
HRESULT GetGraphState(IGraphBuilder* pGraph, LONG msTimeout, OAFilterState* pState);
HRESULT RunGraph(IGraphBuilder* pGraph);
HRESULT PauseGraph(IGraphBuilder* pGraph);
HRESULT StopGraph(IGraphBuilder* pGraph);
HRESULT AddGraphToRot(IUnknown* pUnkGraph, DWORD* pdwRegister);
void RemoveGraphFromRot(DWORD dwRegister);
HRESULT FindPin(IBaseFilter* pFilter, PIN_DIRECTION dir, REFGUID majortype, IPin** ppPin,
                BOOL bFreeOnly = FALSE);
HRESULT FindFilterPin(IGraphBuilder* pGraph, LPCWSTR wszFilterName, PIN_DIRECTION dir, REFGUID majortype,
                      IPin** ppPin, BOOL bFreeOnly = FALSE);
HRESULT ConnectFilters(IGraphBuilder* pGraph, LPCWSTR wszFrom, REFGUID fromMajortype, LPCWSTR wszTo,
                       REFGUID toMajortype, BOOL bDirect, const AM_MEDIA_TYPE* pmt);
HRESULT ConnectFilterPins(IGraphBuilder* pGraph, LPCWSTR wszFrom, LPCWSTR wszFromPin, LPCWSTR wszTo,
                          REFGUID toMajortype, BOOL bDirect, const AM_MEDIA_TYPE* pmt);
HRESULT ConnectFilterPinsByName(IGraphBuilder* pGraph, LPCWSTR wszFrom, LPCWSTR wszFromPin, LPCWSTR wszTo,
                                LPCWSTR wszToPin, BOOL bDirect, const AM_MEDIA_TYPE* pmt,
                                BOOL bFreeOnly = FALSE);

HRESULT CreateCustomProfile(const AudioStreamParams* pAudio, const ScriptStreamParams* pScript,
                            DWORD dwVideoStreams, const VideoStreamParams* pVideo, IWMProfile** ppProfile);
HRESULT AddAudioStreamConfig(DWORD dwFormatTag, DWORD dwBitrate, DWORD dwSampleRate, DWORD dwChannels,
                             BOOL bPreferSmallBlocks, IWMProfile* pProfile, IWMProfileManager* pManager);
HRESULT AddVideoStreamConfig(IWMProfile* pProfile, IWMProfileManager* pManager, WORD wStreamNum,
                             DWORD dwFourCC, DWORD dwBitrate, DWORD dwWidth, DWORD dwHeight,
                             DWORD dwFrameRate, DWORD dwQuality, DWORD dwSecPerKey);
HRESULT AddScriptStreamConfig(IWMProfile* pProfile, WORD wStreamNum, DWORD dwBitrate);
HRESULT AddMutexObject(IWMProfile* pProfile, DWORD dwVideoStreams);
HRESULT ConfigureStream(IWMStreamConfig* pConfig, WORD wStreamNum, LPCWSTR wszStreamName,
                        LPCWSTR wszConnectionName, DWORD dwBitrate, WM_MEDIA_TYPE* pmt);
