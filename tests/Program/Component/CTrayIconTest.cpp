// The tray icon over the window layer's recorded tray: tooltips, adding once, forwarding the
// shell's callback to the owner, and coming back after the tray host restarted.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Program/Component/CTrayIcon.h"
#include "platform/base/wstr.h"
#include "platform/user/icons.h"
#include "tests/Program/Component/ControlHostFixture.h"
#include "tests/support/sandbox.h"

namespace {

// Message numbers from WM_APP up are left to programs, so this one cannot be mistaken for a system
// message.
constexpr UINT kCallback = WM_APP + 12;

// The owner: records the callback messages it is sent.
class COwner : public txtest::CColourHost {
 public:
  COwner() : CColourHost(RGB(0, 0, 0)) {}
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    // Kept in order of arrival; the base class still handles the message afterwards.
    if (message == kCallback) heard.push_back({wParam, lParam});
    return CColourHost::WindowProc(message, wParam, lParam);
  }
  // Each entry is the icon's id and the mouse message, such as {3, WM_LBUTTONUP}.
  std::vector<std::pair<WPARAM, LPARAM>> heard;
};

class TrayIconTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_owner.CreateEx(0, nullptr, u"owner", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
    m_icon = CreateIcon32();
    ASSERT_NE(m_icon, nullptr);
  }
  // The tray objects are locals of the test bodies, so they are gone before their owner window and
  // the icon handle they show.
  void TearDown() override {
    m_owner.DestroyWindow();
    DestroyIcon(m_icon);
  }
  // Makes a one-colour 16 x 16 picture, saves it as a PNG in the sandbox and loads that file as an
  // icon. The bitmap is freed as soon as it is saved, while the icon is the caller's to destroy. A
  // failed load returns null, which SetUp asserts against.
  static HICON CreateIcon32() {
    HBITMAP dib = nullptr;
    void* bits = nullptr;
    CreateDIBSection32(16, -16, &dib, &bits);
    std::fill_n(static_cast<uint32_t*>(bits), 16 * 16, 0xFF2F9BEFu);
    std::u16string path = tx::FromUtf8((txtest::SandboxDir() / "tray.png").string());
    SaveBitmapAsPng(dib, path.c_str());
    DeleteObject(dib);
    return static_cast<HICON>(LoadImageW(nullptr, path.c_str(), IMAGE_ICON, 0, 0, LR_LOADFROMFILE));
  }
  static std::vector<tx::TrayIconState> Icons() { return tx::TrayIcons(); }
  COwner m_owner;
  HICON m_icon = nullptr;
};

TEST_F(TrayIconTest, TooltipsBelow127CharactersAreTaken) {
  CTrayIcon tray;
  // 126 characters is the longest tooltip taken. The refused one comes second, so the tray must
  // still show the first.
  std::u16string tip126(126, u'a'), tip127(127, u'b');
  EXPECT_TRUE(tray.SetTooltip(tip126.c_str()));
  EXPECT_FALSE(tray.SetTooltip(tip127.c_str()));
  ASSERT_TRUE(tray.SetNotifyTarget(m_owner.GetSafeHwnd(), kCallback));
  ASSERT_TRUE(tray.SetIcon(m_icon, 7));
  ASSERT_TRUE(tray.AddIcon());
  ASSERT_EQ(Icons().size(), 1u);
  EXPECT_EQ(Icons()[0].tip, tip126) << "the refused tooltip changed nothing";
}

TEST_F(TrayIconTest, AddingTwiceLeavesOneIconAndNeedsATarget) {
  CTrayIcon tray;
  tray.SetIcon(m_icon, 7);
  EXPECT_FALSE(tray.AddIcon()) << "no owner and callback message";
  EXPECT_FALSE(tray.IsShown());
  EXPECT_TRUE(Icons().empty());
  tray.SetNotifyTarget(m_owner.GetSafeHwnd(), kCallback);
  EXPECT_TRUE(tray.AddIcon());
  // The second call succeeds without adding: the count below stays at one.
  EXPECT_TRUE(tray.AddIcon());
  ASSERT_EQ(Icons().size(), 1u);
  EXPECT_EQ(Icons()[0].id, 7u);
  EXPECT_EQ(Icons()[0].icon, m_icon);
  // Clicks therefore arrive at the tray object's own window first, which passes them on to the
  // owner.
  EXPECT_EQ(Icons()[0].hwnd, tray.GetSafeHwnd()) << "the hidden receiving window";
  EXPECT_TRUE(tray.RemoveIcon());
  EXPECT_FALSE(tray.IsShown());
  EXPECT_TRUE(Icons().empty());
  EXPECT_TRUE(tray.RemoveIcon()) << "removing again is harmless";
}

TEST_F(TrayIconTest, ClicksReachTheOwnerAsTheCallbackMessage) {
  CTrayIcon tray;
  tray.SetNotifyTarget(m_owner.GetSafeHwnd(), kCallback);
  tray.SetIcon(m_icon, 3);
  ASSERT_TRUE(tray.AddIcon());
  EXPECT_TRUE(tx::ClickTrayIcon(tray.GetSafeHwnd(), 3, WM_LBUTTONUP));
  EXPECT_TRUE(tx::ClickTrayIcon(tray.GetSafeHwnd(), 3, WM_RBUTTONUP));
  // The owner's list is read only once the pending messages have been handled.
  tx::RunUntilIdle();
  ASSERT_EQ(m_owner.heard.size(), 2u);
  EXPECT_EQ(m_owner.heard[0], (std::pair<WPARAM, LPARAM>{3, WM_LBUTTONUP}));
  EXPECT_EQ(m_owner.heard[1], (std::pair<WPARAM, LPARAM>{3, WM_RBUTTONUP}));
}

TEST_F(TrayIconTest, ARestartedTrayHostGetsTheShownIconBackAndNotTheRemovedOne) {
  CTrayIcon shown, removed;
  for (CTrayIcon* t : {&shown, &removed}) {
    t->SetNotifyTarget(m_owner.GetSafeHwnd(), kCallback);
    t->SetTooltip(t == &shown ? u"TX Vendalo Webcam" : u"gone");
    t->SetIcon(m_icon, t == &shown ? 1 : 2);
    ASSERT_TRUE(t->AddIcon());
  }
  removed.RemoveIcon();
  // Empties the recorded tray. The icon returns only while pending messages are handled, hence the
  // empty list before RunUntilIdle and one icon after it.
  tx::TrayHostAppeared(true);
  EXPECT_TRUE(Icons().empty()) << "a fresh tray knows no icons";
  tx::RunUntilIdle();
  std::vector<tx::TrayIconState> icons = Icons();
  ASSERT_EQ(icons.size(), 1u);
  EXPECT_EQ(icons[0].id, 1u);
  EXPECT_EQ(icons[0].icon, m_icon);
  EXPECT_EQ(icons[0].tip, u"TX Vendalo Webcam");
  EXPECT_TRUE(shown.IsShown());
  EXPECT_FALSE(removed.IsShown());
  // The icon still answers clicks after coming back.
  tx::ClickTrayIcon(shown.GetSafeHwnd(), 1, WM_LBUTTONDBLCLK);
  tx::RunUntilIdle();
  // One entry, for the double click: the restart itself sent the owner no callback.
  ASSERT_EQ(m_owner.heard.size(), 1u);
}

TEST_F(TrayIconTest, DestroyingTheObjectRemovesItsIcon) {
  {
    // The inner scope ends the object's life before the check, with no call to RemoveIcon.
    CTrayIcon tray;
    tray.SetNotifyTarget(m_owner.GetSafeHwnd(), kCallback);
    tray.SetIcon(m_icon, 1);
    ASSERT_TRUE(tray.AddIcon());
    ASSERT_EQ(Icons().size(), 1u);
  }
  EXPECT_TRUE(Icons().empty());
}

}  // namespace
