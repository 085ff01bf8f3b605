// A plain window as the channel client's owner: it records the messages it is posted or sent.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "Program/VideoEffectNotify.h"
#include "platform/mfc/mfc.h"
#include "platform/user/testing.h"

namespace txtest {

class CChannelOwner : public CWnd {
 public:
  BOOL Create() { return CreateEx(0, nullptr, u"owner", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr); }
  ~CChannelOwner() override {
    if (GetSafeHwnd()) DestroyWindow();
  }

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message >= WM_SNAPSHOT_FINISHED && message <= WM_DEVICE_FIRST_SELECTED) {
      heard.push_back(message);
      if (message == WM_OUTPUT_FRAME) {
        // The time stamp lies on a 4-byte boundary.
        std::memcpy(&firstPixel, reinterpret_cast<const void*>(wParam), sizeof firstPixel);
        std::memcpy(&timeStamp, reinterpret_cast<const void*>(lParam), sizeof timeStamp);
      }
      return 0;
    }
    return CWnd::WindowProc(message, wParam, lParam);
  }

  // The posted messages so far, emptied.
  std::vector<UINT> Take() {
    tx::RunUntilIdle();
    std::vector<UINT> out;
    out.swap(heard);
    return out;
  }

  // Handles messages until one of that value arrives or the deadline passes.
  bool WaitFor(UINT message, std::chrono::milliseconds limit = std::chrono::milliseconds(10000)) {
    auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
      tx::RunUntilIdle();
      for (UINT m : heard) {
        if (m == message) return true;
      }
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

  std::vector<UINT> heard;
  DWORD firstPixel = 0;
  LONGLONG timeStamp = 0;
};

}  // namespace txtest
