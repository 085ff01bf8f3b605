/*
 * Carries requests to the filter and its messages back through named mutexes, events and shared
 * memory. The constructor opens the objects and then starts both threads on one reference-counted
 * CChannels. The writer takes a request from the client, writes it into the request view under the
 * hand-shake lock and waits for the processed event; SendNow goes the same way on its caller's
 * thread with bounded waits. The reader looks for the message event at intervals and passes the
 * message view to the client, whose answer can end both threads. Close drains the queue, raises
 * the quit flag, joins the threads and releases the objects once no thread uses them.
 */
#include "Program/CShareMemoryCommunicator.h"

#include <utility>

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
// The immediate send runs on the user-interface thread: a filter that stopped answering may cost
// it this long for each step of the hand-shake, never the program.
constexpr DWORD kSendWait = 5000;

void TraceName(const char16_t* szLabel, const WCHAR* szName) {
  DUMP_MSG_HEADER(s_szTraceSource);
  DumpMsgW(szLabel, szName);
}

// An abandoned mutex also belongs to the waiter: its last owner ended without releasing it, and
// the new one must release it as usual.
bool Acquired(DWORD dwWait) {
  return dwWait == WAIT_OBJECT_0 || dwWait == WAIT_ABANDONED;
}

// The names come from a file: each is used only up to its terminator within its field.
CString NameOf(const WCHAR* szField) {
  // The extra element holds the terminator when a name fills all WCS_OBJECT_NAME_LENGTH characters
  // of its field.
  WCHAR szName[WCS_OBJECT_NAME_LENGTH + 1] = {};
  lstrcpynW(szName, szField, WCS_OBJECT_NAME_LENGTH + 1);
  szName[WCS_OBJECT_NAME_LENGTH] = 0;
  return CString(szName);
}

void CloseAndClear(HANDLE& h) {
  if (h) CloseHandle(h);
  h = nullptr;
}

void UnmapAndClear(LPVOID& pView) {
  if (pView) UnmapViewOfFile(pView);
  pView = nullptr;
}

}  // namespace

struct CShareMemoryCommunicator::CChannels {
  // Borrowed and not deleted here. Both threads and SendNow call it, so it must outlive them.
  IShareMemoryClient* m_pClient = nullptr;
  volatile LONG m_nQuit = 0;
  // Milliseconds the reader rests between two looks at the message event; the quit cuts the rest
  // short.
  DWORD m_dwReaderPause = 500;
  // Starts at 1 for the communicator; the constructor adds one for each thread.
  volatile LONG m_nRefs = 1;
  // Set with the quit flag, so that no wait of the threads outlasts it.
  HANDLE m_hWake = nullptr;
  // One request in flight at a time: the writer thread and SendNow hold it for a whole hand-shake.
  // A mutex rather than a critical section, so that SendNow can give up waiting for it.
  HANDLE m_hHandShake = nullptr;

  HANDLE m_hRequestMutex = nullptr;
  HANDLE m_hRequestMapping = nullptr;
  HANDLE m_hRequestEvent = nullptr;
  LPVOID m_pRequestView = nullptr;

  HANDLE m_hMessageMutex = nullptr;
  HANDLE m_hMessageMapping = nullptr;
  HANDLE m_hMessageEvent = nullptr;
  LPVOID m_pMessageView = nullptr;

  // Ends the hand-shake of a request: the sender waits for it after setting the request event, and
  // then resets it.
  HANDLE m_hProcessedEvent = nullptr;

  // The threads here do not use the frame objects: they are opened and held, and the view is
  // handed out by GetFrameView.
  HANDLE m_hFrameMutex = nullptr;
  HANDLE m_hFrameMapping = nullptr;
  HANDLE m_hFrameEvent = nullptr;
  LPVOID m_pFrameView = nullptr;

  // Exchanging 0 for 0 changes nothing; it is an atomic read of the flag.
  BOOL IsQuitting() { return InterlockedCompareExchange(&m_nQuit, 0, 0) != 0; }
  void Quit() {
    // The flag goes up before the event, so that a thread woken by the event finds it set.
    InterlockedExchange(&m_nQuit, 1);
    if (m_hWake) SetEvent(m_hWake);
  }
  // Waits for the object or the quit flag's wake-up: WAIT_OBJECT_0 or WAIT_ABANDONED for the object.
  DWORD WaitOrWake(HANDLE hObject) {
    // The object comes first because the lowest signalled index is reported: if both are signalled
    // the result is WAIT_OBJECT_0, not the wake-up's WAIT_OBJECT_0 + 1. A caller that got the
    // object must therefore still check the quit flag.
    HANDLE waits[2] = {hObject, m_hWake};
    return WaitForMultipleObjects(2, waits, FALSE, INFINITE);
  }
  // Views before their mappings, in the order the filter's objects were opened.
  void ReleaseObjects() {
    UnmapAndClear(m_pFrameView);
    CloseAndClear(m_hFrameMapping);
    CloseAndClear(m_hFrameMutex);
    CloseAndClear(m_hFrameEvent);
    UnmapAndClear(m_pMessageView);
    CloseAndClear(m_hMessageMapping);
    CloseAndClear(m_hMessageMutex);
    CloseAndClear(m_hMessageEvent);
    CloseAndClear(m_hProcessedEvent);
    UnmapAndClear(m_pRequestView);
    CloseAndClear(m_hRequestMapping);
    CloseAndClear(m_hRequestMutex);
    CloseAndClear(m_hRequestEvent);
    CloseAndClear(m_hHandShake);
    CloseAndClear(m_hWake);
  }
};

CShareMemoryCommunicator::CShareMemoryCommunicator(const WCSNameBlock& names, IShareMemoryClient* pClient)
    : m_pChannels(new CChannels), m_hReaderThread(nullptr), m_hWriterThread(nullptr) {
  m_pChannels->m_pClient = pClient;
  // Manual reset, and not reset anywhere here: one SetEvent wakes both threads and lets each later
  // wait on it pass at once.
  m_pChannels->m_hWake = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  m_pChannels->m_hHandShake = CreateMutexW(nullptr, FALSE, nullptr);
  // Must come before the threads start, since they read these fields without a lock.
  Open(names);
  const std::pair<HANDLE*, LPTHREAD_START_ROUTINE> threads[] = {{&m_hReaderThread, __ReaderThreadProc},
                                                                {&m_hWriterThread, __WriterThreadProc}};
  for (auto [phThread, proc] : threads) {
    // The reference is counted before the thread exists. Counted afterwards, a thread that ended
    // at once could take the count from 1 to 0 and delete the channels under the constructor. It
    // is taken back if no thread was made.
    InterlockedIncrement(&m_pChannels->m_nRefs);
    *phThread = CreateThread(nullptr, 0, proc, m_pChannels, 0, nullptr);
    if (!*phThread) InterlockedDecrement(&m_pChannels->m_nRefs);
  }
}

CShareMemoryCommunicator::~CShareMemoryCommunicator() {
  Close();
  __Release(m_pChannels);
}

void CShareMemoryCommunicator::__Release(CChannels* pChannels) {
  // Whichever thread brings the count to 0 does the clean-up, so this can run on the reader or the
  // writer.
  if (InterlockedDecrement(&pChannels->m_nRefs) != 0) return;
  pChannels->ReleaseObjects();
  delete pChannels;
}

BOOL CShareMemoryCommunicator::Open(const WCSNameBlock& names) {
  CChannels& c = *m_pChannels;
  // A failure leaves the objects opened so far in place; ReleaseObjects skips the null ones and
  // closes the rest later.
  auto fail = [](int nLine) {
    DumpMsgA("[%s: %d] ", s_szTraceSource, nLine);
    DumpMsgW(u"ShareMemory info error\n");
    return FALSE;
  };
  auto openMapping = [](const CString& strName, HANDLE& hMapping) {
    // Unlike OpenMutexW and OpenEventW, which need an existing object, this call makes a section
    // backed by the page file when the name is new and otherwise opens the existing one.
    hMapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, WCS_MEMORY_SIZE, strName);
    return hMapping != nullptr;
  };

  CString strName = NameOf(names.szRequestMutex);
  TraceName(u"wszWriteMutexName:%s\n", strName);
  if (!(c.m_hRequestMutex = OpenMutexW(MUTEX_ALL_ACCESS, FALSE, strName))) return fail(__LINE__);
  strName = NameOf(names.szRequestEvent);
  TraceName(u"wszWriteEventName:%s\n", strName);
  if (!(c.m_hRequestEvent = OpenEventW(EVENT_ALL_ACCESS, FALSE, strName))) return fail(__LINE__);
  strName = NameOf(names.szRequestMemory);
  TraceName(u"wszSharedWriteMemoryName:%s\n", strName);
  if (!openMapping(strName, c.m_hRequestMapping)) return fail(__LINE__);
  if (!(c.m_pRequestView = MapViewOfFile(c.m_hRequestMapping, FILE_MAP_WRITE, 0, 0, WCS_MEMORY_SIZE)))
    return fail(__LINE__);

  strName = NameOf(names.szMessageMutex);
  TraceName(u"wszReadMutexName:%s\n", strName);
  if (!(c.m_hMessageMutex = OpenMutexW(MUTEX_ALL_ACCESS, FALSE, strName))) return fail(__LINE__);
  strName = NameOf(names.szMessageEvent);
  TraceName(u"wszReadEventName:%s\n", strName);
  if (!(c.m_hMessageEvent = OpenEventW(EVENT_ALL_ACCESS, FALSE, strName))) return fail(__LINE__);
  strName = NameOf(names.szProcessedEvent);
  TraceName(u"wszProcessMsgEventName:%s\n", strName);
  if (!(c.m_hProcessedEvent = OpenEventW(EVENT_ALL_ACCESS, FALSE, strName))) return fail(__LINE__);
  strName = NameOf(names.szMessageMemory);
  TraceName(u"wszSharedReadMemoryName:%s\n", strName);
  if (!openMapping(strName, c.m_hMessageMapping)) return fail(__LINE__);
  // Mapped for reading only, as is the frame view: a write through either would fault, hence the
  // const pointers handed out.
  if (!(c.m_pMessageView = MapViewOfFile(c.m_hMessageMapping, FILE_MAP_READ, 0, 0, WCS_MEMORY_SIZE)))
    return fail(__LINE__);

  strName = NameOf(names.szFrameMutex);
  TraceName(u"wszOutputFrameReadMutexName:%s\n", strName);
  if (!(c.m_hFrameMutex = OpenMutexW(MUTEX_ALL_ACCESS, FALSE, strName))) return fail(__LINE__);
  strName = NameOf(names.szFrameEvent);
  TraceName(u"wszOutputFrameReadEventName:%s\n", strName);
  if (!(c.m_hFrameEvent = OpenEventW(EVENT_ALL_ACCESS, FALSE, strName))) return fail(__LINE__);
  strName = NameOf(names.szFrameMemory);
  TraceName(u"wszOutputFrameSharedReadMemoryName:%s\n", strName);
  if (!openMapping(strName, c.m_hFrameMapping)) return fail(__LINE__);
  if (!(c.m_pFrameView = MapViewOfFile(c.m_hFrameMapping, FILE_MAP_READ, 0, 0, WCS_MEMORY_SIZE)))
    return fail(__LINE__);
  return TRUE;
}

DWORD CShareMemoryCommunicator::__ReaderThreadProc(LPVOID pParam) {
  auto* pChannels = static_cast<CChannels*>(pParam);
  __ReaderLoop(*pChannels);
  // pChannels may be gone after this call, so nothing may use it any more.
  __Release(pChannels);
  return 0;
}

DWORD CShareMemoryCommunicator::__WriterThreadProc(LPVOID pParam) {
  auto* pChannels = static_cast<CChannels*>(pParam);
  __WriterLoop(*pChannels);
  __Release(pChannels);
  return 0;
}

void CShareMemoryCommunicator::__ReaderLoop(CChannels& c) {
  while (!c.IsQuitting() && c.m_hMessageMutex && c.m_hMessageEvent && c.m_pMessageView) {
    // Both waits last at most 10 ms, so a mutex held elsewhere costs the round little. With the
    // 500 ms pause a round takes about 520 ms at most, besides the client's own work.
    if (WaitForSingleObject(c.m_hMessageEvent, kObjectWait) == WAIT_OBJECT_0 &&
        Acquired(WaitForSingleObject(c.m_hMessageMutex, kObjectWait))) {
      // The client reads the view while the mutex is held, so it must take what it needs before it
      // returns.
      int nResult = c.m_pClient ? c.m_pClient->OnReceive(static_cast<const BYTE*>(c.m_pMessageView)) : 0;
      // An answer of -1 ends both threads and clears the event. 1 leaves the event as it is, so a
      // manual-reset event offers the message again in the next round. Other answers, and a
      // missing client, just clear it.
      if (nResult == -1) {
        c.Quit();
        ResetEvent(c.m_hMessageEvent);
      } else if (nResult != 1) {
        ResetEvent(c.m_hMessageEvent);
      }
      ReleaseMutex(c.m_hMessageMutex);
    }
    WaitForSingleObject(c.m_hWake, c.m_dwReaderPause);
  }
}

void CShareMemoryCommunicator::__WriterLoop(CChannels& c) {
  if (!c.m_hRequestMutex || !c.m_pRequestView) return;
  CCRequest* pRequest = nullptr;
  while (!c.IsQuitting()) {
    // A request belongs to this loop once dequeued. It is kept over failed rounds, and a new one
    // is taken only after it has been written, so the order holds.
    if (!pRequest) pRequest = c.m_pClient ? c.m_pClient->Dequeue() : nullptr;
    if (!pRequest) {
      WaitForSingleObject(c.m_hWake, kIdleWriterPause);
      continue;
    }
    // The wake-up lands here as well; the loop's condition then ends the thread.
    if (c.WaitOrWake(c.m_hHandShake) != WAIT_OBJECT_0) continue;
    // A request taken just as the reader quit must not go out after the quit.
    if (c.IsQuitting()) {
      ReleaseMutex(c.m_hHandShake);
      break;
    }
    DWORD dwWait = c.WaitOrWake(c.m_hRequestMutex);
    if (dwWait == WAIT_OBJECT_0) {
      pRequest->Serialize(static_cast<BYTE*>(c.m_pRequestView));
      SetEvent(c.m_hRequestEvent);
      delete pRequest;
      pRequest = nullptr;
      // The request mutex is given up before the wait, so that the other side can take it to read
      // the request. The hand-shake lock stays held, which keeps SendNow from overwriting the
      // memory meanwhile.
      ReleaseMutex(c.m_hRequestMutex);
      // This wait has no time limit of its own; besides the event, the quit's wake-up ends it. The
      // reset keeps an old signal from passing for the answer to the next request.
      c.WaitOrWake(c.m_hProcessedEvent);
      ResetEvent(c.m_hProcessedEvent);
    } else if (dwWait == WAIT_ABANDONED) {
      // The filter died holding the mutex: it is ours now; give it back and keep the request.
      ReleaseMutex(c.m_hRequestMutex);
    }
    ReleaseMutex(c.m_hHandShake);
  }
  // A request still unsent at the quit is dropped here; the pointer is null if there is none.
  delete pRequest;
}

void CShareMemoryCommunicator::SendNow() {
  CChannels& c = *m_pChannels;
  if (!c.m_hRequestMutex || !c.m_pRequestView) return;
  // Three waits of up to 5000 ms each follow one another, so a call can block for about 15
  // seconds. If either lock is not obtained nothing is sent, and the caller is not told.
  if (!Acquired(WaitForSingleObject(c.m_hHandShake, kSendWait))) return;
  if (Acquired(WaitForSingleObject(c.m_hRequestMutex, kSendWait))) {
    // The client writes straight into the shared memory, so this message passes by the queued
    // requests.
    if (c.m_pClient) c.m_pClient->WriteImmediate(static_cast<BYTE*>(c.m_pRequestView));
    DUMP_MSG_HEADER(s_szTraceSource);
    DumpMsgW(u"Message send by SetEvent() succeed\n");
    SetEvent(c.m_hRequestEvent);
    ReleaseMutex(c.m_hRequestMutex);
    WaitForSingleObject(c.m_hProcessedEvent, kSendWait);
    ResetEvent(c.m_hProcessedEvent);
  }
  ReleaseMutex(c.m_hHandShake);
}

void CShareMemoryCommunicator::__Drain() {
  IShareMemoryClient* pClient = m_pChannels->m_pClient;
  // Looks every 100 ms for at most 10 rounds, so it gives up after about a second; an empty queue
  // returns at once.
  for (int i = 0; i < kDrainRounds && pClient && pClient->HasPending(); ++i) Sleep(kDrainPause);
}

void CShareMemoryCommunicator::StopAfterDrain(BOOL bWait) {
  if (bWait) __Drain();
  // Only signals the threads: joining them and closing the handles is left to Close.
  m_pChannels->Quit();
}

void CShareMemoryCommunicator::Close() {
  // A second call finds both thread handles null and skips the drain and the joins.
  if (m_hReaderThread || m_hWriterThread) __Drain();
  m_pChannels->Quit();
  for (HANDLE* phThread : {&m_hWriterThread, &m_hReaderThread}) {
    // After the quit flag the threads' pauses end early, so this is normally short. At worst the
    // two joins take 10 seconds on top of the drain.
    if (*phThread) WaitForSingleObject(*phThread, kJoinWait);
    CloseAndClear(*phThread);
  }
  // A thread that did not end still holds its reference and uses the objects: the last of the
  // threads to leave releases them.
  if (InterlockedCompareExchange(&m_pChannels->m_nRefs, 0, 0) == 1) m_pChannels->ReleaseObjects();
}

// Null if the view was not mapped or has been released. No mutex is taken here, and the pointer is
// valid only until the objects are released.
const BYTE* CShareMemoryCommunicator::GetMessageView() const {
  return static_cast<const BYTE*>(m_pChannels->m_pMessageView);
}

const BYTE* CShareMemoryCommunicator::GetFrameView() const {
  return static_cast<const BYTE*>(m_pChannels->m_pFrameView);
}

BOOL CShareMemoryCommunicator::HoldsAnything() const {
  const CChannels& c = *m_pChannels;
  // The wake event and the hand-shake mutex count too, so this is TRUE after construction even if
  // Open failed, and FALSE once Close has released everything.
  const void* held[] = {m_hReaderThread,     m_hWriterThread,     c.m_hWake,         c.m_hHandShake,
                        c.m_hRequestMutex,   c.m_hRequestMapping, c.m_hRequestEvent, c.m_pRequestView,
                        c.m_hMessageMutex,   c.m_hMessageMapping, c.m_hMessageEvent, c.m_pMessageView,
                        c.m_hProcessedEvent, c.m_hFrameMutex,     c.m_hFrameMapping, c.m_hFrameEvent,
                        c.m_pFrameView};
  for (const void* p : held) {
    if (p) return TRUE;
  }
  return FALSE;
}
