// The virtual camera's time-stamp interface and the two records that cross module boundaries.
#pragma once

#include <cstddef>

#include "platform/com/com.h"

// {873EF508-CF31-4430-B6EC-0B7DDB705BC4}
TX_GUID(CLSID_KVTimeStampMaker, 0x873EF508, 0xCF31, 0x4430, 0xB6, 0xEC, 0x0B, 0x7D, 0xDB, 0x70, 0x5B, 0xC4);
// {923A808C-722D-4AF0-A8DA-F60C79FAAD82}
TX_GUID(IID_ITimeStampMaker, 0x923A808C, 0x722D, 0x4AF0, 0xA8, 0xDA, 0xF6, 0x0C, 0x79, 0xFA, 0xAD, 0x82);

#pragma pack(push, 4)
struct KVTimeStampFormat {
  WCHAR szDatePicture[32];
  WCHAR szTimePicture[32];
  WCHAR szSeparator[8];
  BYTE bDateFirst;
  BYTE padding[3];
  DWORD dwLocale;
};
static_assert(sizeof(KVTimeStampFormat) == 152);
static_assert(offsetof(KVTimeStampFormat, dwLocale) == 148);

struct KVTimeStampFont {
  WCHAR szFamily[256];
  INT nStyle;
  FLOAT fSize;
  DWORD dwColor;
  INT nTextRenderingHint;
  INT nAlignment;
};
static_assert(sizeof(KVTimeStampFont) == 532);
#pragma pack(pop)

struct ITimeStampMaker : IUnknown {
  virtual void EnableTimeStamp(BYTE bEnable) = 0;
  virtual BYTE IsTimeStampEnabled() = 0;
  virtual void SetTimeStampFormat(const KVTimeStampFormat* pFormat) = 0;
  virtual void GetTimeStampFormat(KVTimeStampFormat* pFormat) = 0;
  virtual HRESULT SetTimeStampFont(const KVTimeStampFont* pFont) = 0;
  virtual void GetTimeStampFont(KVTimeStampFont* pFont) = 0;
  virtual void GetTimeStampPosition(FLOAT* pPosition) = 0;
  virtual HRESULT SetTimeStampPosition(const FLOAT* pPosition) = 0;
  virtual HRESULT DrawTimeStamp(BYTE* pPixels, INT nWidth, INT nHeight, INT nPixelFormat, BYTE bBottomUp,
                                BYTE bForce) = 0;
  virtual HRESULT UpdateTimeStampText() = 0;
  virtual HRESULT GetTimeStampText(WCHAR* szText) = 0;
};
TX_DECLARE_IID(ITimeStampMaker, IID_ITimeStampMaker);
