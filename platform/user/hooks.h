// Window hooks of the calling thread: WH_CBT, whose HCBT_CREATEWND comes after a window's handle
// exists and before its first message (so that a class library can attach its object to the
// window before WM_NCCREATE), and whose HCBT_DESTROYWND comes before WM_DESTROY.
#pragma once

#include "platform/base/types.h"
#include "platform/user/window.h"

TX_DECLARE_HANDLE(HHOOK);
using HOOKPROC = LRESULT (*)(int code, WPARAM wParam, LPARAM lParam);

constexpr int WH_CBT = 5;
constexpr int HCBT_CREATEWND = 3;
constexpr int HCBT_DESTROYWND = 4;

struct CBT_CREATEWNDW {
  CREATESTRUCTW* lpcs;
  HWND hwndInsertAfter;
};

// Only WH_CBT hooks of the calling thread (threadId 0 or its own id). The newest hook is called
// first and passes on with CallNextHookEx; a non-zero answer stops the creation or destruction.
HHOOK SetWindowsHookExW(int idHook, HOOKPROC proc, HINSTANCE module, DWORD threadId);
BOOL UnhookWindowsHookEx(HHOOK hook);
LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam);

namespace tx::user {

// Runs the calling thread's WH_CBT chain.
LRESULT CallCbtHooks(int code, WPARAM wParam, LPARAM lParam);

}  // namespace tx::user
