// Drives a camera's settings page as a user does: the page opened on the camera, headless, its
// sliders moved and its buttons clicked.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dshow/baseclasses.h"
#include "platform/dshow/camera_pages.h"
#include "platform/user/controls_basic.h"
#include "platform/user/controls_dialog.h"
#include "platform/user/controls_scroll.h"

namespace txtest {

// The page classes a camera lists; empty when it offers no pages.
inline std::vector<GUID> CameraPagesOf(IUnknown* camera) {
  std::vector<GUID> list;
  ISpecifyPropertyPages* specify = nullptr;
  if (FAILED(camera->QueryInterface(IID_ISpecifyPropertyPages, reinterpret_cast<void**>(&specify))) || !specify)
    return list;
  CAUUID pages{};
  if (SUCCEEDED(specify->GetPages(&pages))) list.assign(pages.pElems, pages.pElems + pages.cElems);
  CoTaskMemFree(pages.pElems);
  specify->Release();
  return list;
}

class CameraPage {
 public:
  CameraPage(IUnknown* camera, const GUID& clsid) {
    EXPECT_EQ(S_OK, CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IPropertyPage,
                                     reinterpret_cast<void**>(&m_page)));
    if (!m_page) return;
    EXPECT_EQ(S_OK, m_page->SetObjects(1, &camera));
    PROPPAGEINFO info{};
    EXPECT_EQ(S_OK, m_page->GetPageInfo(&info));
    m_title = info.pszTitle ? info.pszTitle : u"";
    CoTaskMemFree(info.pszTitle);
    RECT rect{0, 0, info.size.cx, info.size.cy};
    EXPECT_EQ(S_OK, m_page->Activate(nullptr, &rect, TRUE));
    m_hwnd = static_cast<CBasePropertyPage*>(m_page)->PageWindow();
  }
  ~CameraPage() {
    if (!m_page) return;
    m_page->Deactivate();
    m_page->SetObjects(0, nullptr);
    m_page->Release();
  }
  HWND Window() const { return m_hwnd; }
  const std::u16string& Title() const { return m_title; }
  HWND Slider(LONG property) const { return GetDlgItem(m_hwnd, tx::dshow::kCameraPageSlider + property); }
  bool HasRow(LONG property) const { return Slider(property) != nullptr; }
  std::u16string Text(int id) const {
    WCHAR text[128] = {};
    GetDlgItemTextW(m_hwnd, id, text, 128);
    return text;
  }
  // The thumb dragged to value, as the trackbar tells its page.
  void Drag(LONG property, LONG value) const {
    HWND slider = Slider(property);
    SendMessageW(slider, TBM_SETPOS, TRUE, value);
    SendMessageW(m_hwnd, WM_HSCROLL, MAKELONG(TB_THUMBTRACK, 0), reinterpret_cast<LPARAM>(slider));
  }
  void Click(int id) const { SendMessageW(GetDlgItem(m_hwnd, id), BM_CLICK, 0, 0); }
  bool Checked(int id) const { return IsDlgButtonChecked(m_hwnd, id) == BST_CHECKED; }

 private:
  IPropertyPage* m_page = nullptr;
  HWND m_hwnd = nullptr;
  std::u16string m_title;
};

}  // namespace txtest
