#include "platform/user/hooks.h"

#include <algorithm>
#include <atomic>
#include <vector>

#include "platform/base/result.h"
#include "platform/kernel/threads.h"

namespace {

struct Hook {
  uintptr_t id;
  HOOKPROC proc;
};

// Newest first.
thread_local std::vector<Hook> t_cbt;
std::atomic<uintptr_t> g_nextHook{1};

}  // namespace

HHOOK SetWindowsHookExW(int idHook, HOOKPROC proc, HINSTANCE, DWORD threadId) {
  if (idHook != WH_CBT || !proc || (threadId != 0 && threadId != GetCurrentThreadId())) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  Hook hook{g_nextHook++, proc};
  t_cbt.insert(t_cbt.begin(), hook);
  return reinterpret_cast<HHOOK>(hook.id);
}

BOOL UnhookWindowsHookEx(HHOOK hook) {
  auto id = reinterpret_cast<uintptr_t>(hook);
  auto it = std::find_if(t_cbt.begin(), t_cbt.end(), [id](const Hook& h) { return h.id == id; });
  if (it == t_cbt.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  t_cbt.erase(it);
  return TRUE;
}

LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam) {
  auto id = reinterpret_cast<uintptr_t>(hook);
  auto it = std::find_if(t_cbt.begin(), t_cbt.end(), [id](const Hook& h) { return h.id == id; });
  if (it == t_cbt.end() || ++it == t_cbt.end()) return 0;
  HOOKPROC next = it->proc;
  return next(code, wParam, lParam);
}

LRESULT tx::user::CallCbtHooks(int code, WPARAM wParam, LPARAM lParam) {
  if (t_cbt.empty()) return 0;
  HOOKPROC first = t_cbt.front().proc;
  return first(code, wParam, lParam);
}
