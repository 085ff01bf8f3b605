// The base renderer: one input pin; a sample that arrives while paused is held until Run (and
// completes the pause); while running each sample waits for its start time on the graph's clock.
#pragma once

#include <atomic>

#include "platform/dshow/amfilter.h"

class CBaseRenderer;

class CRendererInputPin : public CBaseInputPin {
 public:
  CRendererInputPin(CBaseRenderer* renderer, HRESULT* phr, LPCWSTR name);
  HRESULT Receive(IMediaSample* sample) override;
  HRESULT EndOfStream() override;
  HRESULT BeginFlush() override;
  HRESULT EndFlush() override;
  HRESULT CheckMediaType(const CMediaType* mt) override;
  HRESULT SetMediaType(const CMediaType* mt) override;
  HRESULT CompleteConnect(IPin* receivePin) override;
  HRESULT BreakConnect() override;
  HRESULT QueryId(LPWSTR* id) override;

 private:
  CBaseRenderer* m_pRenderer;
};

class CBaseRenderer : public CBaseFilter {
 public:
  CBaseRenderer(REFCLSID clsid, LPCTSTR name, LPUNKNOWN outer, HRESULT* phr);
  ~CBaseRenderer() override;

  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int n) override;
  HRESULT FindPin(LPCWSTR id, IPin** pin) override;
  HRESULT Stop() override;
  HRESULT Pause() override;
  HRESULT Run(REFERENCE_TIME start) override;
  // VFW_S_STATE_INTERMEDIATE while paused without a sample or the end of the stream.
  HRESULT GetState(DWORD ms, FILTER_STATE* state) override;

  virtual HRESULT CheckMediaType(const CMediaType* mt) = 0;
  virtual HRESULT DoRenderSample(IMediaSample* sample) = 0;
  virtual HRESULT SetMediaType(const CMediaType* mt) { return S_OK; }
  virtual HRESULT CompleteConnect(IPin* receivePin) { return S_OK; }
  virtual HRESULT BreakConnect() { return S_OK; }
  virtual void OnReceiveFirstSample(IMediaSample* sample) {}
  virtual HRESULT OnStartStreaming() { return S_OK; }
  virtual HRESULT OnStopStreaming() { return S_OK; }

  virtual HRESULT Receive(IMediaSample* sample);
  virtual HRESULT EndOfStream();
  virtual HRESULT BeginFlush();
  virtual HRESULT EndFlush();

  CRendererInputPin* InputPin() { return m_pInputPin; }

 protected:
  // Waits while paused and until the sample's time while running; FALSE when the stream stopped
  // or was flushed meanwhile.
  bool WaitForRenderTime(IMediaSample* sample);
  void SignalStateChange();
  void SendEndOfStream();

  CCritSec m_InterfaceLock;
  CCritSec m_RendererLock;
  CRendererInputPin* m_pInputPin = nullptr;
  CAMEvent m_evComplete{TRUE};  // set once the pause has completed
  CAMEvent m_evStateChanged{FALSE};
  CAMEvent m_evAdvise{FALSE};
  std::atomic<int> m_streamState{State_Stopped};
  std::atomic<bool> m_bFlushing{false};
  bool m_bEOS = false;
  bool m_bEOSDelivered = false;
  bool m_bStreaming = false;
};
