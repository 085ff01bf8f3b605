#include "platform/mfc/dc.h"

#include <map>
#include <memory>

#include "platform/mfc/gdi_object.h"
#include "platform/mfc/wnd.h"

namespace {

thread_local std::map<HDC, std::unique_ptr<CDC>> t_temporary;

}  // namespace

CDC::~CDC() {
  DeleteDC();
}

CDC* CDC::FromHandle(HDC hDC) {
  if (!hDC) return nullptr;
  auto it = t_temporary.find(hDC);
  if (it != t_temporary.end()) return it->second.get();
  auto dc = std::make_unique<CDC>();
  dc->m_hDC = hDC;
  CDC* p = dc.get();
  t_temporary.emplace(hDC, std::move(dc));
  return p;
}

void AfxPurgeTemporaryDCs() {
  for (auto& [h, dc] : t_temporary) dc->m_hDC = nullptr;
  t_temporary.clear();
}

BOOL CDC::Attach(HDC hDC) {
  if (!hDC || m_hDC) return FALSE;
  m_hDC = hDC;
  return TRUE;
}

HDC CDC::Detach() {
  HDC h = m_hDC;
  m_hDC = nullptr;
  return h;
}

BOOL CDC::CreateCompatibleDC(CDC* pDC) {
  return Attach(::CreateCompatibleDC(pDC ? pDC->m_hDC : nullptr));
}

BOOL CDC::DeleteDC() {
  if (!m_hDC) return FALSE;
  return ::DeleteDC(Detach());
}

HGDIOBJ CDC::SelectObject(CGdiObject* object) {
  return ::SelectObject(m_hDC, object ? object->GetSafeHandle() : nullptr);
}

void CDC::FillSolidRect(LPCRECT r, COLORREF c) {
  HBRUSH brush = ::CreateSolidBrush(c);
  ::FillRect(m_hDC, r, brush);
  ::DeleteObject(brush);
}

CPaintDC::CPaintDC(CWnd* pWnd) : m_hWnd(CWnd::HwndOf(pWnd)) {
  Attach(::BeginPaint(m_hWnd, &m_ps));
}

CPaintDC::~CPaintDC() {
  ::EndPaint(m_hWnd, &m_ps);
  Detach();
}

CClientDC::CClientDC(CWnd* pWnd) : m_hWnd(CWnd::HwndOf(pWnd)) {
  Attach(::GetDC(m_hWnd));
}

CClientDC::~CClientDC() {
  ::ReleaseDC(m_hWnd, Detach());
}

CWindowDC::CWindowDC(CWnd* pWnd) : m_hWnd(CWnd::HwndOf(pWnd)) {
  Attach(::GetWindowDC(m_hWnd));
}

CWindowDC::~CWindowDC() {
  ::ReleaseDC(m_hWnd, Detach());
}
