// The main program's end of a filter's link, raw: it opens the objects named in the information
// file, writes request records of any code and length with the request hand-shake, reads the
// message and export memories, and owns a window that collects copy-data answers.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

#include "Program/WCSInfoFileReader.h"
#include "platform/kernel/kernel.h"
#include "platform/user/user.h"

namespace txtest {

// One received WM_COPYDATA. The body is an own copy, because the sender's buffer may only be read
// while the message is being handled.
struct CopyDataAnswer {
  ULONG_PTR dwData;
  std::vector<BYTE> body;
};

// Must stay at one address for its whole life, since Windows() keeps a raw pointer to it for
// WndProc.
class LinkPeer {
 public:
  // Opens the objects and creates none, so the filter has to be up first. Nothing is thrown on
  // failure: bOpen turns false, and callers check it before using the views or Send.
  explicit LinkPeer(LPCWSTR szInfoFile) {
    bOpen = ReadWCSInfoFile(szInfoFile, &info) != FALSE;
    const WCSNameBlock& n = info.names;
    requestMutex = OpenMutexW(MUTEX_ALL_ACCESS, FALSE, n.szRequestMutex);
    requestEvent = OpenEventW(EVENT_ALL_ACCESS, FALSE, n.szRequestEvent);
    processedEvent = OpenEventW(EVENT_ALL_ACCESS, FALSE, n.szProcessedEvent);
    messageMutex = OpenMutexW(MUTEX_ALL_ACCESS, FALSE, n.szMessageMutex);
    messageEvent = OpenEventW(EVENT_ALL_ACCESS, FALSE, n.szMessageEvent);
    requestView = Map(n.szRequestMemory, FILE_MAP_WRITE, &requestMapping);
    messageView = Map(n.szMessageMemory, FILE_MAP_READ, &messageMapping);
    frameView = Map(n.szFrameMemory, FILE_MAP_READ, &frameMapping);
    bOpen = bOpen && requestMutex && requestEvent && processedEvent && messageMutex && messageEvent &&
            requestView && messageView && frameView;

    WNDCLASSW wc = {};
    wc.lpfnWndProc = WndProc;
    wc.lpszClassName = u"LinkPeerWindow";
    RegisterClassW(&wc);
    hWnd = CreateWindowExW(0, u"LinkPeerWindow", u"", WS_OVERLAPPEDWINDOW, 0, 0, 10, 10, nullptr, nullptr,
                           nullptr, nullptr);
    // Entered once the window exists; messages that arrive during its creation find no peer and go
    // to DefWindowProcW.
    Windows()[hWnd] = this;
  }

  ~LinkPeer() {
    // Taken out before DestroyWindow, so that messages sent during the destruction no longer reach
    // this object.
    Windows().erase(hWnd);
    DestroyWindow(hWnd);
    for (const void* p : {static_cast<const void*>(requestView), static_cast<const void*>(messageView),
                          static_cast<const void*>(frameView)}) {
      if (p) UnmapViewOfFile(const_cast<void*>(p));
    }
    for (HANDLE h : {requestMutex, requestEvent, processedEvent, messageMutex, messageEvent, requestMapping,
                     messageMapping, frameMapping}) {
      if (h) CloseHandle(h);
    }
  }

  DWORD Window32() const { return static_cast<DWORD>(reinterpret_cast<uintptr_t>(hWnd)); }

  // The main program's hand-shake; false when the filter did not take the request in time.
  bool Send(DWORD dwCode, DWORD dwLength, const void* pPayload = nullptr, size_t cbPayload = 0,
            DWORD ms = 5000) {
    if (WaitForSingleObject(requestMutex, ms) != WAIT_OBJECT_0) return false;
    // Record layout: code at byte 0, length at 4, payload from 8. dwLength is written as given and
    // not compared with cbPayload, so Send(code, 100) announces 100 bytes and leaves the old
    // payload bytes in place. The caller keeps 8 + cbPayload within WCS_MEMORY_SIZE.
    std::memcpy(requestView, &dwCode, 4);
    std::memcpy(requestView + 4, &dwLength, 4);
    if (cbPayload) std::memcpy(requestView + 8, pPayload, cbPayload);
    SetEvent(requestEvent);
    // Released before the wait below; a filter that takes this mutex to read the record could
    // otherwise not answer.
    ReleaseMutex(requestMutex);
    bool bTaken = WaitForSingleObject(processedEvent, ms) == WAIT_OBJECT_0;
    // A manual-reset event stays signalled after the wait; without this the next Send would return
    // at once on the old signal.
    ResetEvent(processedEvent);
    return bTaken;
  }

  template <typename T>
  bool SendValue(DWORD dwCode, const T& payload) {
    return Send(dwCode, sizeof payload, &payload, sizeof payload);
  }

  // Handles messages until an answer with that dwData arrives, or ms pass.
  bool WaitAnswer(ULONG_PTR dwData, std::vector<BYTE>* pBody, DWORD ms = 5000) {
    ULONGLONG end = GetTickCount64() + ms;
    for (;;) {
      // Searched before the clock is looked at, so an answer collected earlier is found even with
      // ms = 0. Only the first match is removed, so equal dwData values come out in order of
      // arrival.
      for (size_t i = 0; i < answers.size(); ++i) {
        if (answers[i].dwData == dwData) {
          if (pBody) *pBody = answers[i].body;
          answers.erase(answers.begin() + static_cast<long>(i));
          return true;
        }
      }
      if (GetTickCount64() >= end) return false;
      // PeekMessageW also delivers messages sent by other threads; a WM_COPYDATA reaches WndProc
      // that way and never appears in msg.
      MSG msg;
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
      Sleep(2);
    }
  }

  // Copies bytes, so nOffset need not be aligned. Takes no lock: a caller that needs several
  // fields to agree holds messageMutex itself.
  template <typename T>
  T MessageField(size_t nOffset) const {
    T value;
    std::memcpy(&value, messageView + nOffset, sizeof value);
    return value;
  }

  // The acquire load keeps later reads of the view from moving ahead of the mark.
  static DWORD Mark(const BYTE* pView) {
    return __atomic_load_n(reinterpret_cast<const DWORD*>(pView + WCS_FRAME_EXPORT_OFFSET), __ATOMIC_ACQUIRE);
  }

  WCSInfoFileContent info;
  bool bOpen = false;
  HANDLE requestMutex = nullptr, requestEvent = nullptr, processedEvent = nullptr;
  HANDLE messageMutex = nullptr, messageEvent = nullptr;
  HANDLE requestMapping = nullptr, messageMapping = nullptr, frameMapping = nullptr;
  BYTE* requestView = nullptr;
  const BYTE* messageView = nullptr;
  const BYTE* frameView = nullptr;
  HWND hWnd = nullptr;
  std::vector<CopyDataAnswer> answers;
  // Returned to the sender of each copy-data message; set it to 0 to play a receiver that refuses.
  LRESULT answerResult = 1;

 private:
  // Leads the static WndProc from a window to its peer. There is no lock, so peers are made,
  // pumped and destroyed on one thread.
  static std::map<HWND, LinkPeer*>& Windows() {
    static std::map<HWND, LinkPeer*> windows;
    return windows;
  }

  static BYTE* Map(LPCWSTR szName, DWORD dwAccess, HANDLE* phMapping) {
    *phMapping = OpenFileMappingW(dwAccess, FALSE, szName);
    return *phMapping ? static_cast<BYTE*>(MapViewOfFile(*phMapping, dwAccess, 0, 0, WCS_MEMORY_SIZE))
                      : nullptr;
  }

  static LRESULT WndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto it = Windows().find(hWnd);
    if (message == WM_COPYDATA && it != Windows().end()) {
      const auto* pData = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
      const BYTE* p = static_cast<const BYTE*>(pData->lpData);
      it->second->answers.push_back({pData->dwData, std::vector<BYTE>(p, p + pData->cbData)});
      return it->second->answerResult;
    }
    return DefWindowProcW(hWnd, message, wParam, lParam);
  }
};

}  // namespace txtest
