// The filter's side of the three channels, as small as the communicator's tests need: it creates
// the objects under suffixed names and answers requests with the filter's hand-shake.
#pragma once

#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Interfaces/WCSShareMemory.h"
#include "platform/base/base.h"
#include "platform/kernel/kernel.h"

namespace txtest {

// Polls the condition until it holds or the deadline passes.
template <typename Pred>
bool WaitFor(Pred pred, std::chrono::milliseconds limit = std::chrono::milliseconds(10000)) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

inline DWORD CodeOf(const std::vector<BYTE>& record) {
  DWORD code = 0;
  std::memcpy(&code, record.data(), 4);
  return code;
}

// An information file naming the channels, with one device record per name.
inline std::string InfoFile(const WCSNameBlock& names, const std::vector<std::u16string>& devices,
                            INT nCurrent, DWORD dwVersion = 1) {
  WCSInfoFile header = {};
  header.dwMagic = WCS_INFO_FILE_MAGIC;
  header.dwVersion1 = dwVersion;
  header.dwVersion2 = dwVersion ? 2 : 0;
  header.names = names;
  header.nDeviceCount = static_cast<INT>(devices.size());
  header.nCurrentDevice = nCurrent;
  std::string bytes(reinterpret_cast<const char*>(&header), sizeof header);
  bytes.append(devices.size() * WCS_INFO_FRIENDLY_NAME_SIZE, '\0');
  for (const std::u16string& name : devices) {
    WCSDeviceRecord record = {};
    std::copy(name.begin(), name.end(), record.szFriendlyName);
    bytes.append(reinterpret_cast<const char*>(&record), sizeof record);
  }
  return bytes;
}

class FakeFilterChannels {
 public:
  explicit FakeFilterChannels(const char16_t* suffix) {
    const char16_t* stems[10] = {u"WCSMutex1",  u"WCSEVENT1",  u"WCSMutex2", u"WCSEVENT2", u"WCSPROMSGEVT",
                                 u"WCSMemory1", u"WCSMemory2", u"WCSMutex3", u"WCSEVENT3", u"WCSMemory3"};
    WCHAR* fields[10] = {names.szRequestMutex,  names.szRequestEvent,   names.szMessageMutex,
                         names.szMessageEvent,  names.szProcessedEvent, names.szRequestMemory,
                         names.szMessageMemory, names.szFrameMutex,     names.szFrameEvent,
                         names.szFrameMemory};
    for (int i = 0; i < 10; ++i) {
      _snwprintf_s(fields[i], WCS_OBJECT_NAME_LENGTH, _TRUNCATE, u"%s-%s", stems[i], suffix);
    }
    requestMutex = CreateMutexW(nullptr, FALSE, names.szRequestMutex);
    requestEvent = CreateEventW(nullptr, TRUE, FALSE, names.szRequestEvent);
    processedEvent = CreateEventW(nullptr, TRUE, FALSE, names.szProcessedEvent);
    messageMutex = CreateMutexW(nullptr, FALSE, names.szMessageMutex);
    messageEvent = CreateEventW(nullptr, TRUE, FALSE, names.szMessageEvent);
    frameMutex = CreateMutexW(nullptr, FALSE, names.szFrameMutex);
    frameEvent = CreateEventW(nullptr, TRUE, FALSE, names.szFrameEvent);
    requestMapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, WCS_MEMORY_SIZE,
                                        names.szRequestMemory);
    messageMapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, WCS_MEMORY_SIZE,
                                        names.szMessageMemory);
    frameMapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, WCS_MEMORY_SIZE,
                                      names.szFrameMemory);
    requestView = static_cast<BYTE*>(MapViewOfFile(requestMapping, FILE_MAP_READ, 0, 0, WCS_MEMORY_SIZE));
    messageView = static_cast<BYTE*>(MapViewOfFile(messageMapping, FILE_MAP_WRITE, 0, 0, WCS_MEMORY_SIZE));
    stopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  }

  ~FakeFilterChannels() {
    StopDispatcher();
    UnmapViewOfFile(requestView);
    UnmapViewOfFile(messageView);
    for (HANDLE h : {requestMutex, requestEvent, processedEvent, messageMutex, messageEvent, frameMutex,
                     frameEvent, requestMapping, messageMapping, frameMapping, stopEvent}) {
      CloseHandle(h);
    }
  }

  // Copies each request, completes it, then records it; holdMs keeps the mutex that long first.
  void StartDispatcher(DWORD holdMs = 0) {
    dispatcher = std::thread([this, holdMs] {
      HANDLE waits[2] = {requestEvent, stopEvent};
      for (;;) {
        if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0) return;
        HANDLE mutexWaits[2] = {requestMutex, stopEvent};
        if (WaitForMultipleObjects(2, mutexWaits, FALSE, INFINITE) != WAIT_OBJECT_0) return;
        DWORD length = 0;
        std::memcpy(&length, requestView + 4, 4);
        const DWORD kept = std::min<DWORD>(std::min<DWORD>(length, 4096) + tailBytes, WCS_MEMORY_SIZE - 8);
        std::vector<BYTE> record(requestView, requestView + 8 + kept);
        if (holdMs) Sleep(holdMs);
        {
          // Recorded before completing, so a sender that returns finds its request here.
          std::lock_guard<std::mutex> g(lock);
          received.push_back(record);
        }
        SetEvent(processedEvent);
        ResetEvent(requestEvent);
        ReleaseMutex(requestMutex);
      }
    });
  }

  void StopDispatcher() {
    SetEvent(stopEvent);
    if (dispatcher.joinable()) dispatcher.join();
  }

  void PostMessage(DWORD code, const void* payload, DWORD length) {
    WaitForSingleObject(messageMutex, INFINITE);
    std::memcpy(messageView, &code, 4);
    std::memcpy(messageView + 4, &length, 4);
    if (length) std::memcpy(messageView + 8, payload, length);
    SetEvent(messageEvent);
    ReleaseMutex(messageMutex);
  }

  std::vector<std::vector<BYTE>> Received() {
    std::lock_guard<std::mutex> g(lock);
    return received;
  }

  WCSNameBlock names = {};
  // Bytes kept past each payload, for a request whose data follows its counted head; set before
  // the dispatcher starts.
  DWORD tailBytes = 0;
  HANDLE requestMutex, requestEvent, processedEvent, messageMutex, messageEvent, frameMutex, frameEvent;
  HANDLE requestMapping, messageMapping, frameMapping, stopEvent;
  BYTE* requestView;
  BYTE* messageView;

 private:
  std::thread dispatcher;
  std::mutex lock;
  std::vector<std::vector<BYTE>> received;
};

}  // namespace txtest
