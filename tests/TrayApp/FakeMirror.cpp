// A stand-in of the mirror for the tray launcher's tests: a hidden window of the mirror's class
// that notes in the log named by TX_FAKE_MIRROR_LOG when it starts and when it is closed, and
// ends on its close as the mirror does. With TX_FAKE_MIRROR_HANG set it hangs once started; with
// TX_FAKE_MIRROR_SHOWN set its window covers most of the screen (not all of it: a window manager
// takes a window as large as the screen for a full-screen one, above all others) and is shown when
// told by WM_APP, as the mirror shows its window once its start is done.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/user/user.h"

namespace {

void Note(const std::string& line) {
  const char* log = std::getenv("TX_FAKE_MIRROR_LOG");
  if (!log) return;
  int fd = open(log, O_WRONLY | O_CREAT | O_APPEND, 0644);
  if (fd < 0) return;
  const std::string text = line + "\n";
  (void)!write(fd, text.data(), text.size());
  close(fd);
}

LRESULT MirrorProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_APP) {
    ShowWindow(hwnd, SW_SHOW);
    return 0;
  }
  if (message == WM_CLOSE) {
    Note("closed " + std::to_string(getpid()));
    DestroyWindow(hwnd);
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

}  // namespace

int main() {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = MirrorProc;
  wc.lpszClassName = u"SILVANE";
  if (!RegisterClassExW(&wc)) return 2;
  const bool bShown = std::getenv("TX_FAKE_MIRROR_SHOWN") != nullptr;
  const int nWidth = bShown ? GetSystemMetrics(SM_CXSCREEN) * 9 / 10 : 20;
  const int nHeight = bShown ? GetSystemMetrics(SM_CYSCREEN) * 9 / 10 : 20;
  if (!CreateWindowExW(0, u"SILVANE", u"Mirror", WS_POPUP, 0, 0, nWidth, nHeight, nullptr, nullptr, nullptr,
                       nullptr))
    return 3;
  Note("started " + std::to_string(getpid()));
  if (std::getenv("TX_FAKE_MIRROR_HANG")) pause();
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
  return 0;
}
