// The capture page's model of the cameras in one mode: which exist, which is current, which the
// user saved, and whether a device switch waits for the main frame's restart of the preview.
#pragma once

#include <vector>

#include "platform/base/base.h"

class CCaptureDeviceHandler {
 public:
  static constexpr int kNoPendingDevice = -2;

  CCaptureDeviceHandler();
  virtual ~CCaptureDeviceHandler() = default;
  CCaptureDeviceHandler(const CCaptureDeviceHandler&) = delete;
  CCaptureDeviceHandler& operator=(const CCaptureDeviceHandler&) = delete;

  virtual void ApplySavedDevice(BOOL bSaveCurrent) = 0;
  virtual void RefreshDeviceList() = 0;
  virtual int GetCurrentDeviceIndex() const = 0;
  virtual BOOL IsIMMode() const = 0;
  virtual const CString& GetDisplayName(int nIndex) const = 0;

  // An empty name for an index outside the list.
  const CString& GetDeviceName(int nIndex) const;
  // CaptureDevice compared exactly, case included; -1 when absent.
  int FindSavedDevice() const;
  // The camera the page shows as the one chosen: the saved one, or the one in use where another
  // program owns the cameras and may run another.
  virtual int FindShownDevice() const { return FindSavedDevice(); }
  BOOL CheckFolderWritable(LPCWSTR szPath, BOOL bShowError);
  void CheckWorkFolder();

  const std::vector<CString>& GetDeviceNames() const { return m_deviceNames; }
  int GetPendingDeviceIndex() const { return m_nPendingDevice; }
  void SetPendingDeviceIndex(int nIndex) { m_nPendingDevice = nIndex; }
  BOOL GetReloadFlag() const { return m_bReloadFiles; }
  void SetReloadFlag(BOOL bReload) { m_bReloadFiles = bReload; }
  BOOL IsFolderWritableFlag() const { return m_bFolderWritable; }
  void SetFolderWritableFlag(BOOL bWritable) { m_bFolderWritable = bWritable; }

 protected:
  int m_nPendingDevice = kNoPendingDevice;
  BOOL m_bReloadFiles = TRUE;
  BOOL m_bFolderWritable = FALSE;
  std::vector<CString> m_deviceNames;
};
