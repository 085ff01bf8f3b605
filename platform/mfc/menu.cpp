#include "platform/mfc/menu.h"

#include <map>
#include <memory>

CMenu* CMenu::FromHandle(HMENU hMenu) {
  if (!hMenu) return nullptr;
  thread_local std::map<HMENU, std::unique_ptr<CMenu>> temporary;
  auto& slot = temporary[hMenu];
  if (!slot) {
    slot = std::make_unique<CMenu>();
    slot->m_bTemporary = true;
  }
  slot->m_hMenu = hMenu;
  return slot.get();
}

BOOL CMenu::Attach(HMENU hMenu) {
  if (!hMenu) return FALSE;
  DestroyMenu();
  m_hMenu = hMenu;
  return TRUE;
}

HMENU CMenu::Detach() {
  HMENU h = m_hMenu;
  m_hMenu = nullptr;
  return h;
}

BOOL CMenu::DestroyMenu() {
  if (!m_hMenu) return FALSE;
  HMENU h = Detach();
  // Wrappers of menus owned elsewhere only let go.
  return m_bTemporary ? TRUE : ::DestroyMenu(h);
}

CMenu* CWnd::GetSystemMenu(BOOL bRevert) const {
  return CMenu::FromHandle(::GetSystemMenu(m_hWnd, bRevert));
}
