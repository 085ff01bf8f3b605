// Push sources: the worker-thread protocol, the source filter and its streaming pins.
#pragma once

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/dshow/amfilter.h"

// A worker thread that takes one command at a time from its creator: CallWorker blocks until the
// worker Replies.
class CAMThread {
 public:
  CAMThread() = default;
  virtual ~CAMThread();
  CAMThread(const CAMThread&) = delete;
  CAMThread& operator=(const CAMThread&) = delete;

  BOOL Create();
  BOOL ThreadExists() const { return m_thread.joinable(); }
  // Joins the thread, which must be on its way out.
  void Close();
  DWORD CallWorker(DWORD request);
  // For the worker: wait for the next request, look for one without waiting, answer one.
  DWORD GetRequest();
  BOOL CheckRequest(DWORD* request);
  void Reply(DWORD result);

  virtual DWORD ThreadProc() = 0;

  CCritSec m_AccessLock;  // held by CallWorker: one caller at a time
  CCritSec m_WorkerLock;

 private:
  std::thread m_thread;
  std::mutex m_lock;
  std::condition_variable m_changed;
  std::optional<DWORD> m_request;
  std::optional<DWORD> m_reply;
};

class CSourceStream;

// A filter of output pins only; the pins add themselves.
class CSource : public CBaseFilter {
 public:
  CSource(LPCTSTR name, LPUNKNOWN outer, CLSID clsid, HRESULT* phr = nullptr);
  ~CSource() override;

  int GetPinCount() override;
  CBasePin* GetPin(int n) override;
  HRESULT FindPin(LPCWSTR id, IPin** pin) override;
  int FindPinNumber(IPin* pin);

  HRESULT AddPin(CSourceStream* pin);
  HRESULT RemovePin(CSourceStream* pin);
  CCritSec* pStateLock() { return &m_cStateLock; }

 protected:
  int m_iPins = 0;
  CSourceStream** m_paStreams = nullptr;
  CCritSec m_cStateLock;
};

// An output pin whose own thread fills buffers and delivers them from Pause until Stop.
class CSourceStream : public CAMThread, public CBaseOutputPin {
 public:
  CSourceStream(LPCTSTR objectName, HRESULT* phr, CSource* filter, LPCWSTR pinName);
  ~CSourceStream() override;

  enum Command : DWORD { CMD_INIT, CMD_PAUSE, CMD_RUN, CMD_STOP, CMD_EXIT };
  HRESULT Init() { return static_cast<HRESULT>(CallWorker(CMD_INIT)); }
  HRESULT Exit() { return static_cast<HRESULT>(CallWorker(CMD_EXIT)); }
  HRESULT Run() { return static_cast<HRESULT>(CallWorker(CMD_RUN)); }
  HRESULT Pause() { return static_cast<HRESULT>(CallWorker(CMD_PAUSE)); }
  HRESULT Stop() { return static_cast<HRESULT>(CallWorker(CMD_STOP)); }

  HRESULT Active() override;
  HRESULT Inactive() override;
  HRESULT Run(REFERENCE_TIME start) override { return CBaseOutputPin::Run(start); }
  HRESULT QueryId(LPWSTR* id) override;

  // S_OK delivers the sample; S_FALSE ends the stream; an error ends it and aborts the graph.
  virtual HRESULT FillBuffer(IMediaSample* sample) = 0;
  virtual HRESULT OnThreadCreate() { return S_OK; }
  virtual HRESULT OnThreadDestroy() { return S_OK; }
  virtual HRESULT OnThreadStartPlay() { return S_OK; }
  virtual HRESULT DoBufferProcessingLoop();

  // One list of types, GetMediaType(0), or the whole list through the positional form.
  HRESULT CheckMediaType(const CMediaType* mt) override;
  HRESULT GetMediaType(int position, CMediaType* mt) override;
  virtual HRESULT GetMediaType(CMediaType* mt) { return E_UNEXPECTED; }

 protected:
  DWORD ThreadProc() override;
  CSource* m_pFilter;
};
