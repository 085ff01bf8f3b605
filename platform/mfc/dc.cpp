#include "platform/mfc/dc.h"

#include <map>
#include <memory>

#include "platform/mfc/gdiobj.h"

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
