/*
 * Opens a window of the class TXVendaloWebcam, answers the WM_COPYDATA records sent to it and logs
 * what happens to a file. An accepted hand-over stores the info file's path and posts
 * WM_STUB_LINK, and Link then opens a shared memory communicator on this object. Requests wait in
 * m_Queue, guarded by m_queueLock, until Dequeue hands them out; OnReceive logs incoming messages.
 * A timer reads further commands from a file beside the log. Create has to succeed before Run,
 * whose message loop drives the window and the timer.
 */
#include "tools/TXMainStub/CTXMainStub.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

#include "Interfaces/ISetWebCameraProperty.h"
#include "Interfaces/KVWebCameraSourceGuids.h"
#include "Program/WCSInfoFileReader.h"
#include "platform/com/com.h"
#include "platform/kernel/kernel.h"

namespace {

const WCHAR kClassName[] = u"TXVendaloWebcam";
// Posted by the stub to its own window: wParam 0 opens the channel, any other value closes it.
constexpr UINT WM_STUB_LINK = WM_APP + 1;
constexpr UINT_PTR kCommandTimer = 1;

std::string Narrow(const std::u16string& s) {
  return tx::ToUtf8(s);
}

// Shows at most the first 64 bytes, two digits each: 0x0A 0xFF becomes "0aff". With a length of 0
// pData is not touched and may be null.
std::string Hex(const void* pData, DWORD cbData) {
  std::string out;
  char buffer[4];
  for (DWORD i = 0; i < cbData && i < 64; ++i) {
    std::snprintf(buffer, sizeof buffer, "%02x", static_cast<const BYTE*>(pData)[i]);
    out += buffer;
  }
  return out;
}

// A record with a length that does not suit its code: the filter must complete and drop it.
class CRawRequest : public CCRequest {
 public:
  CRawRequest(DWORD dwCode, DWORD dwLength) : m_dwCode(dwCode), m_dwLength(dwLength) {}
  CCRequest* Clone() const override { return new CRawRequest(m_dwCode, m_dwLength); }
  void Serialize(BYTE* pView) const override {
    // The payload is m_dwLength zero bytes, so the length written always matches the bytes
    // supplied, whatever the code.
    std::vector<BYTE> payload(m_dwLength);
    WriteRecord(pView, m_dwCode, payload.data(), m_dwLength);
  }

 private:
  DWORD m_dwCode;
  DWORD m_dwLength;
};

// The window procedure is static and finds its object here, so only one stub can be served at a
// time.
CTXMainStub* g_pStub = nullptr;

}  // namespace

CTXMainStub::CTXMainStub(const std::string& logPath, BOOL bRefuse)
    : m_logPath(logPath),
      m_nCommandsDone(0),
      m_bRefuse(bRefuse),
      m_bHang(FALSE),
      m_hWnd(nullptr),
      m_pCommunicator(nullptr),
      m_Names{},
      m_hHeldMutex(nullptr) {
  g_pStub = this;
}

CTXMainStub::~CTXMainStub() {
  // The communicator holds a pointer to this object, so it goes before the queue is emptied.
  // Requests never dequeued still belong to the stub.
  __Unlink();
  for (CCRequest* pRequest : m_Queue) delete pRequest;
  g_pStub = nullptr;
}

void CTXMainStub::__Log(const std::string& line) {
  // The file is opened and closed for each line, so a reader sees the line as soon as __Log
  // returns.
  std::ofstream out(m_logPath, std::ios::app);
  out << line << '\n';
}

BOOL CTXMainStub::Create(BOOL bRecord) {
  WNDCLASSW wc = {};
  wc.lpfnWndProc = __WndProc;
  wc.lpszClassName = kClassName;
  if (!RegisterClassW(&wc)) return FALSE;
  m_hWnd = CreateWindowExW(0, kClassName, u"TX main program", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr,
                           nullptr, nullptr, nullptr);
  if (!m_hWnd) return FALSE;
  if (bRecord) {
    // As the main program does in stand-alone mode: through a filter of its own, which records
    // the window under the filter's folder for every filter of the same installation.
    BOOL bRecorded = FALSE;
    // Each successful CoInitialize is paired with a CoUninitialize, after the interface is
    // released. A failure in here is only logged as "recorded 0", and Create goes on.
    if (SUCCEEDED(CoInitialize(nullptr))) {
      ISetWebCameraProperty* pProperty = nullptr;
      if (SUCCEEDED(CoCreateInstance(CLSID_KVWebCameraSource, nullptr, CLSCTX_INPROC_SERVER,
                                     IID_ISetWebCameraProperty, reinterpret_cast<void**>(&pProperty))) &&
          pProperty) {
        bRecorded = SUCCEEDED(pProperty->SetStandAloneApp(kClassName, nullptr));
        pProperty->Release();
      }
      CoUninitialize();
    }
    __Log("recorded " + std::string(bRecorded ? "1" : "0"));
  }
  SetTimer(m_hWnd, kCommandTimer, 50, nullptr);
  __Log("started " + std::to_string(GetCurrentProcessId()));
  return TRUE;
}

void CTXMainStub::Link(LPCWSTR szInfoFile) {
  // A new link replaces the old one. If the info file cannot be read, the stub stays without a
  // channel.
  __Unlink();
  WCSInfoFileContent content;
  if (!ReadWCSInfoFile(szInfoFile, &content)) {
    __Log("linked 0");
    return;
  }
  m_Names = content.names;
  m_pCommunicator = new CShareMemoryCommunicator(content.names, this);
  // Reports 1 only if both views are there. The device counts follow in either case, unlike the
  // bare "linked 0" for an unreadable info file.
  __Log("linked " +
        std::string(m_pCommunicator->GetMessageView() && m_pCommunicator->GetFrameView() ? "1" : "0") +
        " devices " + std::to_string(content.devices.size()) + " current " +
        std::to_string(content.nCurrentDevice));
  __Request(VER_REENUM_CAPTURE_DEVICE, nullptr);
}

void CTXMainStub::__Unlink() {
  if (!m_pCommunicator) return;
  m_pCommunicator->Close();
  delete m_pCommunicator;
  m_pCommunicator = nullptr;
}

int CTXMainStub::Run() {
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
  // The code given to PostQuitMessage, which is 0 for the "close" command.
  return static_cast<int>(msg.wParam);
}

bool CTXMainStub::HasPending() {
  std::lock_guard<std::mutex> hold(m_queueLock);
  return !m_Queue.empty();
}

// The caller takes ownership of the request. The lock is not held between HasPending and this
// call, so an empty queue is possible here and gives null.
CCRequest* CTXMainStub::Dequeue() {
  std::lock_guard<std::mutex> hold(m_queueLock);
  if (m_Queue.empty()) return nullptr;
  CCRequest* pRequest = m_Queue.front();
  m_Queue.pop_front();
  return pRequest;
}

void CTXMainStub::WriteImmediate(BYTE*) {}

int CTXMainStub::OnReceive(const BYTE* pMessageView) {
  DWORD header[2];
  // A record starts with two DWORDs, code and length, and its payload follows at byte 8.
  std::memcpy(header, pMessageView, sizeof header);
  std::string line = "message " + std::to_string(header[0]) + " " + std::to_string(header[1]);
  // Only a length from 8 bytes up to 8 plus seven device records is read as starting with two
  // counts; for others just the header is logged.
  if (header[1] >= 8 && header[1] <= 8 + 7 * sizeof(WCSDeviceRecord)) {
    INT counts[2];
    std::memcpy(counts, pMessageView + 8, sizeof counts);
    line += " " + std::to_string(counts[0]) + " " + std::to_string(counts[1]);
  }
  __Log(line);
  return 0;
}

void CTXMainStub::__Request(EVideoEffectRequest eRequest, const void* pArgument) {
  // The request is built before the lock is taken, so the lock covers only the push. A null
  // request is not queued.
  CCRequest* pRequest = CreateVideoEffectRequest(eRequest, pArgument);
  if (!pRequest) return;
  std::lock_guard<std::mutex> hold(m_queueLock);
  m_Queue.push_back(pRequest);
}

// Runs one line of the command file, a verb followed by its values; an unknown verb does nothing.
// Values are split at white space, so a path cannot contain blanks.
void CTXMainStub::__Command(const std::string& line) {
  std::istringstream in(line);
  std::string verb;
  in >> verb;
  if (verb == "effect" || verb == "clear") {
    std::string path;
    in >> path;
    WCSEffectRecord record = {};
    // Copies at most 259 characters and always ends the text with a zero.
    lstrcpynW(record.szPath, tx::FromUtf8(path).c_str(), 260);
    in >> record.nParam1 >> record.nParam2;
    __Request(VER_SEND_TO_FILTER, &record);
  } else if (verb == "preview" || verb == "output") {
    WCSIntPair size = {};
    in >> size.a >> size.b;
    __Request(verb == "preview" ? VER_SET_PREVIEW_SIZE : VER_SET_OUTPUT_FRAME_SIZE, &size);
  } else if (verb == "export") {
    int n = 0;
    in >> n;
    BYTE b = n ? 1 : 0;
    __Request(VER_ENABLE_OUTPUT_FRAME, &b);
  } else if (verb == "resolution") {
    __Request(VER_GET_RESOLUTION, &m_hWnd);
  } else if (verb == "brightness") {
    __Request(VER_GET_BRIGHTNESS, &m_hWnd);
  } else if (verb == "reenum") {
    __Request(VER_REENUM_CAPTURE_DEVICE, nullptr);
  } else if (verb == "raw") {
    DWORD dwCode = 0, dwLength = 0;
    in >> std::hex >> dwCode >> std::dec >> dwLength;
    std::lock_guard<std::mutex> hold(m_queueLock);
    m_Queue.push_back(new CRawRequest(dwCode, dwLength));
  } else if (verb == "lock") {
    // Takes the request mutex and keeps it, as a main program that dies in mid-write would.
    m_hHeldMutex = OpenMutexW(MUTEX_ALL_ACCESS, FALSE, m_Names.szRequestMutex);
    HANDLE hEvent = OpenEventW(EVENT_ALL_ACCESS, FALSE, m_Names.szRequestEvent);
    if (m_hHeldMutex && WaitForSingleObject(m_hHeldMutex, 5000) == WAIT_OBJECT_0) {
      // Signalled only once the mutex is held, so whoever wakes up finds it taken.
      if (hEvent) SetEvent(hEvent);
      __Log("locked");
    }
    if (hEvent) CloseHandle(hEvent);
  } else if (verb == "hang") {
    // Takes effect at the next WM_COPYDATA record other than a hand-over or quit.
    m_bHang = TRUE;
  } else if (verb == "close") {
    __Unlink();
    __Log("closed");
    PostQuitMessage(0);
  }
}

void CTXMainStub::__PollCommands() {
  // The whole file is read again at each tick and m_nCommandsDone skips the lines already run, so
  // commands must be appended, not rewritten.
  std::ifstream in(m_logPath + ".cmd");
  std::string line;
  std::vector<std::string> lines;
  while (std::getline(in, line)) lines.push_back(line);
  // Only whole lines: the writer ends each with a newline.
  while (m_nCommandsDone < lines.size()) __Command(lines[m_nCommandsDone++]);
}

LRESULT CTXMainStub::__OnCopyData(const COPYDATASTRUCT* pData) {
  if (pData->dwData == CHANGETOIMMODE || pData->dwData == QUITMSG) {
    if (pData->cbData != sizeof(WCSHandOverRecord) || !pData->lpData) return 0;
    WCSHandOverRecord record;
    std::memcpy(&record, pData->lpData, sizeof record);
    // Forces an end on both texts, so that building strings from them cannot run past the fields.
    record.szInfoFilePath[259] = record.szInstanceName[259] = 0;
    std::u16string instance = record.szInstanceName;
    if (pData->dwData == CHANGETOIMMODE) {
      // The first hand-over binds the stub to its instance, even when m_bRefuse then turns it
      // down. Other instances are refused until an accepted quit clears the binding.
      if (m_strBoundInstance.empty()) m_strBoundInstance = instance;
      if (m_bRefuse || instance != m_strBoundInstance) {
        __Log("refused " + Narrow(instance) + " " + Narrow(record.szInfoFilePath));
        return 0;
      }
      m_strInfoFile = record.szInfoFilePath;
      __Log("handover " + Narrow(instance) + " " + Narrow(m_strInfoFile));
      // The channel opens after the answer: the handler never waits for the filter.
      PostMessageW(m_hWnd, WM_STUB_LINK, 0, 0);
      return 1;
    }
    // Only the bound instance may quit, and only while a channel is open.
    if (instance != m_strBoundInstance || !m_pCommunicator) {
      __Log("quit refused " + Narrow(instance));
      return 0;
    }
    __Log("quit " + Narrow(instance));
    m_strBoundInstance.clear();
    m_pCommunicator->StopAfterDrain(FALSE);
    // The channel is closed by a posted message, which is handled only after this call has
    // returned its answer.
    PostMessageW(m_hWnd, WM_STUB_LINK, 1, 0);
    return 1;
  }
  if (m_bHang) {
    __Log("hanging " + std::to_string(pData->dwData));
    // Never returns, so the sender gets no answer, and the timer's commands stop too because they
    // run on this thread.
    for (;;) Sleep(60000);
  }
  __Log("answer " + std::to_string(pData->dwData) + " " + std::to_string(pData->cbData) + " " +
        Hex(pData->lpData, pData->cbData));
  return 1;
}

LRESULT CTXMainStub::__WndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // Null before the constructor and after the destructor have run; messages then get the default
  // handling.
  CTXMainStub* pStub = g_pStub;
  if (pStub) {
    switch (message) {
      case WM_COPYDATA:
        return pStub->__OnCopyData(reinterpret_cast<const COPYDATASTRUCT*>(lParam));
      case WM_TIMER:
        pStub->__PollCommands();
        return 0;
      case WM_STUB_LINK:
        if (wParam == 0) {
          pStub->Link(pStub->m_strInfoFile.c_str());
        } else {
          pStub->__Unlink();
          pStub->__Log("standalone");
        }
        return 0;
      default:
        break;
    }
  }
  return DefWindowProcW(hWnd, message, wParam, lParam);
}
