// The main program's end of the filter's three shared-memory channels: a reader thread that hands
// filter messages to the client, a writer thread that carries queued requests through the
// hand-shake, and an immediate send on the caller's thread.
#pragma once

#include "Interfaces/WCSShareMemory.h"
#include "Program/IShareMemoryClient.h"
#include "platform/base/base.h"

class CShareMemoryCommunicator {
 public:
  CShareMemoryCommunicator(const WCSNameBlock& names, IShareMemoryClient* pClient);
  virtual ~CShareMemoryCommunicator();

  BOOL Open(const WCSNameBlock& names);
  void SendNow();
  void StopAfterDrain(BOOL bWait);
  void Close();

  const BYTE* GetMessageView() const;
  const BYTE* GetFrameView() const;
  // For the owner's checks: TRUE while any handle, view or thread is held.
  BOOL HoldsAnything() const;

 private:
  // What the threads touch: the client, the quit flag, the channels' objects and the hand-shake
  // lock. The communicator and each thread hold a reference; a thread that outlasts Close's
  // bounded waits keeps it alive, and the last one out releases the objects.
  struct CChannels;

  static DWORD __ReaderThreadProc(LPVOID pParam);
  static DWORD __WriterThreadProc(LPVOID pParam);
  static void __ReaderLoop(CChannels& c);
  static void __WriterLoop(CChannels& c);
  static void __Release(CChannels* pChannels);
  void __Drain();

  CChannels* m_pChannels;
  HANDLE m_hReaderThread;
  HANDLE m_hWriterThread;
};
