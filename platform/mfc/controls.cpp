#include "platform/mfc/controls.h"

#include <string>

void CComboBox::GetLBText(int i, CString& out) const {
  int n = GetLBTextLen(i);
  if (n < 0) {
    out = CString();
    return;
  }
  std::u16string text(static_cast<size_t>(n) + 1, u'\0');
  SendMessage(CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<size_t>(n));
  out = CString(text.c_str());
}

void CListBox::GetText(int i, CString& out) const {
  auto n = static_cast<int>(SendMessage(LB_GETTEXTLEN, static_cast<WPARAM>(i)));
  if (n < 0) {
    out = CString();
    return;
  }
  std::u16string text(static_cast<size_t>(n) + 1, u'\0');
  SendMessage(LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<size_t>(n));
  out = CString(text.c_str());
}
