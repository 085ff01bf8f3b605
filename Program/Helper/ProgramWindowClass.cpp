#include "Program/Helper/ProgramWindowClass.h"

#include "platform/mfc/app.h"
#include "platform/mfc/wnd.h"
#include "platform/user/paint.h"
#include "platform/user/window.h"

namespace {

constexpr UINT kProgramIcon = 128;

}  // namespace

BOOL RegisterProgramWindowClass(LPCWSTR szClassName) {
  CWinApp* pApp = AfxGetApp();
  WNDCLASSW wc = {};
  wc.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS | CS_OWNDC | CS_BYTEALIGNCLIENT | CS_BYTEALIGNWINDOW;
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = AfxGetInstanceHandle();
  wc.hIcon = pApp ? pApp->LoadIcon(kProgramIcon) : nullptr;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1));
  wc.lpszClassName = szClassName;
  return AfxRegisterClass(&wc);
}
