// The real camera's still-image pin as the virtual camera exposes it, in slot order.
#pragma once

#include "platform/dshow/dshow.h"

// {FFD115DA-A465-4559-9349-1F7665EC30D3}
TX_GUID(IID_IStillStreamConfig, 0xFFD115DA, 0xA465, 0x4559, 0x93, 0x49, 0x1F, 0x76, 0x65, 0xEC, 0x30, 0xD3);

struct IStillStreamConfig : IUnknown {
  virtual HRESULT IsStillStreamSupported(BYTE* pbSupported) = 0;
  virtual HRESULT SetStillStreamFormat(AM_MEDIA_TYPE* pmt) = 0;
  virtual HRESULT GetStillStreamFormat(AM_MEDIA_TYPE** ppmt) = 0;
  virtual HRESULT GetStillNumberOfCapabilities(INT* pnCount, INT* pnSize) = 0;
  virtual HRESULT GetStillStreamCaps(INT nIndex, AM_MEDIA_TYPE** ppmt, BYTE* pCaps) = 0;
  virtual HRESULT TakeStillPicture(LPCWSTR szPath) = 0;
  virtual HRESULT IsStillPinRunning(BYTE* pbRunning) = 0;
  virtual HRESULT EnableStillPin(BOOL bEnable) = 0;
};
TX_DECLARE_IID(IStillStreamConfig, IID_IStillStreamConfig);
