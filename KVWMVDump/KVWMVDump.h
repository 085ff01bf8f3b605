// The WMV writer filter: two input pins that the capture engine keeps fed, and an inner graph of
// its own that encodes what the delivery policy lets through into a WMV file.
#pragma once

#include <atomic>
#include <memory>

#include "Interfaces/IKVWMVDump.h"
#include "platform/dshow/amfilter.h"

class KVWMVDumpInputPin;
class KVWMVDummySrc;

class KVWMVDump : public CBaseFilter, public ISpecifyPropertyPages, public IKVWMVDump {
  friend class KVWMVDumpInputPin;

 public:
  static CUnknown* CreateInstance(LPUNKNOWN pUnk, HRESULT* phr);
  KVWMVDump(LPUNKNOWN pUnk, HRESULT* phr);
  ~KVWMVDump() override;

  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  int GetPinCount() override;
  CBasePin* GetPin(int n) override;
  const AMOVIESETUP_FILTER* GetSetupData() override;

  HRESULT GetPages(CAUUID* pPages) override;
  HRESULT SetSyncSource(IReferenceClock* pClock) override;
  HRESULT Pause() override;
  HRESULT Run(REFERENCE_TIME tStart) override;
  HRESULT Stop() override;

  // IKVWMVDump
  HRESULT GetState(DWORD* pdwState) override;
  HRESULT SetDeliveryPolicy(DWORD dwPolicy) override;
  HRESULT GetDeliveryPolicy(DWORD* pdwPolicy) override;
  HRESULT SetRecordFlags(DWORD dwRecFlags) override;
  HRESULT GetRecordFlags(DWORD* pdwRecFlags) override;
  HRESULT SetProfile(const KVWMVDumpProfile* pProfile) override;
  HRESULT GetProfile(KVWMVDumpProfile* pProfile) override;
  HRESULT SetInterval(LONGLONG llInterval) override;
  HRESULT GetInterval(LONGLONG* pllInterval) override;
  HRESULT SetNotifyWindow(HWND hWnd) override;

  // The filter's debug log, written when the machine-wide DumpMsg switch is on.
  static void Log(LPCWSTR wszFormat, ...);

  void ResetTimestamps();

 private:
  HRESULT BuildGraph2(DWORD dwFlags);
  HRESULT ConfigWMVEncorder(DWORD dwFlags);
  void __ReadExposeGraph();
  void __ReadMaxKeyFrameSpacing();
  void __ReleaseBuffers();
  // The dummy sources of a recording are in the inner graph, running or not.
  BOOL __HoldsRecording();
  // Stops the inner graph, which finishes the file, and clears it down to the writer.
  void __EndRecording();

  std::unique_ptr<KVWMVDumpInputPin> m_pVideoPin;
  std::unique_ptr<KVWMVDumpInputPin> m_pAudioPin;
  CCritSec m_csFilter;
  CCritSec m_csVideoReceive;
  CCritSec m_csAudioReceive;
  HWND m_hNotifyWnd;
  IGraphBuilder* m_pInnerGraph;
  IReferenceClock* m_pOuterClock;
  KVWMVDummySrc* m_pWMVDummyVSrc;
  KVWMVDummySrc* m_pWMVDummyASrc;
  DWORD m_dwRotRegister;
  BOOL m_bExposeGraph;
  BOOL m_bVideoDelivered;  // both under m_csTimestamp
  BOOL m_bAudioDelivered;
  // Read by the input pin's Receive on streaming threads while the application thread changes them.
  std::atomic<DWORD> m_kwmdState;
  std::atomic<DWORD> m_dwDeliveryPolicy;
  // The inner graph refused a sample since delivery started: told to the outer graph once.
  std::atomic<bool> m_bDeliveryFailed{false};
  // The recording is ending: its inner graph stops and takes the sound still on its way, and no
  // picture passes any more, so that each picture passed is one the file keeps.
  std::atomic<bool> m_bEndingRecording{false};

  WCHAR m_wszOutputFileName[260];
  DWORD m_dwProfileKind;
  DWORD m_dwProfileFlag;
  int m_nOutputWidth;
  int m_nOutputHeight;
  DWORD m_dwVBitrate;
  DWORD m_dwVFrameRate;
  DWORD m_dwVQualityLevel;
  DWORD m_dwABitrate;
  DWORD m_dwASampleRate;
  DWORD m_dwAChannels;

  std::atomic<DWORD> dwRecFlags;
  DWORD m_dwDefaultSecPerKey;
  LONG m_dwRegMaxKeyFrameSpacing;
  LONGLONG m_llInterval;

  REFERENCE_TIME m_tFirstPTS;
  REFERENCE_TIME m_tIntervalOutTime;
  LONGLONG m_llIntervalCount;
  REFERENCE_TIME m_tLastIntervalPTS;
  BOOL m_bVideoStarted;
  BOOL m_bAudioStarted;
  REFERENCE_TIME m_tBasePTS;
  REFERENCE_TIME m_tLastVidEnd;
  REFERENCE_TIME m_tLastAudEnd;
  REFERENCE_TIME m_tAudFrameDur;
  // File time at which the samples since the last reset are placed: 0 for a new file, the end
  // of what was written for a recording that goes on after the outer graph paused or stopped.
  REFERENCE_TIME m_tSegmentStart;
  REFERENCE_TIME m_tDeliveredEnd;
  CCritSec m_csTimestamp;
};

// The filter's registration data: its name, merit and the pins as they are registered.
extern const AMOVIESETUP_FILTER g_sudKVWMVDump;

// Removes every filter of a stopped graph except the one named wszKeep.
HRESULT ClearGraph2(IGraphBuilder* pGraph, LPCWSTR wszKeep);
