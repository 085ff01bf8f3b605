#include "outside/CtrlFactory/CGComboBox.h"

#include "platform/base/wstr.h"
#include "platform/mfc/gdiobj.h"

BOOL CGComboBox::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CComboBox::Create(style | WS_CHILD | WS_VSCROLL | CBS_DROPDOWNLIST, rect, parent, id);
}

int CGComboBox::FindString(int after, LPCWSTR text) const {
  if (!text) return CB_ERR;
  std::u16string prefix = text;
  int count = GetCount();
  for (int n = 0; n < count; ++n) {
    int i = (after + 1 + n) % count;
    if (i < 0) i += count;
    CString item;
    GetLBText(i, item);
    std::u16string s = static_cast<LPCWSTR>(item);
    if (s.size() >= prefix.size() && lstrcmpiW(s.substr(0, prefix.size()).c_str(), prefix.c_str()) == 0)
      return i;
  }
  return CB_ERR;
}

void CGComboBox::SetFont(CFont* font, BOOL redraw) {
  CWnd::SetFont(font ? static_cast<HFONT>(*font) : nullptr, redraw);
}

void CGComboBox::SetMultiLine(BOOL text, BOOL dropDown, BOOL wrap) {
  m_multiline = text || dropDown || wrap;
}

int CGComboBox::SetItemHeight(int index, UINT height) {
  // The layer's list draws items of one height, from the font; the skin's heights are kept.
  (index < 0 ? m_fieldHeight : m_itemHeight) = height;
  return 0;
}
