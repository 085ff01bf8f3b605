/*
 * Answers metric and monitor queries from one process-wide screen size held in two atomics; the
 * frame, icon and drag metrics are constants. The size is settled lazily: GetSystemMetrics first
 * runs EnsureScreen, which fills it in unless a width is already there. The monitor calls read
 * their bounds through GetSystemMetrics, so they follow the same size, and they know a single
 * fixed monitor handle.
 */
#include "platform/user/metrics.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace {

std::atomic<int> g_width{0};
std::atomic<int> g_height{0};

// A width above zero marks the size as settled, so one set beforehand wins over the environment. A
// value such as "800x" yields one number instead of two and leaves 1280 by 1024.
void EnsureScreen() {
  if (g_width.load() > 0) return;
  int w = 1280, h = 1024;
  if (const char* env = std::getenv("TX_SCREEN_SIZE")) {
    int ew = 0, eh = 0;
    if (std::sscanf(env, "%dx%d", &ew, &eh) == 2 && ew > 0 && eh > 0) {
      w = ew;
      h = eh;
    }
  }
  // Height goes in first, because the width is what other threads test: whoever sees a positive
  // width also finds a height.
  g_height.store(h);
  g_width.store(w);
}

}  // namespace

namespace tx {

void SetVirtualScreenSize(int width, int height) {
  g_height.store(height);
  g_width.store(width);
}

}  // namespace tx

int GetSystemMetrics(int index) {
  EnsureScreen();
  switch (index) {
    case SM_CXSCREEN:
    case SM_CXVIRTUALSCREEN:
    case SM_CXFULLSCREEN:
      return g_width.load();
    case SM_CYSCREEN:
    case SM_CYVIRTUALSCREEN:
      return g_height.load();
    case SM_CYFULLSCREEN:
      return g_height.load() - 23;  // less the caption, as Windows reports it
    case SM_CMONITORS:
      return 1;
    // The frame parts as the default WM_NCCALCSIZE lays them out.
    case SM_CYCAPTION:
      return 22;
    case SM_CYSMCAPTION:
      return 16;
    // The height of a horizontal scroll bar, as the classic metrics give it.
    case SM_CYHSCROLL:
      return 17;
    case SM_CXBORDER:
    case SM_CYBORDER:
      return 1;
    case SM_CXEDGE:
    case SM_CYEDGE:
      return 2;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME:
      return 3;
    case SM_CXFRAME:
    case SM_CYFRAME:
      return 4;
    case SM_CXICON:
    case SM_CYICON:
    case SM_CXCURSOR:
    case SM_CYCURSOR:
      return 32;
    case SM_CXSMICON:
    case SM_CYSMICON:
      return 16;
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK:
    case SM_CXDRAG:
    case SM_CYDRAG:
      return 4;
    default:
      return 0;
  }
}

namespace {
HMONITOR PrimaryMonitor() {
  return reinterpret_cast<HMONITOR>(static_cast<uintptr_t>(0x10001));
}
}  // namespace

HMONITOR MonitorFromWindow(HWND window, DWORD flags) {
  return PrimaryMonitor();
}

HMONITOR MonitorFromPoint(POINT point, DWORD flags) {
  bool inside = point.x >= 0 && point.y >= 0 && point.x < GetSystemMetrics(SM_CXSCREEN) &&
                point.y < GetSystemMetrics(SM_CYSCREEN);
  // Right and bottom are exclusive: on a screen 1280 wide, x = 1280 is already outside.
  return inside || flags != MONITOR_DEFAULTTONULL ? PrimaryMonitor() : nullptr;
}

BOOL GetMonitorInfoW(HMONITOR monitor, MONITORINFO* info) {
  if (monitor != PrimaryMonitor() || !info || info->cbSize < sizeof(MONITORINFO)) return FALSE;
  info->rcMonitor = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  info->rcWork = info->rcMonitor;
  info->dwFlags = MONITORINFOF_PRIMARY;
  return TRUE;
}
