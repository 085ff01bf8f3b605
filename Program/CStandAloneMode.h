// The stand-alone mode: the program owns the camera through the engine client, shows it in its
// own preview window, takes snapshots and records WMV files with its embedded recorder.
#pragma once

#include <vector>

#include "Interfaces/IKVFrameProcessor.h"
#include "Program/CModeBase.h"
#include "Program/CSeamlessRecorder.h"
#include "Program/IModeHost.h"

class CPreviewWnd;
class CSettingSheetDlg;
namespace txapp {
class CFxRecWrapper;
}

class CStandAloneMode : public CModeBase {
 public:
  static constexpr UINT kPreviewId = 1430;
  static constexpr int kLargeThumbWidth = 92;
  static constexpr int kLargeThumbHeight = 69;
  static constexpr int kSmallThumbWidth = 80;
  static constexpr int kSmallThumbHeight = 60;

  CStandAloneMode(IModeHost* pHost, txapp::CFxRecWrapper* pWrapper, CUILayoutMgr* pLayout,
                  CSettingSheetDlg* pSettings, int nMode);
  ~CStandAloneMode() override;

  HRESULT StartPreview();
  // The camera the settings sheet switched to, on a fresh engine.
  HRESULT ReselectSettingsDevice();
  HRESULT StopPreview();
  // 0: the file is written; 1: the still pin delivers it later; a failure otherwise.
  HRESULT TakeSnapshot(const WCHAR* szPath);
  HRESULT StartRecord();
  int StopRecord(std::vector<CString>& files);
  // FALSE makes the embedded recorder active; TRUE leaves none.
  void SelectRecorder(BOOL bNone);
  CRecorderBase* GetActiveRecorder() const { return m_pRecorder; }
  HRESULT ApplyEffect(const CString& strPath, int nSecond, int nFirst) override;
  HRESULT ClearEffect(int nKind);
  HRESULT PlacePreviewWindow(int nMode, BOOL bUpdate);
  BOOL ShowPreviewWindow(int nCmdShow);
  CPreviewWnd* GetPreviewWindow() const { return m_pPreviewWnd; }
  const RECT& GetPreviewRect() const { return m_rcPreview; }
  HRESULT GetThumbnailFrame(KVFrameInfo* pInfo, const SIZE* pIconSize);
  void* GetLargeThumbnailBits() const { return m_pLargeBits; }
  BOOL HasCurrentDevice() const;
  // Message 742 when there is no camera.
  HRESULT CheckDeviceAvailable();
  HRESULT OnDeviceChange(const WCHAR* szPath);
  // A camera arrived: asks whether to use it; S_OK when it was taken, E_FAIL otherwise.
  HRESULT AskSwitchDevice(int nIndex, LPARAM lParam);
  // After the engine client chose another camera by itself: keeps its name as the setting.
  HRESULT OnAutoSelect();
  // The camera went: stops what ran on it and leaves no camera selected.
  HRESULT OnDeviceLost();

 private:
  static LPCWSTR __PreviewTag(int nMode);
  CString __DeviceName(int nIndex, HRESULT* pResult) const;

  IModeHost* m_pHost;
  CPreviewWnd* m_pPreviewWnd = nullptr;
  RECT m_rcPreview = {0, 0, 0, 0};
  CSettingSheetDlg* m_pSettings;
  txapp::CFxRecWrapper* m_pFxRecWrapper;
  HBITMAP m_hLargeThumb = nullptr;
  void* m_pLargeBits = nullptr;
  HBITMAP m_hSmallThumb = nullptr;
  void* m_pSmallBits = nullptr;
  CRecorderBase* m_pRecorder = nullptr;
  CSeamlessRecorder m_recorder;
};
