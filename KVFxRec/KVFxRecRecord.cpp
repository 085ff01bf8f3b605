// Seamless, interval and direct recording, and the profile and sizes they write with.
#include <cstring>

#include "KVFxRec/GraphUtility.h"
#include "KVFxRec/KVFxRec.h"
#include "platform/base/wstr.h"
#include "platform/dshow/video_window.h"
#include "platform/wm/asf_writer_filter.h"

namespace {

// The smallest split size taken: a smaller one would split before the first megabyte is written.
constexpr LONGLONG kMinSplitSize = 10000000;
// The message window's timer that watches free space and the file size while recording.
constexpr UINT_PTR TIMER_EVENT_RECORDING = 1;
// In milliseconds. OnRecordTimer splits 1048576 bytes early, so at two ticks a second a file
// growing by up to about 2 MB per second is caught before it passes the split size; a longer
// period would lower that rate.
constexpr UINT kRecordTimerPeriod = 500;

}  // namespace

// The name is stored twice: m_Profile keeps the base from which split names are formed, while
// m_szCurrentOutputFile moves on with each split. S_OK says the profile was stored here; the
// writer's own answer is not passed on.
HRESULT KVFxRec::SetProfile(const KVWMVDumpProfile* pProfile) {
  if (!pProfile) return E_POINTER;
  __CopyProfile(*pProfile, &m_Profile);
  lstrcpynW(m_szCurrentOutputFile, pProfile->wszOutputFileName, 260);
  if (m_pIKVWMVDump) m_pIKVWMVDump->SetProfile(pProfile);
  return S_OK;
}

// The encoder fields are taken only from a profile that says they are valid.
void KVFxRec::__CopyProfile(const KVWMVDumpProfile& from, KVWMVDumpProfile* pTo) {
  // Copies at most 259 characters and a terminator; a longer name is cut.
  lstrcpynW(pTo->wszOutputFileName, from.wszOutputFileName, 260);
  pTo->dwProfileKind = from.dwProfileKind;
  pTo->dwProfileFlag = from.dwProfileFlag;
  pTo->nOutputWidth = from.nOutputWidth;
  pTo->nOutputHeight = from.nOutputHeight;
  // The target's encoder fields keep what they held: the earlier settings in m_Profile, or zeros
  // in the fresh profile that __SwitchOutputFile fills.
  if (from.dwProfileKind != 1) return;
  pTo->dwVBitrate = from.dwVBitrate;
  pTo->dwVFrameRate = from.dwVFrameRate;
  pTo->dwVQualityLevel = from.dwVQualityLevel;
  pTo->dwABitrate = from.dwABitrate;
  pTo->dwASampleRate = from.dwASampleRate;
  pTo->dwAChannels = from.dwAChannels;
}

// Zero is accepted and turns the warning off in effect, since the free space is compared as an
// unsigned number and cannot be below it.
HRESULT KVFxRec::SetBoundarySize(LONGLONG llBytes) {
  if (llBytes < 0) return E_INVALIDARG;
  m_llBoundarySize = llBytes;
  return S_OK;
}

// Zero is refused as well, so this method cannot turn splitting off. With the minimum of 10000000,
// a split falls due once the file is larger than 8951424 bytes, which is the size less the margin.
HRESULT KVFxRec::SetSplitSize(LONGLONG llBytes) {
  if (llBytes < kMinSplitSize) return E_INVALIDARG;
  m_llSplitSize = llBytes;
  return S_OK;
}

HRESULT KVFxRec::StartSeamlessRecord(DWORD dwRecFlags) {
  return __StartWriterRecord(dwRecFlags, FALSE);
}

HRESULT KVFxRec::StartIntervalRecord(DWORD dwRecFlags) {
  return __StartWriterRecord(dwRecFlags, TRUE);
}

// Recording starts from a seamless preview, status 1 with mode 2, whose graph already holds the
// writer. Nothing is rebuilt: the delivery policy alone starts the flow. Mode then stays 2 for
// seamless or becomes 3 for interval recording, and __SwitchOutputFile reads it to restore the
// right policy after a split.
HRESULT KVFxRec::__StartWriterRecord(DWORD dwRecFlags, BOOL bInterval) {
  if (m_nStatus == 2) {
    Log(u"Record is already started");
    return S_FALSE;
  }
  if (m_nStatus != 1 || m_nMode != 2) {
    Log(u"Can not start record when KVFxRec is not doing seamless previewing( %d, %d )", m_nStatus, m_nMode);
    return E_UNEXPECTED;
  }
  if (!m_pIKVWMVDump) return E_FAIL;
  m_pIKVWMVDump->SetRecordFlags(dwRecFlags);
  const HRESULT hr = m_pIKVWMVDump->SetDeliveryPolicy(bInterval ? KWMD_INTERVAL_SEND : KWMD_SEND);
  // Status and timer are touched only after the writer has accepted the policy, so a refusal
  // leaves the preview state intact.
  if (FAILED(hr)) return hr;
  m_nStatus = 2;
  m_nMode = bInterval ? 3 : 2;
  // The low-space message is sent once per recording; without this reset a later recording would
  // give no warning.
  m_bLowDiskNotified = FALSE;
  __StartRecordTimer();
  return hr;
}

void KVFxRec::__StartRecordTimer() {
  // With no callback the ticks arrive as WM_TIMER at the message window, so they depend on its
  // thread dispatching messages. Setting the same timer again replaces it.
  m_nRecordTimer = SetTimer(m_hMessageWnd, TIMER_EVENT_RECORDING, kRecordTimerPeriod, nullptr);
}

// Zero stands for no timer, which makes a repeated call harmless.
void KVFxRec::__StopRecordTimer() {
  if (m_nRecordTimer) KillTimer(m_hMessageWnd, m_nRecordTimer);
  m_nRecordTimer = 0;
}

HRESULT KVFxRec::StopSeamlessRecord() {
  // Status 1 with mode 2 is a seamless preview that is not recording, hence already stopped;
  // status 1 with mode 1 is a pure preview and falls to the error below.
  if (m_nStatus == 0 || (m_nStatus == 1 && m_nMode == 2)) {
    Log(u"Record is already stopped");
    return S_FALSE;
  }
  if (m_nStatus == 1) {
    Log(u"Can not stop record because record is not started and KVFxRec is doing other task( %d )",
        m_nStatus);
    return E_UNEXPECTED;
  }
  if (!m_pIKVWMVDump) return E_FAIL;
  // Blocking the writer ends the recording while the graph runs on as a preview. If it fails, the
  // status and the timer stay as they were, so the stop can be tried again.
  const HRESULT hr = m_pIKVWMVDump->SetDeliveryPolicy(KWMD_BLOCK);
  if (FAILED(hr)) return hr;
  m_nStatus = 1;
  m_nMode = 2;
  __StopRecordTimer();
  return hr;
}

HRESULT KVFxRec::StopIntervalRecord() {
  return StopSeamlessRecord();
}

HRESULT KVFxRec::StartRecord(DWORD dwFlags) {
  if (m_nStatus == 2) {
    Log(u"Record is already started");
    return S_FALSE;
  }
  if (m_nStatus == 1) {
    Log(u"Can not start record when KVFxRec is doing other task( %d )", m_nStatus);
    return E_UNEXPECTED;
  }
  // ConfigAsfWriter reads the encoder fields of m_Profile, and __CopyProfile fills them only from
  // a profile of kind 1.
  if (m_Profile.dwProfileKind != 1) return E_FAIL;
  HRESULT hr = BuildRecordGraph(dwFlags);
  if (FAILED(hr)) {
    Log(u"Build Graph Failed with code( 0x%x )", hr);
  } else {
    hr = RunGraph(m_pGraph);
    Log(u"RunGraph End with code( 0x%x )", hr);
  }
  // One cleanup serves both a failed build and a failed run, so the next start finds an empty
  // graph.
  if (FAILED(hr)) {
    StopGraph(m_pGraph);
    ClearGraph(m_pGraph);
    return hr;
  }
  m_nStatus = 2;
  m_nMode = 1;
  m_bLowDiskNotified = FALSE;
  __StartRecordTimer();
  return hr;
}

HRESULT KVFxRec::BuildRecordGraph(DWORD dwFlags) {
  HRESULT hr = m_pGraph->AddFilter(m_pIKVWebCamSource, FN_WEBCAM_SOURCE);
  if (__Failed(hr, u"Add IKVWebCamSource")) return hr;
  ApplyCaptureFormats();
  // Each value is zero or the bit itself, to be tested only for non-zero. Flags 5 show the picture
  // and play the sound, 3 show the picture and record no audio, and 4 alone plays nothing because
  // the branch without a picture never looks at bMonitor.
  const BOOL bShow = dwFlags & 1, bVideoOnly = dwFlags & 2, bMonitor = dwFlags & 4;
  if (!bVideoOnly && __Failed(hr = AddAudioSource(), u"Add Audio Source")) return hr;
  if (__Failed(hr = AddFilterByCLSID(m_pGraph, CLSID_WMAsfWriter, FN_WMASF_WRITER), u"Add WM Asf Writer"))
    return hr;
  // The writer's input pins follow its profile, so it has to be configured before anything is
  // connected to it.
  if (__Failed(hr = ConfigAsfWriter(dwFlags), u"Config WM Asf Writer")) return hr;

  if (!bShow) {
    hr = ConnectFilters(m_pGraph, FN_WEBCAM_SOURCE, GUID_NULL, FN_WMASF_WRITER, MEDIATYPE_Video, TRUE, nullptr);
    // Returns the error on failure, or success when there is no audio to connect.
    if (__Failed(hr, u"Connect IKVWebCamSource and WM Asf Writer") || bVideoOnly) return hr;
    hr = ConnectFilters(m_pGraph, FN_AUDIO_SOURCE, GUID_NULL, FN_WMASF_WRITER, MEDIATYPE_Audio, TRUE, nullptr);
    __Failed(hr, u"Connect Audio Capture Source and WM Asf Writer");
    return hr;
  }

  if (__Failed(hr = AddFilterByCLSID(m_pGraph, CLSID_InfTee, FN_INFTEE_VIDEO), u"Add Smart Tee(Video)")) return hr;
  if (__Failed(hr = AddFilterByCLSID(m_pGraph, CLSID_Colour, FN_COLOR_CONVERTER), u"Add Color Space Converter"))
    return hr;
  if (FAILED(hr = AddVideoRenderer())) return hr;
  hr = ConnectFilters(m_pGraph, FN_WEBCAM_SOURCE, GUID_NULL, FN_INFTEE_VIDEO, GUID_NULL, TRUE, nullptr);
  if (__Failed(hr, u"Connect IKVWebCamSource and Infinite Tee(Video)")) return hr;
  // Output1 goes first here too, since the tee adds Output2 only after it is connected.
  hr = ConnectFilterPins(m_pGraph, FN_INFTEE_VIDEO, u"Output1", FN_WMASF_WRITER, MEDIATYPE_Video, TRUE, nullptr);
  if (__Failed(hr, u"Connect Infinite Tee(Video) and WM Asf Writer")) return hr;
  if (FAILED(hr = ConnectToVideoRenderer(FN_INFTEE_VIDEO, u"Output2"))) return hr;
  if (__Failed(hr = ConfigVideoRenderer(), u"ConfigVideoRenderer") || bVideoOnly) return hr;
  if (!bMonitor) {
    hr = ConnectFilters(m_pGraph, FN_AUDIO_SOURCE, GUID_NULL, FN_WMASF_WRITER, MEDIATYPE_Audio, TRUE, nullptr);
    __Failed(hr, u"Connect Audio Capture Source and WM Asf Writer");
    return hr;
  }
  if (__Failed(hr = AddFilterByCLSID(m_pGraph, CLSID_InfTee, FN_INFTEE_AUDIO), u"Add Smart Tee(Audio)")) return hr;
  if (__Failed(hr = AddFilterByCLSID(m_pGraph, CLSID_DSoundRender, FN_DSOUND_RENDERER), u"Add DSound Audio Renderer"))
    return hr;
  hr = ConnectFilters(m_pGraph, FN_AUDIO_SOURCE, GUID_NULL, FN_INFTEE_AUDIO, GUID_NULL, TRUE, nullptr);
  if (__Failed(hr, u"Connect Audio Capture Source and Smart Tee(Audio)")) return hr;
  hr = ConnectFilterPins(m_pGraph, FN_INFTEE_AUDIO, u"Output1", FN_WMASF_WRITER, MEDIATYPE_Audio, TRUE, nullptr);
  if (__Failed(hr, u"Connect Infinite Tee(Audio) and WM Asf Writer")) return hr;
  hr = ConnectFilterPinsByName(m_pGraph, FN_INFTEE_AUDIO, u"Output2", FN_DSOUND_RENDERER, nullptr, TRUE, nullptr);
  __Failed(hr, u"Connect Infinite Tee(Audio) and DSound Audio Renderer");
  return hr;
}

// Gives the writer its profile, sets deinterlacing, then names the output file. Each early return
// releases the interfaces held at that point.
HRESULT KVFxRec::ConfigAsfWriter(DWORD dwFlags) {
  IConfigAsfWriter* pConfig = nullptr;
  HRESULT hr = FindFilterInterface(m_pGraph, FN_WMASF_WRITER, IID_IConfigAsfWriter, reinterpret_cast<void**>(&pConfig));
  if (FAILED(hr)) return hr;

  const VideoStreamParams video = {MAKEFOURCC('W', 'M', 'V', '2'), m_Profile.dwVBitrate,
                                   static_cast<DWORD>(m_Profile.nOutputHeight), static_cast<DWORD>(m_Profile.nOutputWidth), m_Profile.dwVFrameRate, m_Profile.dwVQualityLevel, 10};
  const AudioStreamParams audio = {m_Profile.dwABitrate, 0x161, m_Profile.dwASampleRate, m_Profile.dwAChannels};
  IWMProfile* pProfile = nullptr;
  // Without audio the profile must have no audio stream, matching BuildRecordGraph, which adds no
  // audio source for the same bit.
  hr = CreateCustomProfile((dwFlags & 2) ? nullptr : &audio, nullptr, 1, &video, &pProfile);
  if (FAILED(hr)) {
    pConfig->Release();
    return hr;
  }
  pConfig->ConfigureFilterUsingProfile(pProfile);
  pProfile->Release();

  IServiceProvider* pProvider = nullptr;
  // A writer without a service provider merely goes without the deinterlace setting; a provider
  // that cannot supply the writer interface ends the configuration.
  if (SUCCEEDED(pConfig->QueryInterface(IID_IServiceProvider, reinterpret_cast<void**>(&pProvider)))) {
    IWMWriterAdvanced2* pAdvanced = nullptr;
    hr = pProvider->QueryService(IID_IWMWriterAdvanced2, IID_IWMWriterAdvanced2, reinterpret_cast<void**>(&pAdvanced));
    pProvider->Release();
    if (FAILED(hr)) {
      pConfig->Release();
      return hr;
    }
    const DWORD dwDeinterlace = 1;
    pAdvanced->SetInputSetting(1, u"DeinterlaceMode", WMT_TYPE_DWORD, reinterpret_cast<const BYTE*>(&dwDeinterlace),
                               sizeof(dwDeinterlace));
    pAdvanced->Release();
  }

  IFileSinkFilter* pSink = nullptr;
  hr = pConfig->QueryInterface(IID_IFileSinkFilter, reinterpret_cast<void**>(&pSink));
  // pSink carries its own reference, so pConfig can go before the result is tested, and neither
  // path below has to release it.
  pConfig->Release();
  if (FAILED(hr)) return hr;
  hr = pSink->SetFileName(m_Profile.wszOutputFileName, nullptr);
  pSink->Release();
  return hr;
}

// Ends every kind of recording together with its graph, so a seamless preview ends too, whereas
// StopSeamlessRecord keeps it running. A failure of StopGraph is only logged: the graph is still
// cleared, the state returns to 0 and the caller gets S_OK.
HRESULT KVFxRec::StopRecord() {
  if (m_nStatus == 0) {
    Log(u"Record is already stopped");
    return S_FALSE;
  }
  if (m_nStatus == 1) {
    Log(u"Can not stop record because record is not started and KVFxRec is doing other task( %d )",
        m_nStatus);
    return E_UNEXPECTED;
  }
  // A seamless recording's writer stays with the engine: left sending, it would go on writing into
  // the finished file as soon as preview runs again.
  if (m_nMode != 1 && m_pIKVWMVDump) m_pIKVWMVDump->SetDeliveryPolicy(KWMD_BLOCK);
  const HRESULT hr = StopGraph(m_pGraph);
  Log(u"[StopRecord]StopGraph end with code 0x%x", hr);
  ClearGraph(m_pGraph);
  __StopRecordTimer();
  m_nStatus = 0;
  m_nMode = 0;
  return S_OK;
}
