// The main program's end of the filter's three shared-memory channels: a reader thread that hands
// filter messages to the client, a writer thread that carries queued requests through the
// hand-shake, and an immediate send on the caller's thread.
#pragma once

#include "Interfaces/WCSShareMemory.h"
#include "Program/IShareMemoryClient.h"
#include "platform/base/base.h"
#include "platform/kernel/sync.h"

class CShareMemoryCommunicator {
 public:
  CShareMemoryCommunicator(const WCSNameBlock& names, IShareMemoryClient* pClient);
  virtual ~CShareMemoryCommunicator();

  BOOL Open(const WCSNameBlock& names);
  void SendNow();
  void StopAfterDrain(BOOL bWait);
  void Close();

  const BYTE* GetMessageView() const { return static_cast<const BYTE*>(m_pMessageView); }
  const BYTE* GetFrameView() const { return static_cast<const BYTE*>(m_pFrameView); }
  // For the owner's checks: TRUE while any handle, view or thread is held.
  BOOL HoldsAnything() const;

 private:
  static DWORD __ReaderThreadProc(LPVOID pParam);
  static DWORD __WriterThreadProc(LPVOID pParam);
  void __ReaderLoop();
  void __WriterLoop();
  void __Drain();
  void __CloseHandle(HANDLE& h);
  void __Unmap(LPVOID& pView);

  IShareMemoryClient* m_pClient;
  volatile LONG m_nQuit;
  DWORD m_dwReaderPause;
  HANDLE m_hReaderThread;
  HANDLE m_hWriterThread;

  HANDLE m_hRequestMutex;
  HANDLE m_hRequestMapping;
  HANDLE m_hRequestEvent;
  LPVOID m_pRequestView;

  HANDLE m_hMessageMutex;
  HANDLE m_hMessageMapping;
  HANDLE m_hMessageEvent;
  LPVOID m_pMessageView;

  HANDLE m_hProcessedEvent;

  HANDLE m_hFrameMutex;
  HANDLE m_hFrameMapping;
  HANDLE m_hFrameEvent;
  LPVOID m_pFrameView;

  // One request in flight at a time: the writer thread and SendNow take it for a whole hand-shake.
  CRITICAL_SECTION m_csHandShake;
};
