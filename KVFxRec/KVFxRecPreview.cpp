// Pure and seamless preview, and pausing and resuming the graph.
#include "KVFxRec/GraphUtility.h"
#include "KVFxRec/KVFxRec.h"
#include "platform/dshow/video_window.h"
#include "platform/shell/path.h"

// Builds, runs, pauses and tears down the preview graph, keeping m_nStatus and m_nMode in step
// with it. Pure preview joins the webcam source to the video renderer; seamless preview puts a tee
// between them, so that the writer in m_pIKVWMVDump is already connected when a recording starts.
// Status 0 means no graph, 1 preview and 2 recording; while previewing, mode 1 is pure and mode 2
// seamless. The state changes only after the graph runs, and a failed start clears whatever was
// built.
HRESULT KVFxRec::StartPreview(DWORD dwFlags) {
  return __StartPreview(dwFlags, FALSE);
}

HRESULT KVFxRec::StartSeamlessPreview(DWORD dwFlags) {
  return __StartPreview(dwFlags, TRUE);
}

// Status 1 gives S_FALSE whichever kind of preview is running: asking for a seamless one during a
// pure one changes nothing, and StopPreview has to come first.
HRESULT KVFxRec::__StartPreview(DWORD dwFlags, BOOL bSeamless) {
  if (m_nStatus == 1) {
    Log(u"Preview is already started");
    return S_FALSE;
  }
  if (m_nStatus == 2) {
    Log(u"Can not start preview when KVFxRec is doing other task( %d )", m_nStatus);
    return E_UNEXPECTED;
  }
  HRESULT hr = bSeamless ? BuildSeamlessWMVGraph(dwFlags) : BuildPurePreviewGraph(dwFlags);
  if (__Failed(hr, bSeamless ? u"BuildSeamlessWMVGraph" : u"BuildPurePreviewGraph")) {
    // A build stops at its first error and leaves the filters added so far in the graph; they must
    // go before another attempt.
    ClearGraph(m_pGraph);
    return hr;
  }
  hr = RunGraph(m_pGraph);
  Log(u"RunGraph return 0x%x", hr);
  if (FAILED(hr)) {
    // A failed run can leave some filters already started, so the graph is stopped before it is
    // emptied.
    StopGraph(m_pGraph);
    ClearGraph(m_pGraph);
    return hr;
  }
  m_nStatus = 1;
  m_nMode = bSeamless ? 2 : 1;
  return hr;
}

// Bit 0 of dwFlags adds sound. With no audio device chosen, AddAudioSource supplies the silent
// file, so the sound branch is still built.
HRESULT KVFxRec::BuildPurePreviewGraph(DWORD dwFlags) {
  HRESULT hr = m_pGraph->AddFilter(m_pIKVWebCamSource, FN_WEBCAM_SOURCE);
  if (__Failed(hr, u"Add IKVWebCamSource")) return hr;
  ApplyCaptureFormats();
  if (FAILED(hr = AddVideoRenderer())) return hr;
  if (FAILED(hr = ConnectToVideoRendererByType(FN_WEBCAM_SOURCE, GUID_NULL))) return hr;
  if (__Failed(hr = ConfigVideoRenderer(), u"ConfigVideoRenderer")) return hr;
  if (!(dwFlags & 1)) return S_OK;
  if (FAILED(hr = AddAudioSource())) {
    Log(u"Add Audio Source failed with code 0x%x", hr);
    return hr;
  }
  if (__Failed(hr = AddFilterByCLSID(m_pGraph, CLSID_DSoundRender, FN_DSOUND_RENDERER), u"Add DSound Audio Renderer"))
    return hr;
  hr = ConnectFilters(m_pGraph, FN_AUDIO_SOURCE, GUID_NULL, FN_DSOUND_RENDERER, GUID_NULL, TRUE, nullptr);
  __Failed(hr, u"Connect Audio Capture Source and DSound Audio Renderer");
  return hr;
}

HRESULT KVFxRec::BuildSeamlessWMVGraph(DWORD dwFlags) {
  if (!m_pIKVWMVDump) return E_FAIL;
  HRESULT hr = m_pGraph->AddFilter(m_pIKVWebCamSource, FN_WEBCAM_SOURCE);
  if (__Failed(hr, u"Add IKVWebCamSource")) return hr;
  ApplyCaptureFormats();

  // Unlike pure preview, this graph does not fall back on the silent file: without a device the
  // whole audio branch is left out.
  const BOOL bAudio = m_nCurAudioDeviceIdx != -1;
  if (bAudio) {
    if (__Failed(hr = AddAudioSource(), u"Add Audio Source")) return hr;
    DWORD dwRecFlags = 0;
    m_pIKVWMVDump->GetRecordFlags(&dwRecFlags);
    // Clears one bit and keeps the rest: 3 becomes 1, and 1 stays 1. __StartWriterRecord later
    // replaces the whole value with its caller's flags.
    dwRecFlags &= ~static_cast<DWORD>(2);
    Log(u"[BuildSeamlessWMVGraph] m_nCurAudioDeviceIdx != -1, reset dwRecFlags to 0x%x", dwRecFlags);
    m_pIKVWMVDump->SetRecordFlags(dwRecFlags);
  }

  IBaseFilter* pWriter = nullptr;
  hr = m_pIKVWMVDump->QueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&pWriter));
  if (SUCCEEDED(hr)) {
    hr = m_pGraph->AddFilter(pWriter, FN_KVWMVDUMP);
    // The graph holds its own reference to an added filter, so the local one is dropped whether or
    // not AddFilter succeeded.
    pWriter->Release();
  }
  if (__Failed(hr, u"Add Korvane WM Asf Writer Warpper")) return hr;
  if (__Failed(hr = AddFilterByCLSID(m_pGraph, CLSID_InfTee, FN_INFTEE_VIDEO), u"Add Infinite Tee(Video)"))
    return hr;
  if (FAILED(hr = AddVideoRenderer())) return hr;
  hr = ConnectFilters(m_pGraph, FN_WEBCAM_SOURCE, GUID_NULL, FN_INFTEE_VIDEO, GUID_NULL, TRUE, nullptr);
  if (__Failed(hr, u"Connect IKVWebCamSource and Infinite Tee(Video)")) return hr;
  // The tee offers a further output pin only when the existing ones are connected, so Output1 has
  // to be joined before Output2 can be found.
  hr = ConnectFilterPinsByName(m_pGraph, FN_INFTEE_VIDEO, u"Output1", FN_KVWMVDUMP, u"Video", TRUE, nullptr);
  if (__Failed(hr, u"Connect Infinite Tee(Video) and WM Asf Writer")) return hr;
  if (FAILED(hr = ConnectToVideoRenderer(FN_INFTEE_VIDEO, u"Output2"))) return hr;
  if (__Failed(hr = ConfigVideoRenderer(), u"ConfigVideoRenderer")) return hr;
  if (!bAudio) return S_OK;

  // Bit 0 decides whether the sound is also heard. If so, a second tee feeds both the writer and
  // the speakers; if not, the source goes straight to the writer.
  if (dwFlags & 1) {
    if (__Failed(hr = AddFilterByCLSID(m_pGraph, CLSID_InfTee, FN_INFTEE_AUDIO), u"Add Smart Tee(Audio)"))
      return hr;
    if (__Failed(hr = AddFilterByCLSID(m_pGraph, CLSID_DSoundRender, FN_DSOUND_RENDERER),
                 u"Add DSound Audio Renderer"))
      return hr;
    hr = ConnectFilters(m_pGraph, FN_AUDIO_SOURCE, GUID_NULL, FN_INFTEE_AUDIO, GUID_NULL, TRUE, nullptr);
    if (__Failed(hr, u"Connect Audio Capture Source and Smart Tee(Audio)")) return hr;
    hr = ConnectFilterPinsByName(m_pGraph, FN_INFTEE_AUDIO, u"Output1", FN_KVWMVDUMP, u"Audio", TRUE, nullptr);
    if (__Failed(hr, u"Connect Infinite Tee(Audio) and WM Asf Writer")) return hr;
    hr = ConnectFilterPinsByName(m_pGraph, FN_INFTEE_AUDIO, u"Output2", FN_DSOUND_RENDERER, nullptr, TRUE, nullptr);
    __Failed(hr, u"Connect Infinite Tee(Audio) and DSound Audio Renderer");
    return hr;
  }
  hr = ConnectFilterPinsByName(m_pGraph, FN_AUDIO_SOURCE, nullptr, FN_KVWMVDUMP, u"Audio", TRUE, nullptr);
  __Failed(hr, u"Connect Audio Capture Source and WM Asf Writer");
  return hr;
}

// Either way a successful call leaves a filter named FN_AUDIO_SOURCE that delivers the sound, so
// callers connect it without knowing whether it is a device or the silent file. On failure,
// filters already added stay in the graph for the caller to clear.
HRESULT KVFxRec::AddAudioSource() {
  HRESULT hr = S_OK;
  if (m_nCurAudioDeviceIdx != -1) {
    IBaseFilter* pDevice = nullptr;
    if (__Failed(hr = GetAudioDevice(&pDevice), u"GetAudioDevice")) return hr;
    hr = m_pGraph->AddFilter(pDevice, FN_AUDIO_SOURCE);
    pDevice->Release();
    __Failed(hr, u"Add Audio Capture Source");
    return hr;
  }
  Log(u"[AddAudioSource] No audio device set, silent.wav will be applied");
  if (!PathFileExistsW(m_szSilentWavPath)) {
    Log(u"The path specified to slient.wav not exist.");
    return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  }
  if (__Failed(hr = AddFilterByCLSID(m_pGraph, CLSID_AsyncReader, FN_ASYNC_SOURCE), u"Add Async File Source"))
    return hr;
  IFileSourceFilter* pFileSource = nullptr;
  hr = FindFilterInterface(m_pGraph, FN_ASYNC_SOURCE, IID_IFileSourceFilter, reinterpret_cast<void**>(&pFileSource));
  if (__Failed(hr, u"Get IFileSourceFilter interface")) return hr;
  hr = pFileSource->Load(m_szSilentWavPath, nullptr);
  pFileSource->Release();
  if (__Failed(hr, u"Load Silent.wav")) return hr;
  if (__Failed(hr = AddFilterByCLSID(m_pGraph, CLSID_WAVEParser, FN_WAVE_PARSER), u"Add Wave Parser")) return hr;
  // The last filter of the silent chain takes the device's name, which is what lets callers treat
  // both cases alike.
  if (__Failed(hr = AddFilterByCLSID(m_pGraph, CLSID_ACMWrapper, FN_AUDIO_SOURCE),
               u"Add ACM Wrapper as Audio Capture Source"))
    return hr;
  // The file is loaded before this, and the parser is fed before its output is used: it can offer
  // an output only after reading the header of the file.
  hr = ConnectFilters(m_pGraph, FN_ASYNC_SOURCE, GUID_NULL, FN_WAVE_PARSER, GUID_NULL, TRUE, nullptr);
  if (__Failed(hr, u"Connect Async File Source and Wave Parser")) return hr;
  hr = ConnectFilters(m_pGraph, FN_WAVE_PARSER, GUID_NULL, FN_AUDIO_SOURCE, GUID_NULL, TRUE, nullptr);
  __Failed(hr, u"Connect Wave Parser and ACM Wrapper");
  return hr;
}

// Ends both kinds of preview. It refuses during a recording, because clearing the graph would take
// the recording's source away.
HRESULT KVFxRec::StopPreview() {
  Log(u"StopPreview begin");
  if (m_nStatus == 0) {
    Log(u"Preview is already stopped");
    return S_FALSE;
  }
  if (m_nStatus == 2) {
    Log(u"Can not stop preview because preview is not started and KVFxRec is doing other task( %d )",
        m_nStatus);
    return E_UNEXPECTED;
  }
  StopGraph(m_pGraph);
  Log(u"after StopGraph");
  ClearGraph(m_pGraph);
  Log(u"after ClearGraph");
  m_nStatus = 0;
  m_nMode = 0;
  Log(u"StopPreview end successfully");
  return S_OK;
}

HRESULT KVFxRec::StopSeamlessPreview() {
  return StopPreview();
}

// Only a confirmed running state is refused. If the state query fails, the run is still tried,
// provided the status says a graph exists.
HRESULT KVFxRec::ResumeGraph() {
  OAFilterState state = State_Stopped;
  const HRESULT hrState = GetGraphState(m_pGraph, 1000, &state);
  if (m_nStatus == 0) {
    Log(u"Graph is empty now");
    return E_FAIL;
  }
  if (SUCCEEDED(hrState) && state == State_Running) {
    Log(u"Graph is already running");
    return E_FAIL;
  }
  return RunGraph(m_pGraph);
}

HRESULT KVFxRec::PauseGraph() {
  OAFilterState state = State_Stopped;
  const HRESULT hrState = GetGraphState(m_pGraph, 1000, &state);
  // The :: is needed to reach the free helper, which the member of the same name hides. A failed
  // state query does not prevent the pause, and m_nStatus is left as it was, so StopPreview and
  // ResumeGraph still work afterwards.
  if (FAILED(hrState) || state == State_Running) return ::PauseGraph(m_pGraph);
  Log(u"Graph is not running");
  return E_FAIL;
}
