// A plain window that paints itself in the colour kept in its user data: the GTK tests' way of
// putting known pixels on a real screen.
#pragma once

#include "platform/gdi/gdi.h"
#include "platform/user/user.h"

namespace txtest {

inline constexpr const char16_t* kFillClass = u"TxFill";

inline LRESULT FillProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT rc;
    GetClientRect(hwnd, &rc);
    HBRUSH brush = CreateSolidBrush(static_cast<COLORREF>(GetWindowLongPtrW(hwnd, GWLP_USERDATA)));
    FillRect(dc, &rc, brush);
    DeleteObject(brush);
    EndPaint(hwnd, &ps);
    return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

inline ATOM RegisterFill(WNDPROC proc = FillProc) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = proc;
  wc.lpszClassName = kFillClass;
  return RegisterClassExW(&wc);
}

inline HWND MakeFill(DWORD exStyle, DWORD style, int x, int y, int w, int h, COLORREF colour,
                     HWND parent = nullptr) {
  HWND hwnd = CreateWindowExW(exStyle, kFillClass, u"", style, x, y, w, h, parent, nullptr, nullptr, nullptr);
  SetWindowLongPtrW(hwnd, GWLP_USERDATA, static_cast<LONG_PTR>(colour));
  return hwnd;
}

}  // namespace txtest
