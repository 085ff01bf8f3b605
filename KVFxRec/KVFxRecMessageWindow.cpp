// The hidden message window: device changes, graph events and the recording timer arrive here on
// the thread that called Initialize.
#include "KVFxRec/KVFxRec.h"

LRESULT KVFxRec::MessageWindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  KVFxRec* pEngine = GetCurrentEngine();
  if (!pEngine) return DefWindowProcW(hWnd, uMsg, wParam, lParam);
  return pEngine->OnMessage(hWnd, uMsg, wParam, lParam);
}

LRESULT KVFxRec::OnMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(hWnd, uMsg, wParam, lParam);
}
