// The program's client of the capture engine: it owns the engine, selects the camera (by saved
// name, by index, or one after another when preview fails), shows an alias for known camera
// models, drives preview, recording, stills, drawing and avatars, and turns the engine's device
// events into the notify messages of FxRecNotify.h. Main thread only.
#pragma once

#include <vector>

#include "Interfaces/IKVFxRec.h"
#include "Interfaces/IKVFxRecProxies.h"
#include "Program/CStillCaptureCallback.h"
#include "platform/base/base.h"
#include "platform/mfc/wnd.h"

// What the programs that drive the engine ask of it differently.
struct CFxRecOptions {
  // The mirror turns on the filter's frame-processor flag 1 after every initialisation.
  BOOL bFrameProcessorFlag1;
  // The main program traces preview failures, auto-selection and resets.
  BOOL bTrace;
};

// The USB id of a device path ("USB#VID_05C8&PID_010C" in the path's lower case), empty when the
// path names no USB device.
CString GetUsbDeviceId(const CString& strPath);
// The file system of the path's volume answers "NTFS".
BOOL IsNtfsVolume(LPCWSTR szPath);

namespace txapp {

class CFxRecWrapper : public CCmdTarget {
 public:
  static constexpr LONGLONG kBoundarySize = 104857600;
  static constexpr ULONGLONG kMinimumFreeSpace = 104857600;
  // The main program's options, and the mirror program's.
  static const CFxRecOptions kMainOptions;
  static const CFxRecOptions kMirrorOptions;

  explicit CFxRecWrapper(HWND hNotify, const CFxRecOptions& options = kMainOptions);
  ~CFxRecWrapper() override;
  CFxRecWrapper(const CFxRecWrapper&) = delete;
  CFxRecWrapper& operator=(const CFxRecWrapper&) = delete;

  // Devices.
  HRESULT EnumVideoDevice();
  HRESULT SelectVideoDeviceIndex(int nIndex);
  HRESULT SelectAndEnumVideoDevice(int nIndex);
  HRESULT SelectVideoDeviceByName(const CString& strName);
  HRESULT SelectDefaultVideoDevice();
  CString GetDisplayDeviceName(const CString& strName) const;
  LRESULT OnDeviceChange(WPARAM wEvent, const WCHAR* szPath);
  LRESULT OnDeviceLost(WPARAM wValue);

  // Preview, formats and state.
  HRESULT StartPreview(DWORD dwFlags, BOOL bEnableStill);
  HRESULT StopPreview();
  HRESULT GetCurrentState(int* pnState);
  HRESULT Reset(BOOL bKeepUnselected);
  HRESULT SetVideoFormatIndex(int nIndex);
  HRESULT GetVideoCapIndex(int* pnIndex);
  HRESULT GetStillCapIndex(int* pnIndex);
  HRESULT SetStillCapIndex(int nIndex);
  // The engine takes the microphone at its next start.
  HRESULT SetAudioDeviceIndex(int nIndex);
  HRESULT SetPreviewWindowRect(int x, int y, int nWidth, int nHeight);

  // Recording and stills.
  HRESULT StartRecord(const KVWMVDumpProfile* pProfile);
  HRESULT CaptureStillToFile(const WCHAR* szPath, int nFlag);
  HRESULT CaptureStillWithCallback(const WCHAR* szPath);
  void UnadviseStillCallback();
  BOOL IsStillCallbackAdvised() const { return m_dwStillCookie != 0; }

  // Drawing and effects.
  HRESULT DrawBegin(float x, float y);
  HRESULT DrawMoveTo(float x, float y);
  HRESULT DrawEnd(float x, float y);
  void ShowFreeHandCanvas(BOOL bShow);
  HRESULT ClearCanvas();
  HRESULT StartAvatar(const WCHAR* szPath);
  HRESULT StopAvatar();
  void SetEffectKind(int nKind);

  // The engine and its interfaces, for the settings pages and the modes; null without an engine.
  IKVFxRec* GetEngine() const { return m_pIKVFxRec; }
  IKVFxRecWebCameraProperty* GetWebCameraProperty() const { return m_pWebCameraProperty; }
  IKVFxRecEffectSetting* GetEffectSetting() const { return m_pEffectSetting; }
  IKVMotionDetect* GetMotionDetect() const { return m_pMotionDetect; }
  IKVFxRecTimeStampMaker* GetTimeStampMaker() const { return m_pTimeStampMaker; }
  IKVFxRecFreeHandDrawer* GetFreeHandDrawer() const { return m_pFreeHandDrawer; }
  IKVFxRecStillStreamConfig* GetStillStreamConfig() const { return m_pStillStreamConfig; }

  int GetCurrentDeviceIndex() const { return m_nCurrentDevice; }
  const std::vector<int>& GetFailedDevices() const { return m_failedDevices; }
  const CString& GetRealDeviceName() const { return m_strRealDeviceName; }
  const CString& GetDeviceAlias() const { return m_strDeviceAlias; }
  BOOL IsStillSupported() const { return m_bStillSupported; }
  BOOL IsAvatarRunning() const { return m_bAvatarRunning; }
  BOOL IsExposureLocked() const { return m_bExposureLocked; }

  // The drawing adapter's choice: 0 pen, 1 stamp, 2 eraser.
  void SetDrawingTool(int nKind) { m_nDrawingTool = nKind; }
  void SetDrawingReady(BOOL bReady) { m_bDrawingReady = bReady; }
  // Kept for the main frame by the stand-alone mode; the client itself does not read it.
  BOOL IsRecording() const { return m_bRecording; }
  void SetRecording(BOOL bRecording) { m_bRecording = bRecording; }

 private:
  enum { kToolPen = 0, kToolStamp = 1, kToolEraser = 2 };

  HRESULT __AutoSelect();
  // The settings every initialisation of the engine needs.
  void __ApplyDeviceMode();
  int __GetDeviceCount();
  void __StopSeamless();
  BOOL __IsFailed(int nIndex) const;
  void __Trace(const WCHAR* szFormat, ...) const;

  IKVFxRec* m_pIKVFxRec = nullptr;
  IKVFxRecWebCameraProperty* m_pWebCameraProperty = nullptr;
  IKVFxRecEffectSetting* m_pEffectSetting = nullptr;
  IKVMotionDetect* m_pMotionDetect = nullptr;
  IKVFxRecTimeStampMaker* m_pTimeStampMaker = nullptr;
  IKVFxRecFreeHandDrawer* m_pFreeHandDrawer = nullptr;
  IKVFxRecStillStreamConfig* m_pStillStreamConfig = nullptr;
  HWND m_hNotify;
  CStillCaptureCallback* m_pStillCallback = nullptr;
  DWORD m_dwStillCookie = 0;
  int m_nCurrentDevice = -1;
  std::vector<int> m_failedDevices;
  CString m_strRealDeviceName;
  CString m_strDeviceAlias;
  int m_nDrawingTool = kToolPen;
  BOOL m_bDrawingReady = FALSE;
  BOOL m_bExposureLocked = FALSE;
  BOOL m_bRecording = FALSE;
  BOOL m_bStillSupported = FALSE;
  BOOL m_bAvatarRunning = FALSE;
  CFxRecOptions m_options;
};

}  // namespace txapp
