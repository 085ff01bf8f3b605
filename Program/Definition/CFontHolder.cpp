#include "Program/Definition/CFontHolder.h"

CFontHolder::CFontHolder() : m_pFont(new CFont) {}

CFontHolder::~CFontHolder() {
  delete m_pFont;
}

BOOL CFontHolder::Create(LPCWSTR szFace, int nPointSize, int nWeight) {
  LOGFONTW lf = {};
  lf.lfHeight = -(nPointSize * 96 / 72);
  lf.lfWeight = nWeight;
  lf.lfCharSet = DEFAULT_CHARSET;
  lstrcpynW(lf.lfFaceName, szFace ? szFace : u"", _countof(lf.lfFaceName));
  m_pFont->DeleteObject();
  return m_pFont->CreateFontIndirect(&lf);
}

BOOL CFontHolder::CreateFromSizeString(LPCWSTR szFace, UINT nStringId, int nWeight) {
  CString strSize;
  strSize.LoadString(nStringId);
  return Create(szFace, _wtoi(strSize), nWeight);
}
