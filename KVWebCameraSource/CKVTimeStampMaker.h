// The time stamp: the date and time formatted by the locale functions and drawn with GDI+ onto a
// frame at a chosen place, in a chosen font and colour.
#pragma once

#include "Interfaces/ITimeStampMaker.h"
#include "platform/dshow/combase.h"
#include "platform/gdi/gdiplus.h"

// The defaults: no date or time picture, date first, locale 1033; "Arial" 32 pt opaque green.
const KVTimeStampFormat& GetDefaultTimeStampFormat();
const KVTimeStampFont& GetDefaultTimeStampFont();

class CKVTimeStampMaker : public CUnknown, public ITimeStampMaker {
 public:
  static CUnknown* CreateInstance(LPUNKNOWN pOuter, HRESULT* phr);

  CKVTimeStampMaker(LPUNKNOWN pOuter, HRESULT* phr);
  ~CKVTimeStampMaker() override;

  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  void EnableTimeStamp(BYTE bEnable) override;
  BYTE IsTimeStampEnabled() override;
  void SetTimeStampFormat(const KVTimeStampFormat* pFormat) override;
  void GetTimeStampFormat(KVTimeStampFormat* pFormat) override;
  HRESULT SetTimeStampFont(const KVTimeStampFont* pFont) override;
  void GetTimeStampFont(KVTimeStampFont* pFont) override;
  void GetTimeStampPosition(FLOAT* pPosition) override;
  HRESULT SetTimeStampPosition(const FLOAT* pPosition) override;
  HRESULT DrawTimeStamp(BYTE* pPixels, INT nWidth, INT nHeight, INT nPixelFormat, BYTE bBottomUp,
                        BYTE bForce) override;
  HRESULT UpdateTimeStampText() override;
  HRESULT GetTimeStampText(WCHAR* szText) override;

 private:
  static Gdiplus::Font* __MakeFont(const KVTimeStampFont& record);

  BYTE m_bEnabled;
  KVTimeStampFormat m_Format;
  KVTimeStampFont m_FontRecord;
  FLOAT m_fPosition[2];
  ULONG_PTR m_gdiplusToken;
  Gdiplus::Font* m_pFont;
  Gdiplus::SolidBrush* m_pBrush;
  WCHAR m_szText[128];
};
