// Scoped GDI devices of the image helpers: released on every path out of a helper.
#pragma once

#include "platform/gdi/gdi.h"

// A memory DC with a bitmap selected, restored and deleted on scope exit.
class CSelectedBitmap {
 public:
  CSelectedBitmap(HDC compatible, HBITMAP bitmap) : m_hDC(CreateCompatibleDC(compatible)) {
    if (m_hDC && bitmap) m_hOld = SelectObject(m_hDC, bitmap);
  }
  ~CSelectedBitmap() {
    if (m_hDC) {
      if (m_hOld) SelectObject(m_hDC, m_hOld);
      DeleteDC(m_hDC);
    }
  }
  CSelectedBitmap(const CSelectedBitmap&) = delete;
  CSelectedBitmap& operator=(const CSelectedBitmap&) = delete;
  HDC DC() const { return m_hDC; }

 private:
  HDC m_hDC;
  HGDIOBJ m_hOld = nullptr;
};

// The "DISPLAY" device, deleted on scope exit.
class CDisplayDC {
 public:
  CDisplayDC() : m_hDC(CreateDCW(u"DISPLAY", nullptr, nullptr, nullptr)) {}
  ~CDisplayDC() {
    if (m_hDC) DeleteDC(m_hDC);
  }
  CDisplayDC(const CDisplayDC&) = delete;
  CDisplayDC& operator=(const CDisplayDC&) = delete;
  HDC DC() const { return m_hDC; }

 private:
  HDC m_hDC;
};
