#include "Program/Common/VideoSize.h"

CString VideoSize::ToString() const {
  CString strText;
  strText.Format(u"%u x %u", m_nWidth, m_nHeight);
  return strText;
}

CString VideoSize::GetDisplayName() const {
  CString strName = ToString();
  if (m_bStill) {
    CString strSuffix;
    strSuffix.LoadString(IDS_STILL_SIZE_SUFFIX);
    strName += strSuffix;
  }
  return strName;
}

BOOL VideoSize::operator!=(const VideoSize& other) const {
  return m_nWidth != other.m_nWidth || m_nHeight != other.m_nHeight ||
         m_nFormatIndex != other.m_nFormatIndex || m_dwColorSpace != other.m_dwColorSpace;
}

bool VideoSize::operator<(const VideoSize& other) const {
  if (m_nWidth != other.m_nWidth) return m_nWidth < other.m_nWidth;
  return m_nHeight < other.m_nHeight;
}
