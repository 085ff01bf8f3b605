/*
 * Shows a splash picture as a layered window and fades it in from a worker thread. OnInitDialog
 * loads the bitmaps, sizes the hidden window and starts the thread last, because __Fade reads
 * those bitmaps, sizes and the stop event without a lock. __StopFading signals the thread, waits
 * for its end and deletes its object; OnDestroy and the destructor both call it before they free
 * what the thread uses.
 */
#include "Program/CSplashDlg.h"

#include <algorithm>

#include "Program/CLumiskApp.h"
#include "Program/Common/RegSetting.h"
#include "Program/Helper/ImageHelper.h"
#include "outside/UILayoutMgr/UILayoutMgr.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/sync.h"
#include "platform/kernel/threads.h"
#include "platform/user/messages.h"

namespace {

constexpr WCHAR kSplashPicture[] = u"Common\\splash.png";
constexpr WCHAR kWaitPicture[] = u"Common\\wait.png";
constexpr int kFadeStepPercent = 4;
// The wait animation moves on every third frame of the fade loop.
constexpr int kLoopsPerWaitFrame = 3;
constexpr DWORD kFrameMilliseconds = 40;

// Null when there is no application object or it is of another class; OnInitDialog then leaves
// before it loads a picture.
CUILayoutMgr* GetAppLayoutManager() {
  CLumiskApp* pApp = dynamic_cast<CLumiskApp*>(AfxGetApp());
  return pApp ? pApp->GetLayoutManager() : nullptr;
}

}  // namespace

BEGIN_MESSAGE_MAP(CSplashDlg, CDialog)
ON_WM_PAINT()
ON_WM_DESTROY()
END_MESSAGE_MAP()

CSplashDlg::CSplashDlg() : CDialog(IDD, nullptr) {}

CSplashDlg::~CSplashDlg() {
  // The thread goes first, as it uses the wait bitmap and the event released below. After
  // OnDestroy this returns at once.
  __StopFading();
  if (m_hWaitBitmap) DeleteObject(m_hWaitBitmap);
  if (m_hStopEvent) CloseHandle(m_hStopEvent);
}

BYTE CSplashDlg::GetFadeAlpha(int nStep) {
  // Step 1 gives 4 * 255 / 100 = 10 and step 25 gives 255; step 30 still gives 255, and a negative
  // step counts as 0.
  const int nPercent = std::min(100, std::max(0, nStep) * kFadeStepPercent);
  return static_cast<BYTE>(nPercent * 255 / 100);
}

BOOL CSplashDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  CUILayoutMgr* pLayout = GetAppLayoutManager();
  if (!pLayout) return FALSE;
  m_hSplashBitmap = pLayout->LoadImage(kSplashPicture, 1);
  if (!m_hSplashBitmap) return FALSE;
  BOOL bAnimate = TRUE;
  GetShowAnimationSplash(&bAnimate);
  if (bAnimate) {
    m_hWaitBitmap = pLayout->LoadImage(kWaitPicture, 1);
    BITMAP strip = {};
    // Each frame needs at least one pixel of width: a strip 400 wide gives 20 frames of 20, while
    // one 19 wide would give a frame width of 0.
    if (m_hWaitBitmap && GetObject(m_hWaitBitmap, sizeof strip, &strip) && strip.bmWidth >= m_nWaitFrameTotal) {
      m_nWaitFrameWidth = strip.bmWidth / m_nWaitFrameTotal;
      m_nWaitFrameHeight = strip.bmHeight;
    } else if (m_hWaitBitmap) {
      // A strip narrower than its frames has nothing to show.
      DeleteObject(m_hWaitBitmap);
      m_hWaitBitmap = nullptr;
    }
  }
  // From here m_bmpSplash owns the picture. m_hSplashBitmap stays as a second copy of the handle
  // for the thread and must not be deleted on its own.
  m_bmpSplash.Attach(m_hSplashBitmap);
  BITMAP picture = {};
  m_bmpSplash.GetBitmap(&picture);
  m_nWidth = picture.bmWidth;
  m_nHeight = picture.bmHeight;
  SetWindowPos(&wndTopMost, 0, 0, m_nWidth, m_nHeight, SWP_NOMOVE | SWP_HIDEWINDOW);
  CenterWindow();
  ModifyStyleEx(0, WS_EX_LAYERED);
  m_bStopRequest = FALSE;
  if (m_hStopEvent) {
    ResetEvent(m_hStopEvent);
  } else {
    // Manual reset: once set it stays set, so a wait that begins after the stop request ends at
    // once too.
    m_hStopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  }
  // Created suspended so that m_bAutoDelete is cleared before the thread can run and end.
  m_pFadeThread = AfxBeginThread(__FadeThread, this, 0, 0, CREATE_SUSPENDED);
  if (m_pFadeThread) {
    // The window waits for the thread at its destruction, so it must outlive its own end.
    m_pFadeThread->m_bAutoDelete = FALSE;
    m_pFadeThread->ResumeThread();
  }
  return TRUE;
}

UINT CSplashDlg::__FadeThread(LPVOID pParam) {
  static_cast<CSplashDlg*>(pParam)->__Fade();
  return 0;
}

void CSplashDlg::__Fade() {
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
  CRect rcWindow;
  GetWindowRect(&rcWindow);
  HDC hScreen = ::GetDC(nullptr);
  HDC hSplashDC = CreateCompatibleDC(hScreen);
  HDC hWaitDC = CreateCompatibleDC(hScreen);
  HDC hComposite = CreateCompatibleDC(hScreen);
  HBITMAP hCompositeBitmap = nullptr;
  void* pBits = nullptr;
  CreateDIBSection32(m_nWidth, m_nHeight, &hCompositeBitmap, &pBits);
  HGDIOBJ hOldSplash = SelectObject(hSplashDC, m_hSplashBitmap);
  HGDIOBJ hOldWait = m_hWaitBitmap ? SelectObject(hWaitDC, m_hWaitBitmap) : nullptr;
  HGDIOBJ hOldComposite = SelectObject(hComposite, hCompositeBitmap);
  int nLoop = 0;
  int nStep = 0;
  while (hCompositeBitmap) {
    // The picture is copied anew in each round; otherwise the wait frame would be blended over the
    // one before it.
    BitBlt(hComposite, 0, 0, m_nWidth, m_nHeight, hSplashDC, 0, 0, SRCCOPY);
    if (m_hWaitBitmap) {
      // Rounds 1 and 2 show frame 0 and round 3 moves to frame 1, so a frame lasts about 3 * 40 =
      // 120 ms. The remainder below leads from frame 19 back to 0.
      if (++nLoop % kLoopsPerWaitFrame == 0) ++m_nWaitFrame;
      const int nFrame = m_nWaitFrame % m_nWaitFrameTotal;
      BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
      AlphaBlend(hComposite, kWaitLeft, kWaitTop, m_nWaitFrameWidth, m_nWaitFrameHeight, hWaitDC,
                 nFrame * m_nWaitFrameWidth, 0, m_nWaitFrameWidth, m_nWaitFrameHeight, blend);
    }
    if (m_bStopRequest) break;
    // Stops at 25, where the alpha is full; the loop itself goes on for the wait animation.
    nStep = std::min(nStep + 1, 100 / kFadeStepPercent);
    POINT position = {rcWindow.left, rcWindow.top};
    SIZE size = {m_nWidth, m_nHeight};
    POINT source = {0, 0};
    BLENDFUNCTION fade{AC_SRC_OVER, 0, GetFadeAlpha(nStep), AC_SRC_ALPHA};
    UpdateLayeredWindow(m_hWnd, hScreen, &position, &size, hComposite, &source, 0, &fade, ULW_ALPHA);
    // The pause between frames ends at a stop request: the start-up destroys the splash just before
    // it shows the main window, and would otherwise wait out the rest of the pause.
    if (m_hStopEvent) {
      WaitForSingleObject(m_hStopEvent, kFrameMilliseconds);
    } else {
      Sleep(kFrameMilliseconds);
    }
  }
  // The old objects go back first, since GDI does not delete a bitmap that is still selected into
  // a device context.
  SelectObject(hComposite, hOldComposite);
  if (hOldWait) SelectObject(hWaitDC, hOldWait);
  SelectObject(hSplashDC, hOldSplash);
  DeleteDC(hComposite);
  DeleteDC(hWaitDC);
  DeleteDC(hSplashDC);
  if (hCompositeBitmap) DeleteObject(hCompositeBitmap);
  ::ReleaseDC(nullptr, hScreen);
}

void CSplashDlg::__StopFading() {
  if (!m_pFadeThread) return;
  // The flag is set before the event, so that the thread woken by the event finds the request at
  // its next test.
  m_bStopRequest = TRUE;
  if (m_hStopEvent) SetEvent(m_hStopEvent);
  // The thread's layered updates send to this window: they are answered while it is waited for.
  HANDLE hThread = m_pFadeThread->m_hThread;
  // WAIT_OBJECT_0 + 1 reports a sent message and keeps the loop going; the thread's end gives
  // WAIT_OBJECT_0 and leaves it. A plain wait could deadlock, with the thread blocked in its
  // update and this one blocked here.
  while (MsgWaitForMultipleObjects(1, &hThread, FALSE, INFINITE, QS_SENDMESSAGE) == WAIT_OBJECT_0 + 1) {
    MSG msg;
    // Peeking delivers the waiting sent messages as a side effect; PM_NOREMOVE leaves the queue as
    // it is.
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
  }
  // The CWinThread destructor closes the thread handle, so this has to follow the wait.
  delete m_pFadeThread;
  m_pFadeThread = nullptr;
}

void CSplashDlg::OnPaint() {
  CPaintDC dc(this);
  if (!m_bmpSplash.GetSafeHandle()) return;
  CDC memory;
  memory.CreateCompatibleDC(&dc);
  CBitmap buffer;
  buffer.CreateCompatibleBitmap(&dc, m_nWidth, m_nHeight);
  HGDIOBJ hOldBuffer = memory.SelectObject(&buffer);
  CDC picture;
  picture.CreateCompatibleDC(&dc);
  HGDIOBJ hOldPicture = picture.SelectObject(&m_bmpSplash);
  memory.BitBlt(0, 0, m_nWidth, m_nHeight, &picture, 0, 0, SRCCOPY);
  dc.BitBlt(0, 0, m_nWidth, m_nHeight, &memory, 0, 0, SRCCOPY);
  picture.SelectObject(hOldPicture);
  // The buffer is declared after the device context and destroyed before it, so it must be
  // deselected by then.
  memory.SelectObject(hOldBuffer);
}

void CSplashDlg::OnDestroy() {
  // Must precede the deletions below: the thread may still be drawing from both bitmaps.
  __StopFading();
  m_bmpSplash.DeleteObject();
  m_hSplashBitmap = nullptr;
  if (m_hWaitBitmap) {
    DeleteObject(m_hWaitBitmap);
    m_hWaitBitmap = nullptr;
  }
  CDialog::OnDestroy();
}
