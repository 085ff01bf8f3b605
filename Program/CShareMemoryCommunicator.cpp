#include "Program/CShareMemoryCommunicator.h"

#include "Program/Common/DumpMsg.h"
#include "Program/WebCameraRequest.h"
#include "platform/kernel/kernel.h"

static const char* const s_szTraceSource = "./ShareMemoryCommunicator";

namespace {

constexpr DWORD kObjectWait = 10;
constexpr DWORD kIdleWriterPause = 50;
constexpr DWORD kDrainPause = 100;
constexpr int kDrainRounds = 10;
constexpr DWORD kJoinWait = 5000;
// The writer waits for the processed event in slices, so that a filter that stopped answering
// cannot keep it from seeing the quit flag.
constexpr DWORD kProcessedSlice = 100;

void TraceName(const char16_t* szLabel, const WCHAR* szName) {
  DUMP_MSG_HEADER(s_szTraceSource);
  DumpMsgW(szLabel, szName);
}

bool Acquired(DWORD dwWait) {
  return dwWait == WAIT_OBJECT_0 || dwWait == WAIT_ABANDONED;
}

// The names come from a file: each is used only up to its terminator within its field.
CString NameOf(const WCHAR* szField) {
  WCHAR szName[WCS_OBJECT_NAME_LENGTH + 1] = {};
  lstrcpynW(szName, szField, WCS_OBJECT_NAME_LENGTH + 1);
  szName[WCS_OBJECT_NAME_LENGTH] = 0;
  return CString(szName);
}

}  // namespace

CShareMemoryCommunicator::CShareMemoryCommunicator(const WCSNameBlock& names, IShareMemoryClient* pClient)
    : m_pClient(pClient),
      m_nQuit(0),
      m_dwReaderPause(500),
      m_hReaderThread(nullptr),
      m_hWriterThread(nullptr),
      m_hRequestMutex(nullptr),
      m_hRequestMapping(nullptr),
      m_hRequestEvent(nullptr),
      m_pRequestView(nullptr),
      m_hMessageMutex(nullptr),
      m_hMessageMapping(nullptr),
      m_hMessageEvent(nullptr),
      m_pMessageView(nullptr),
      m_hProcessedEvent(nullptr),
      m_hFrameMutex(nullptr),
      m_hFrameMapping(nullptr),
      m_hFrameEvent(nullptr),
      m_pFrameView(nullptr) {
  InitializeCriticalSection(&m_csHandShake);
  Open(names);
  m_hReaderThread = CreateThread(nullptr, 0, __ReaderThreadProc, this, 0, nullptr);
  m_hWriterThread = CreateThread(nullptr, 0, __WriterThreadProc, this, 0, nullptr);
}

CShareMemoryCommunicator::~CShareMemoryCommunicator() {
  Close();
  DeleteCriticalSection(&m_csHandShake);
}

BOOL CShareMemoryCommunicator::Open(const WCSNameBlock& names) {
  auto fail = [](int nLine) {
    DumpMsgA("[%s: %d] ", s_szTraceSource, nLine);
    DumpMsgW(u"ShareMemory info error\n");
    return FALSE;
  };
  auto openMapping = [](const CString& strName, HANDLE& hMapping) {
    hMapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, WCS_MEMORY_SIZE, strName);
    return hMapping != nullptr;
  };

  CString strName = NameOf(names.szRequestMutex);
  TraceName(u"wszWriteMutexName:%s\n", strName);
  if (!(m_hRequestMutex = OpenMutexW(MUTEX_ALL_ACCESS, FALSE, strName))) return fail(__LINE__);
  strName = NameOf(names.szRequestEvent);
  TraceName(u"wszWriteEventName:%s\n", strName);
  if (!(m_hRequestEvent = OpenEventW(EVENT_ALL_ACCESS, FALSE, strName))) return fail(__LINE__);
  strName = NameOf(names.szRequestMemory);
  TraceName(u"wszSharedWriteMemoryName:%s\n", strName);
  if (!openMapping(strName, m_hRequestMapping)) return fail(__LINE__);
  if (!(m_pRequestView = MapViewOfFile(m_hRequestMapping, FILE_MAP_WRITE, 0, 0, WCS_MEMORY_SIZE)))
    return fail(__LINE__);

  strName = NameOf(names.szMessageMutex);
  TraceName(u"wszReadMutexName:%s\n", strName);
  if (!(m_hMessageMutex = OpenMutexW(MUTEX_ALL_ACCESS, FALSE, strName))) return fail(__LINE__);
  strName = NameOf(names.szMessageEvent);
  TraceName(u"wszReadEventName:%s\n", strName);
  if (!(m_hMessageEvent = OpenEventW(EVENT_ALL_ACCESS, FALSE, strName))) return fail(__LINE__);
  strName = NameOf(names.szProcessedEvent);
  TraceName(u"wszProcessMsgEventName:%s\n", strName);
  if (!(m_hProcessedEvent = OpenEventW(EVENT_ALL_ACCESS, FALSE, strName))) return fail(__LINE__);
  strName = NameOf(names.szMessageMemory);
  TraceName(u"wszSharedReadMemoryName:%s\n", strName);
  if (!openMapping(strName, m_hMessageMapping)) return fail(__LINE__);
  if (!(m_pMessageView = MapViewOfFile(m_hMessageMapping, FILE_MAP_READ, 0, 0, WCS_MEMORY_SIZE)))
    return fail(__LINE__);

  strName = NameOf(names.szFrameMutex);
  TraceName(u"wszOutputFrameReadMutexName:%s\n", strName);
  if (!(m_hFrameMutex = OpenMutexW(MUTEX_ALL_ACCESS, FALSE, strName))) return fail(__LINE__);
  strName = NameOf(names.szFrameEvent);
  TraceName(u"wszOutputFrameReadEventName:%s\n", strName);
  if (!(m_hFrameEvent = OpenEventW(EVENT_ALL_ACCESS, FALSE, strName))) return fail(__LINE__);
  strName = NameOf(names.szFrameMemory);
  TraceName(u"wszOutputFrameSharedReadMemoryName:%s\n", strName);
  if (!openMapping(strName, m_hFrameMapping)) return fail(__LINE__);
  if (!(m_pFrameView = MapViewOfFile(m_hFrameMapping, FILE_MAP_READ, 0, 0, WCS_MEMORY_SIZE)))
    return fail(__LINE__);
  return TRUE;
}

DWORD CShareMemoryCommunicator::__ReaderThreadProc(LPVOID pParam) {
  static_cast<CShareMemoryCommunicator*>(pParam)->__ReaderLoop();
  return 0;
}

DWORD CShareMemoryCommunicator::__WriterThreadProc(LPVOID pParam) {
  static_cast<CShareMemoryCommunicator*>(pParam)->__WriterLoop();
  return 0;
}

void CShareMemoryCommunicator::__ReaderLoop() {
  while (m_nQuit == 0 && m_hMessageMutex && m_hMessageEvent && m_pMessageView) {
    if (WaitForSingleObject(m_hMessageEvent, kObjectWait) == WAIT_OBJECT_0 &&
        Acquired(WaitForSingleObject(m_hMessageMutex, kObjectWait))) {
      int nResult = m_pClient ? m_pClient->OnReceive(GetMessageView()) : 0;
      if (nResult == -1) {
        InterlockedExchange(&m_nQuit, 1);
        ResetEvent(m_hMessageEvent);
      } else if (nResult != 1) {
        ResetEvent(m_hMessageEvent);
      }
      ReleaseMutex(m_hMessageMutex);
    }
    Sleep(m_dwReaderPause);
  }
}

void CShareMemoryCommunicator::__WriterLoop() {
  if (!m_hRequestMutex || !m_pRequestView) return;
  CCRequest* pRequest = nullptr;
  while (m_nQuit == 0) {
    if (!pRequest) pRequest = m_pClient ? m_pClient->Dequeue() : nullptr;
    if (!pRequest) {
      Sleep(kIdleWriterPause);
      continue;
    }
    EnterCriticalSection(&m_csHandShake);
    DWORD dwWait = WaitForSingleObject(m_hRequestMutex, INFINITE);
    if (dwWait == WAIT_OBJECT_0) {
      pRequest->Serialize(static_cast<BYTE*>(m_pRequestView));
      SetEvent(m_hRequestEvent);
      delete pRequest;
      pRequest = nullptr;
      ReleaseMutex(m_hRequestMutex);
      while (WaitForSingleObject(m_hProcessedEvent, kProcessedSlice) == WAIT_TIMEOUT && m_nQuit == 0) {
      }
      ResetEvent(m_hProcessedEvent);
    } else if (dwWait == WAIT_ABANDONED) {
      // The filter died holding the mutex: it is ours now; give it back and keep the request.
      ReleaseMutex(m_hRequestMutex);
    }
    LeaveCriticalSection(&m_csHandShake);
  }
  delete pRequest;
}

void CShareMemoryCommunicator::SendNow() {
  if (!m_hRequestMutex || !m_pRequestView) return;
  EnterCriticalSection(&m_csHandShake);
  if (Acquired(WaitForSingleObject(m_hRequestMutex, INFINITE))) {
    if (m_pClient) m_pClient->WriteImmediate(static_cast<BYTE*>(m_pRequestView));
    DUMP_MSG_HEADER(s_szTraceSource);
    DumpMsgW(u"Message send by SetEvent() succeed\n");
    SetEvent(m_hRequestEvent);
    ReleaseMutex(m_hRequestMutex);
    WaitForSingleObject(m_hProcessedEvent, INFINITE);
    ResetEvent(m_hProcessedEvent);
  }
  LeaveCriticalSection(&m_csHandShake);
}

void CShareMemoryCommunicator::__Drain() {
  for (int i = 0; i < kDrainRounds && m_pClient && m_pClient->HasPending(); ++i) Sleep(kDrainPause);
}

void CShareMemoryCommunicator::StopAfterDrain(BOOL bWait) {
  if (bWait) __Drain();
  InterlockedExchange(&m_nQuit, 1);
}

void CShareMemoryCommunicator::__CloseHandle(HANDLE& h) {
  if (h) CloseHandle(h);
  h = nullptr;
}

void CShareMemoryCommunicator::__Unmap(LPVOID& pView) {
  if (pView) UnmapViewOfFile(pView);
  pView = nullptr;
}

void CShareMemoryCommunicator::Close() {
  if (m_hReaderThread || m_hWriterThread) __Drain();
  InterlockedExchange(&m_nQuit, 1);
  bool bJoined = true;
  for (HANDLE* phThread : {&m_hWriterThread, &m_hReaderThread}) {
    if (!*phThread) continue;
    if (WaitForSingleObject(*phThread, kJoinWait) == WAIT_OBJECT_0) {
      __CloseHandle(*phThread);
    } else {
      bJoined = false;
    }
  }
  // A thread that did not end may still use the objects: they stay open rather than vanish under it.
  if (!bJoined) return;
  __Unmap(m_pFrameView);
  __CloseHandle(m_hFrameMapping);
  __CloseHandle(m_hFrameMutex);
  __CloseHandle(m_hFrameEvent);
  __Unmap(m_pMessageView);
  __CloseHandle(m_hMessageMapping);
  __CloseHandle(m_hMessageMutex);
  __CloseHandle(m_hMessageEvent);
  __CloseHandle(m_hProcessedEvent);
  __Unmap(m_pRequestView);
  __CloseHandle(m_hRequestMapping);
  __CloseHandle(m_hRequestMutex);
  __CloseHandle(m_hRequestEvent);
}

BOOL CShareMemoryCommunicator::HoldsAnything() const {
  const void* held[] = {m_hReaderThread, m_hWriterThread, m_hRequestMutex,   m_hRequestMapping,
                        m_hRequestEvent, m_pRequestView,  m_hMessageMutex,   m_hMessageMapping,
                        m_hMessageEvent, m_pMessageView,  m_hProcessedEvent, m_hFrameMutex,
                        m_hFrameMapping, m_hFrameEvent,   m_pFrameView};
  for (const void* p : held) {
    if (p) return TRUE;
  }
  return FALSE;
}
