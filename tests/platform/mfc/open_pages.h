// Opens the pages an object names in a modal property frame, as a graph tool does, and reads
// one control of the page on show before pressing OK.
#pragma once

#include <string>

#include "platform/com/property_frame.h"
#include "platform/mfc/mfc.h"

namespace txtest {

struct ShownPage {
  HRESULT frame = E_FAIL;  // what the frame answered
  bool found = false;      // the control was on the page
  std::u16string text;     // its text
};

inline ShownPage OpenPagesAndRead(IUnknown* object, int controlId) {
  static ShownPage* s_pShown;
  static int s_nControl;
  ShownPage shown;
  s_pShown = &shown;
  s_nControl = controlId;
  ISpecifyPropertyPages* pSpecify = nullptr;
  if (FAILED(object->QueryInterface(IID_ISpecifyPropertyPages, reinterpret_cast<void**>(&pSpecify))))
    return shown;
  CAUUID pages{};
  HRESULT hr = pSpecify->GetPages(&pages);
  pSpecify->Release();
  if (FAILED(hr)) return shown;
  SetTimer(nullptr, 0, 10, [](HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    HWND hFrame = GetActiveWindow();
    if (!hFrame) return;
    EnumChildWindows(
        hFrame,
        [](HWND hChild, LPARAM) -> BOOL {
          if (GetDlgCtrlID(hChild) != s_nControl || !IsWindowVisible(hChild)) return TRUE;
          WCHAR szText[260] = {};
          WCHAR szClass[32] = {};
          GetClassNameW(hChild, szClass, 32);
          LRESULT nItem = SendMessageW(hChild, CB_GETCURSEL, 0, 0);
          if (lstrcmpiW(szClass, u"ComboBox") == 0) {
            // A drop-down list shows its selected item.
            if (nItem != CB_ERR)
              SendMessageW(hChild, CB_GETLBTEXT, static_cast<WPARAM>(nItem),
                           reinterpret_cast<LPARAM>(szText));
          } else {
            GetWindowTextW(hChild, szText, 260);
          }
          s_pShown->found = true;
          s_pShown->text = szText;
          return FALSE;
        },
        0);
    PostMessageW(GetDlgItem(hFrame, IDOK), BM_CLICK, 0, 0);
  });
  IUnknown* objects[] = {object};
  shown.frame =
      OleCreatePropertyFrame(nullptr, 0, 0, nullptr, 1, objects, pages.cElems, pages.pElems, 0, 0, nullptr);
  CoTaskMemFree(pages.pElems);
  return shown;
}

}  // namespace txtest
