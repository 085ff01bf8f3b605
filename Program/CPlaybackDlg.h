// The modal playback dialog of the stand-alone mode: plays a recording or shows a snapshot beside
// a thumbnail list of all recorded files, with play, pause, previous, next, delete, a seek slider,
// the system volume with its mute box and the current and total times.
#pragma once

#include <atomic>
#include <memory>

#include "Interfaces/IKVPlayerEngine.h"
#include "Program/Component/CGBaseDialog.h"
#include "Program/Helper/IPlaybackCallback.h"

class CAudioMixerBase;
class CGButton;
class CGEdit;
class CGSelectSlider;
class CThumbItem;
class IFileBrowserView;
class IListView;

constexpr UINT IDD_PLAYBACK = 101;
constexpr UINT IDC_LIST_PLAYBACK = 801;
constexpr UINT IDC_BUTTON_STOP = 312;
constexpr UINT IDS_PLAYBACK_ALL_FILES_TEXT = 255;
constexpr UINT kPlaybackTimerId = 5;
// Posted by OnMixerChanged, which the mixer library calls on a thread of its own.
constexpr UINT WM_PLAYBACK_MIXER_CHANGED = WM_APP + 12;

class CPlaybackDlg : public CGBaseDialog, public IPlaybackCallback {
 public:
  enum EPlayState : DWORD {
    PLAY_STATE_OPENED = 0,
    PLAY_STATE_PLAYING = 1,
    PLAY_STATE_PAUSED = 2,
    PLAY_STATE_STOPPED = 3,
    PLAY_STATE_NONE = 4,
  };

  CPlaybackDlg(CWnd* pParent, CUILayoutMgr* pLayoutManager, IFileBrowserView* pBrowserView,
               CThumbItem* pClickedItem, int nKindFilter, BOOL bLarge);
  // With the caller's player (its reference is taken over; null: no player).
  CPlaybackDlg(CWnd* pParent, CUILayoutMgr* pLayoutManager, IFileBrowserView* pBrowserView,
               CThumbItem* pClickedItem, int nKindFilter, BOOL bLarge, IKVPlayerEngine* pPlayer);
  ~CPlaybackDlg() override;

  // "mm:ss" of a time in 100 ns: two digits of minutes below 100 minutes, else three (modulo 1000).
  static CString FormatPlayTime(LONGLONG llTime);

  void OnMixerChanged() override;
  void RefreshFileList(BOOL bSetChangedFlag);

  BOOL IsListChanged() const { return m_bListChanged; }
  DWORD GetPlayState() const { return m_dwPlayState; }
  int GetCurrentSel() const { return m_nCurSel; }
  const CThumbItem* GetCurrentItem() const { return m_pCurItem; }
  IListView* GetListView() const { return m_pListView.get(); }
  CAudioMixerBase* GetAudioMixer() const { return m_pAudioMixer; }
  const CRect& GetPreviewRect() const { return m_rcPreview; }

  BOOL OnInitDialog() override;
  void MoveControls(const RECT& rcClient) override;

  afx_msg void OnPlay();
  afx_msg void OnPause();
  afx_msg void OnStop();
  afx_msg void OnPrevious();
  afx_msg void OnNext();
  afx_msg void OnDeleteFile();
  afx_msg void OnMute();

 protected:
  void OnOK() override;
  void OnCancel() override;

  afx_msg void OnTimer(UINT_PTR nIDEvent);
  afx_msg void OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);
  afx_msg void OnPaint();
  afx_msg LRESULT OnNcHitTest(CPoint point);
  afx_msg void OnDestroy();
  afx_msg void OnListClick(NMHDR* pNotify, LRESULT* pResult);
  afx_msg void OnListTooltip(NMHDR* pNotify, LRESULT* pResult);
  afx_msg void OnListMouse(NMHDR* pNotify, LRESULT* pResult);
  afx_msg LRESULT OnPlayerEnded(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnMixerChangedMessage(WPARAM wParam, LPARAM lParam);

 private:
  void __CreatePlayer();
  void __PreparePlayer();
  void __CreateFileList();
  void ApplyLayout(int nLayout);
  void FitPicture();
  void OpenFile(LPCWSTR szPath);
  void SelectCurrent();
  void StopPlayback();
  void ClosePlayback();
  void ShowCurrentTime(LONGLONG llTime);
  void MoveSeekSlider(int nPosition);
  void OnSeekScroll(UINT nSBCode);
  void OnVolumeScroll();
  void WriteCounter();
  void ShowVideoControls(BOOL bVideo);
  void FillFileList();
  // The current row leaves the list with its file; the row after it takes its place, the one
  // before it when it was the last.
  void __RemoveCurrentRow();
  // A file deleted outside the program leaves the list when the dialog meets it, and the user is
  // told; TRUE when one went.
  BOOL __DropGoneFiles();
  void __TellFileGone();
  CThumbItem* ItemAt(int nRow) const;
  static BOOL ListItemPicture(int nItem, HBITMAP* phPicture, void* pContext);

  CGButton* Button(UINT nId) const;
  CGSelectSlider* SeekSlider() const;
  CGSelectSlider* VolumeSlider() const;
  CGEdit* TimeField(UINT nId) const;
  void ShowItem(UINT nId, BOOL bShow);
  void EnableItem(UINT nId, BOOL bEnable);
  void SetText(UINT nId, LPCWSTR szText);

  IKVPlayerEngine* m_pPlayer = nullptr;
  DWORD m_dwPlayState = PLAY_STATE_NONE;
  UINT_PTR m_nTimerId = 0;
  BOOL m_bLarge;
  CRect m_rcPreview;
  CRect m_rcWindow;
  CAudioMixerBase* m_pAudioMixer = nullptr;
  int m_nCurSel = -1;
  CThumbItem* m_pCurItem;
  IFileBrowserView* m_pBrowserView;
  std::unique_ptr<IListView> m_pListView;
  BOOL m_bListChanged = FALSE;

  int m_nKindFilter;
  int m_nLayout = -1;
  LONGLONG m_llDuration = 0;
  BOOL m_bResumeAfterSeek = FALSE;
  // The window the mixer's thread posts to; null once the window goes.
  std::atomic<HWND> m_hNotifyWnd{nullptr};

  DECLARE_MESSAGE_MAP()
};
