#include "KVWebCameraSource/CKVTimeStampMaker.h"

#include <cstring>
#include <memory>

#include "platform/kernel/kernel.h"

namespace {

constexpr int kTextSize = 128;

HRESULT HresultOfFormatError(DWORD dwError) {
  switch (dwError) {
    case ERROR_INSUFFICIENT_BUFFER:
      return E_OUTOFMEMORY;
    case ERROR_INVALID_FLAGS:
      return E_FAIL;
    case ERROR_INVALID_PARAMETER:
      return E_INVALIDARG;
    default:
      return E_FAIL;
  }
}

int BytesPerPixel(INT nPixelFormat) {
  switch (static_cast<Gdiplus::PixelFormat>(nPixelFormat)) {
    case Gdiplus::PixelFormat24bppRGB:
      return 3;
    case Gdiplus::PixelFormat32bppRGB:
    case Gdiplus::PixelFormat32bppARGB:
      return 4;
    default:
      return 0;
  }
}

}  // namespace

const KVTimeStampFormat& GetDefaultTimeStampFormat() {
  static const KVTimeStampFormat s_format = [] {
    KVTimeStampFormat f = {};
    f.bDateFirst = 1;
    f.dwLocale = 1033;
    return f;
  }();
  return s_format;
}

const KVTimeStampFont& GetDefaultTimeStampFont() {
  static const KVTimeStampFont s_font = [] {
    KVTimeStampFont f = {};
    lstrcpyW(f.szFamily, u"Arial");
    f.nStyle = 0;
    f.fSize = 32.0f;
    f.dwColor = 0xFF00FF00;
    f.nTextRenderingHint = 4;
    f.nAlignment = 0;
    return f;
  }();
  return s_font;
}

CUnknown* CKVTimeStampMaker::CreateInstance(LPUNKNOWN pOuter, HRESULT* phr) {
  CUnknown* pObject = new CKVTimeStampMaker(pOuter, phr);
  if (phr && FAILED(*phr)) {
    delete pObject;
    return nullptr;
  }
  return pObject;
}

CKVTimeStampMaker::CKVTimeStampMaker(LPUNKNOWN pOuter, HRESULT* phr)
    : CUnknown(u"Korvane Time Stamp Maker", pOuter, phr),
      m_bEnabled(0),
      m_Format(GetDefaultTimeStampFormat()),
      m_FontRecord(GetDefaultTimeStampFont()),
      m_fPosition{0.01f, 0.01f},
      m_gdiplusToken(0),
      m_pFont(nullptr),
      m_pBrush(nullptr),
      m_szText{} {
  Gdiplus::GdiplusStartupInput input;
  Gdiplus::GdiplusStartup(&m_gdiplusToken, &input, nullptr);
  m_pFont = __MakeFont(m_FontRecord);
  m_pBrush = new Gdiplus::SolidBrush(Gdiplus::Color(m_FontRecord.dwColor));
  if (!m_pFont && phr) *phr = E_OUTOFMEMORY;
}

CKVTimeStampMaker::~CKVTimeStampMaker() {
  delete m_pFont;
  delete m_pBrush;
  Gdiplus::GdiplusShutdown(m_gdiplusToken);
}

HRESULT CKVTimeStampMaker::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == IID_ITimeStampMaker) {
    if (!ppv) return E_POINTER;
    *ppv = static_cast<ITimeStampMaker*>(this);
    AddRef();
    return S_OK;
  }
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

Gdiplus::Font* CKVTimeStampMaker::__MakeFont(const KVTimeStampFont& record) {
  WCHAR szFamily[256];
  lstrcpynW(szFamily, record.szFamily, _countof(szFamily));
  auto pFont = std::make_unique<Gdiplus::Font>(szFamily, record.fSize, record.nStyle, Gdiplus::UnitPoint);
  if (!pFont->IsAvailable()) return nullptr;
  return pFont.release();
}

void CKVTimeStampMaker::EnableTimeStamp(BYTE bEnable) {
  m_bEnabled = bEnable;
}

BYTE CKVTimeStampMaker::IsTimeStampEnabled() {
  return m_bEnabled;
}

void CKVTimeStampMaker::SetTimeStampFormat(const KVTimeStampFormat* pFormat) {
  if (pFormat) std::memcpy(&m_Format, pFormat, sizeof m_Format);
}

void CKVTimeStampMaker::GetTimeStampFormat(KVTimeStampFormat* pFormat) {
  if (pFormat) std::memcpy(pFormat, &m_Format, sizeof m_Format);
}

HRESULT CKVTimeStampMaker::SetTimeStampFont(const KVTimeStampFont* pFont) {
  if (!pFont) return E_POINTER;
  Gdiplus::Font* pNewFont = __MakeFont(*pFont);
  if (!pNewFont) return E_FAIL;
  std::memcpy(&m_FontRecord, pFont, sizeof m_FontRecord);
  delete m_pFont;
  m_pFont = pNewFont;
  m_pBrush->SetColor(Gdiplus::Color(m_FontRecord.dwColor));
  return S_OK;
}

void CKVTimeStampMaker::GetTimeStampFont(KVTimeStampFont* pFont) {
  if (pFont) std::memcpy(pFont, &m_FontRecord, sizeof m_FontRecord);
}

void CKVTimeStampMaker::GetTimeStampPosition(FLOAT* pPosition) {
  if (!pPosition) return;
  pPosition[0] = m_fPosition[0];
  pPosition[1] = m_fPosition[1];
}

HRESULT CKVTimeStampMaker::SetTimeStampPosition(const FLOAT* pPosition) {
  if (!pPosition || !(pPosition[0] >= 0 && pPosition[0] <= 1) || !(pPosition[1] >= 0 && pPosition[1] <= 1)) {
    return E_INVALIDARG;
  }
  m_fPosition[0] = pPosition[0];
  m_fPosition[1] = pPosition[1];
  return S_OK;
}

HRESULT CKVTimeStampMaker::UpdateTimeStampText() {
  // The records come from other modules: their strings are used only up to the end of their fields.
  WCHAR szDate[32], szTime[32], szSeparator[8];
  lstrcpynW(szDate, m_Format.szDatePicture, _countof(szDate));
  lstrcpynW(szTime, m_Format.szTimePicture, _countof(szTime));
  lstrcpynW(szSeparator, m_Format.szSeparator, _countof(szSeparator));
  bool bDateFirst = m_Format.bDateFirst != 0;
  const WCHAR* szFirst = bDateFirst ? szDate : szTime;
  const WCHAR* szSecond = bDateFirst ? szTime : szDate;
  auto format = [&](bool bDate, const WCHAR* szPicture, WCHAR* pOut, int cch) {
    return bDate ? GetDateFormatW(m_Format.dwLocale, 0, nullptr, szPicture, pOut, cch)
                 : GetTimeFormatW(m_Format.dwLocale, 0, nullptr, szPicture, pOut, cch);
  };
  WCHAR szText[kTextSize] = {};
  int nUsed = 0;
  if (szFirst[0]) {
    if (!format(bDateFirst, szFirst, szText, kTextSize)) {
      m_szText[0] = 0;
      return HresultOfFormatError(GetLastError());
    }
    nUsed = lstrlenW(szText);
  }
  if (szSeparator[0]) {
    lstrcpynW(szText + nUsed, szSeparator, kTextSize - nUsed);
    nUsed = lstrlenW(szText);
  }
  if (szSecond[0]) {
    if (kTextSize - nUsed <= 1 || !format(!bDateFirst, szSecond, szText + nUsed, kTextSize - nUsed)) {
      m_szText[0] = 0;
      return kTextSize - nUsed <= 1 ? E_OUTOFMEMORY : HresultOfFormatError(GetLastError());
    }
  }
  lstrcpyW(m_szText, szText);
  return S_OK;
}

HRESULT CKVTimeStampMaker::GetTimeStampText(WCHAR* szText) {
  if (!szText) return E_POINTER;
  lstrcpynW(szText, m_szText, kTextSize);
  return S_OK;
}

HRESULT CKVTimeStampMaker::DrawTimeStamp(BYTE* pPixels, INT nWidth, INT nHeight, INT nPixelFormat,
                                         BYTE bBottomUp, BYTE bForce) {
  FLOAT x = m_fPosition[0], y = m_fPosition[1];
  if ((!bForce && !m_bEnabled) || x >= 1 || y >= 1) return S_OK;
  if (!pPixels || nWidth <= 0 || nHeight <= 0) return E_INVALIDARG;
  int nBytes = BytesPerPixel(nPixelFormat);
  if (!nBytes) return E_NOTIMPL;
  if (!m_szText[0]) return S_FALSE;
  INT nTop = static_cast<INT>(y * static_cast<FLOAT>(nHeight));
  if (nTop >= nHeight) return S_OK;
  INT nStride = nWidth * nBytes;
  INT nRows = nHeight - nTop;
  // The bitmap covers image rows from the text's top down; a bottom-up frame holds image row t at
  // memory row height - 1 - t, and its rows run backwards.
  BYTE* pFirst = bBottomUp ? pPixels + static_cast<size_t>(nHeight - 1 - nTop) * nStride
                           : pPixels + static_cast<size_t>(nTop) * nStride;
  Gdiplus::Bitmap bitmap(nWidth, nRows, bBottomUp ? -nStride : nStride,
                         static_cast<Gdiplus::PixelFormat>(nPixelFormat), pFirst);
  Gdiplus::Graphics graphics(&bitmap);
  graphics.SetTextRenderingHint(static_cast<Gdiplus::TextRenderingHint>(m_FontRecord.nTextRenderingHint));
  Gdiplus::StringFormat format;
  format.SetAlignment(static_cast<Gdiplus::StringAlignment>(m_FontRecord.nAlignment));
  FLOAT fLeft = x * static_cast<FLOAT>(nWidth);
  Gdiplus::RectF layout(fLeft, 0, static_cast<FLOAT>(nWidth) - fLeft,
                        static_cast<FLOAT>(nHeight) - y * static_cast<FLOAT>(nHeight));
  graphics.DrawString(m_szText, -1, m_pFont, layout, &format, m_pBrush);
  return S_OK;
}
