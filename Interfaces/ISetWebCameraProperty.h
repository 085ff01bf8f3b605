// Device selection and camera properties of the virtual camera, in slot order.
#pragma once

#include "platform/com/com.h"

// {2818008C-955E-40BE-871E-14AD4C90DA33}
TX_GUID(IID_ISetWebCameraProperty, 0x2818008C, 0x955E, 0x40BE, 0x87, 0x1E, 0x14, 0xAD, 0x4C, 0x90, 0xDA,
        0x33);

struct ISetWebCameraProperty : IUnknown {
  virtual HRESULT GetVideoDeviceCounts(int* pnCount) = 0;
  // szName has room for 256 characters.
  virtual HRESULT GetRealVideoDeviceName(int nIndex, WCHAR* szName) = 0;
  virtual HRESULT GetNowSelectedVideoDevice(int* pnIndex) = 0;
  virtual HRESULT SetVideoDevice(int nIndex) = 0;
  virtual HRESULT ShowVideoDeviceProperty() = 0;
  virtual HRESULT SelectVideoDevice(int nIndex) = 0;
  virtual HRESULT SetIMMode(BOOL bIMMode) = 0;
  virtual HRESULT SetStandAloneApp(const WCHAR* szFirst, const WCHAR* szSecond) = 0;
  virtual HRESULT DoVideoDeviceProperty(HWND hOwner, BOOL bShow) = 0;
  // szName has room for 256 characters, szPath for 260.
  virtual HRESULT GetVideoDeviceNameAndPath(int nIndex, WCHAR* szName, WCHAR* szPath) = 0;
  virtual HRESULT EnumVideoDevice() = 0;
  virtual HRESULT SaveVideoDeviceName(int nIndex) = 0;
  virtual HRESULT SetKeepDeviceOpen(BOOL bKeep) = 0;
  virtual HRESULT Reserved(DWORD dwValue) = 0;
  virtual HRESULT SetReservedFlag(BOOL bFlag) = 0;
  virtual HRESULT GetReservedFlag(BOOL* pbFlag) = 0;
  virtual HRESULT SetTimeShiftFrames(int nFrames) = 0;
  virtual HRESULT GetTimeShiftFrames(int* pnFrames) = 0;
  virtual HRESULT SetTimeShiftFramesAlt(int nFrames) = 0;
  virtual HRESULT GetTimeShiftFramesAlt(int* pnFrames) = 0;
  virtual HRESULT LockExposure() = 0;
  virtual HRESULT UnlockExposure() = 0;
  virtual HRESULT SetFrameProcessorFlag1Old(BYTE bFlag) = 0;
  virtual HRESULT GetFrameProcessorFlag1Old(BYTE* pbFlag) = 0;
  virtual HRESULT StopIMLink() = 0;
  virtual HRESULT SetFrameProcessorFlag1(BYTE bFlag) = 0;
  virtual HRESULT GetFrameProcessorFlag1(BYTE* pbFlag) = 0;
  virtual HRESULT SetFrameProcessorFlag2(BYTE bFlag) = 0;
  virtual HRESULT GetFrameProcessorFlag2(BYTE* pbFlag) = 0;
};
TX_DECLARE_IID(ISetWebCameraProperty, IID_ISetWebCameraProperty);
