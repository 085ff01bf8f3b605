// Owns one font object for the life of the holder.
#pragma once

#include "platform/base/base.h"
#include "platform/mfc/gdi_object.h"

class CFontHolder {
 public:
  CFontHolder();
  virtual ~CFontHolder();

  // Height -(points x 96 / 72), DEFAULT_CHARSET, every other property zero.
  BOOL Create(LPCWSTR szFace, int nPointSize, int nWeight);
  // The point size is the decimal number of a string resource (0 when it is not a number).
  BOOL CreateFromSizeString(LPCWSTR szFace, UINT nStringId, int nWeight);
  CFont* GetFont() const { return m_pFont; }

 private:
  CFont* m_pFont;
};
