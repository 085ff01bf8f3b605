// The playback dialog over the default skin, with a fake browser over a list of file items and a
// player that is either a clock-driven fake or the real component.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Program/CFileItem.h"
#include "Program/CPlaybackDlg.h"
#include "Program/IFileBrowserView.h"
#include "Program/Resource.h"
#include "outside/CtrlFactory/CtrlFactory.h"
#include "platform/user/controls_dialog.h"
#include "platform/user/testing.h"
#include "tests/Program/Component/DefaultSkinWindows.h"
#include "tests/Program/Component/SkinnedWindowFixture.h"

namespace txtest {

// The recorded-file browser as the dialog sees it: a list of file items it owns.
class CFakeFileBrowser : public IFileBrowserView {
 public:
  void Add(const std::u16string& path) { m_items.push_back(std::make_unique<CFileItem>(path.c_str())); }
  CThumbItem* GetItem(int nIndex) override {
    return nIndex >= 0 && nIndex < GetItemCount() ? m_items[static_cast<size_t>(nIndex)].get() : nullptr;
  }
  const CThumbItem* GetItem(int nIndex) const override {
    return nIndex >= 0 && nIndex < GetItemCount() ? m_items[static_cast<size_t>(nIndex)].get() : nullptr;
  }
  int GetItemCount() const override { return static_cast<int>(m_items.size()); }
  void DeleteFile(LPCWSTR lpszPath) override {
    m_deleted.push_back(lpszPath);
    for (auto it = m_items.begin(); it != m_items.end(); ++it) {
      if ((*it)->GetPath() == CString(lpszPath)) {
        m_items.erase(it);
        return;
      }
    }
  }
  std::vector<std::unique_ptr<CFileItem>> m_items;
  std::vector<std::u16string> m_deleted;
};

// The dialog's window, made from its template as DoModal makes it, but run by the test.
class PlaybackTest : public SkinnedWindowTest {
 protected:
  void SetUp() override {
    SkinnedWindowTest::SetUp();
    UseDefaultSkin();
    setenv("TX_AUDIO_MIXER", "fake", 1);
    m_layouts = std::make_unique<FrameLayouts>();
  }
  void TearDown() override {
    m_dlg.reset();
    tx::SetDialogScript(nullptr);
    SkinnedWindowTest::TearDown();
  }
  void Open(int nClicked, IKVPlayerEngine* pPlayer, BOOL bLarge = FALSE) {
    m_dlg = std::make_unique<CPlaybackDlg>(nullptr, m_layouts->frame.get(), &m_browser,
                                           m_browser.GetItem(nClicked), 0, bLarge, pPlayer);
    ASSERT_TRUE(m_dlg->Create(IDD_PLAYBACK, nullptr));
    m_dlg->ShowWindow(SW_SHOW);
    tx::RunUntilIdle();
  }
  // Answers every message box with the button given, and counts them.
  void AnswerBoxes(int nButton) {
    tx::SetDialogScript([this, nButton](const tx::DialogRequest& request) -> std::optional<tx::DialogAnswer> {
      if (request.kind != tx::DialogKind::kMessageBox) return std::nullopt;
      m_boxes.push_back(request.text);
      return tx::DialogAnswer{nButton, {}};
    });
  }

  CWnd* Item(UINT nId) const { return m_dlg->GetDlgItem(nId); }
  BOOL Shown(UINT nId) const { return Item(nId) && Item(nId)->IsWindowVisible(); }
  BOOL Enabled(UINT nId) const { return Item(nId) && Item(nId)->IsWindowEnabled(); }
  std::u16string Text(UINT nId) const {
    CString text;
    if (Item(nId)) Item(nId)->GetWindowText(text);
    return std::u16string(text);
  }
  CGSelectSlider* Slider(UINT nId) const { return dynamic_cast<CGSelectSlider*>(Item(nId)); }
  CGButton* Box() const { return dynamic_cast<CGButton*>(Item(IDC_CHECKBOX_MUTE)); }
  // A drag's message from the slider, the thumb put at the position first.
  void Scroll(UINT nId, int nPosition, UINT nCode) {
    Slider(nId)->SetIndexThumbPos(nPosition);
    m_dlg->SendMessage(WM_HSCROLL, MAKELONG(nCode, nPosition), reinterpret_cast<LPARAM>(Item(nId)->GetSafeHwnd()));
  }
  void Click(UINT nId) {
    m_dlg->SendMessage(WM_COMMAND, MAKELONG(nId, BN_CLICKED), reinterpret_cast<LPARAM>(Item(nId)->GetSafeHwnd()));
  }

  // A user's press on the control: the pointer comes, goes down and up in its middle.
  void Press(UINT nId) {
    HWND hwnd = Item(nId)->GetSafeHwnd();
    CRect rc;
    ::GetClientRect(hwnd, &rc);
    const LPARAM at = MAKELONG(rc.Width() / 2, rc.Height() / 2);
    for (UINT message : {WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP})
      tx::PostInputMessage(hwnd, message, message == WM_LBUTTONDOWN ? MK_LBUTTON : 0, at);
    tx::RunUntilIdle();
  }

  std::unique_ptr<FrameLayouts> m_layouts;
  CFakeFileBrowser m_browser;
  std::unique_ptr<CPlaybackDlg> m_dlg;
  std::vector<std::u16string> m_boxes;
};

}  // namespace txtest
