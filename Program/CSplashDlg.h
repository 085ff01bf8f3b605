// The splash picture that fades in over the desktop while the program starts, with a looping
// wait animation drawn into it. A thread of its own fades and animates, so that the start-up
// work on the main thread does not stall it.
#pragma once

#include <atomic>

#include "platform/mfc/mfc.h"

class CSplashDlg : public CDialog {
 public:
  static constexpr UINT IDD = 850;
  static constexpr int kWaitFrameCount = 20;
  // Where the wait frames are drawn into the splash.
  static constexpr int kWaitLeft = 5;
  static constexpr int kWaitTop = 7;

  CSplashDlg();
  ~CSplashDlg() override;

  BOOL OnInitDialog() override;

  // The constant alpha of the n-th layered update (from 1): 4 % more each time, up to 100 %.
  static BYTE GetFadeAlpha(int nStep);
  int GetWidth() const { return m_nWidth; }
  int GetHeight() const { return m_nHeight; }
  BOOL HasWaitAnimation() const { return m_hWaitBitmap != nullptr; }
  BOOL IsFading() const { return m_pFadeThread != nullptr; }

 protected:
  afx_msg void OnPaint();
  afx_msg void OnDestroy();

  DECLARE_MESSAGE_MAP()

 private:
  static UINT __FadeThread(LPVOID pParam);
  void __Fade();
  void __StopFading();

  HBITMAP m_hSplashBitmap = nullptr;
  CBitmap m_bmpSplash;
  int m_nWidth = 400;
  int m_nHeight = 300;
  std::atomic<BOOL> m_bStopRequest{FALSE};
  HANDLE m_hStopEvent = nullptr;
  CWinThread* m_pFadeThread = nullptr;
  int m_nWaitFrame = 0;
  HBITMAP m_hWaitBitmap = nullptr;
  int m_nWaitFrameWidth = -1;
  int m_nWaitFrameHeight = -1;
  int m_nWaitFrameTotal = kWaitFrameCount;
};
