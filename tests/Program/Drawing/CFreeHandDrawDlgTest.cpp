// The IM draw dialog: its two layouts, and in IM mode, with the video-chat stand-in holding the
// virtual camera, a stroke and a stamp drawn on its preview in the frames the chat receives and
// in the dialog's own picture; closing keeps them, destroying the dialog takes the canvas off.
#include "Program/CFreeHandDrawDlg.h"
#include "Program/Common/RegSetting.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

#include "Program/CIMMode.h"
#include "Program/CVideoEffect.h"
#include "Program/CVideoEffectClient.h"
#include "Program/Resource.h"
#include "outside/CtrlFactory/CGStatic.h"
#include "platform/base/wstr.h"
#include "platform/gdi/gdiplus.h"
#include "tests/Program/MainFrame/MainFrameFixture.h"
#include "tests/support/child_process.h"

namespace fs = std::filesystem;

namespace {

bool IsRed(BYTE r, BYTE g, BYTE b) {
  return r > 170 && g < 90 && b < 90;
}

class DrawDialogTest : public txtest::MainFrameTest {
 protected:
  void SetUp() override {
    setenv("TX_SYNTHETIC_CAMERAS", "1", 0);
    MainFrameTest::SetUp();
    txtest::RegisterModules();
    // Places are told in the camera's own picture, not in its mirror image.
    SetRegSettingBool(FALSE, u"IsMirrorImage");
  }
  void TearDown() override {
    if (m_chat > 0) {
      txtest::WriteFile(m_call / "stop", "");
      if (!WaitFor([&] { return txtest::WaitChild(m_chat, 0) != -1; })) txtest::KillChild(m_chat);
    }
    MainFrameTest::TearDown();
  }

  // The pictures go through the filter and the chat's process: a minute unless told otherwise.
  bool WaitFor(const std::function<bool()>& done, int nSeconds = 60) {
    return MainFrameTest::WaitFor(done, nSeconds);
  }

  // The video-chat stand-in opens the virtual camera at 320 x 240: the window goes to IM mode.
  bool StartCall() {
    m_call = txtest::MakeDir("call");
    m_chat = txtest::StartProgram({TXVIDEOCHAT, "--device", "TX web camera filter", "--size", "320x240",
                                   "--frames", "1000000", "--timeout", "600000", "--grab", m_call.string()});
    return WaitFor([&] { return IsIMMode(m_pFrame->GetCurMode()) && !m_pFrame->IsSwitching(); }, 90);
  }

  // The share of red pixels in a rectangle, in fractions of the picture, of the latest frame the
  // chat received; -1 when none came.
  double RedInCall(double l, double t, double r, double b) {
    const fs::path picture = m_call / "frame.png";
    fs::remove(picture);
    txtest::WriteFile(m_call / "grab", "");
    if (!WaitFor([&] { return fs::exists(picture) && fs::file_size(picture) > 0; }, 30)) return -1;
    tx::RunMessagesFor(100);
    Gdiplus::Bitmap bitmap(tx::FromUtf8(picture.string()).c_str());
    const int w = static_cast<int>(bitmap.GetWidth()), h = static_cast<int>(bitmap.GetHeight());
    int nRed = 0, nAll = 0;
    for (int y = static_cast<int>(t * h); y < static_cast<int>(b * h); ++y) {
      for (int x = static_cast<int>(l * w); x < static_cast<int>(r * w); ++x) {
        Gdiplus::Color c;
        if (bitmap.GetPixel(x, y, &c) != Gdiplus::Ok) continue;
        ++nAll;
        nRed += IsRed(c.GetR(), c.GetG(), c.GetB()) ? 1 : 0;
      }
    }
    return nAll ? static_cast<double>(nRed) / nAll : -1;
  }

  // The same in the dialog's preview as the dialog shows it.
  static double RedInDialog(CFreeHandDrawDlg* pDlg, double l, double t, double r, double b) {
    const tx::RenderedWindow shown = tx::RenderWindow(pDlg->GetSafeHwnd());
    const CRect& rc = pDlg->GetPreviewRect();
    int nRed = 0, nAll = 0;
    for (int y = rc.top + static_cast<int>(t * rc.Height()); y < rc.top + static_cast<int>(b * rc.Height());
         ++y) {
      for (int x = rc.left + static_cast<int>(l * rc.Width()); x < rc.left + static_cast<int>(r * rc.Width());
           ++x) {
        const uint32_t p = shown.At(x, y);
        ++nAll;
        nRed += IsRed((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF) ? 1 : 0;
      }
    }
    return nAll ? static_cast<double>(nRed) / nAll : -1;
  }

  // The exported frames have come into the preview: it is black until then.
  static bool FramesShown(const CFreeHandDrawDlg* pDlg) {
    const BYTE* p = pDlg->GetPreviewPixels();
    const size_t nBytes = static_cast<size_t>(pDlg->GetPreviewSize().cx) * pDlg->GetPreviewSize().cy * 4;
    for (size_t i = 0; p && i + 2 < nBytes; i += 4 * 97)
      if (p[i] || p[i + 1] || p[i + 2]) return true;
    return false;
  }

  // A press, moves and a release at the screen over the dialog's preview, in fractions of it.
  void Drag(CFreeHandDrawDlg* pDlg, std::initializer_list<std::pair<double, double>> points) {
    auto at = [pDlg](const std::pair<double, double>& f) {
      const CRect& rc = pDlg->GetPreviewRect();
      POINT pt = {rc.left + static_cast<LONG>(f.first * rc.Width()),
                  rc.top + static_cast<LONG>(f.second * rc.Height())};
      ::ClientToScreen(pDlg->GetSafeHwnd(), &pt);
      return pt;
    };
    const auto* p = points.begin();
    tx::InjectMouse(WM_LBUTTONDOWN, at(*p));
    Drain();
    for (++p; p != points.end(); ++p) {
      tx::InjectMouse(WM_MOUSEMOVE, at(*p));
      Drain();
    }
    tx::InjectMouse(WM_LBUTTONUP, at(*(points.end() - 1)));
    Drain();
  }

  // At a user's pace: the requests queued so far have gone out. The queue hands out the newest of
  // a priority first, so a press right behind the tool settings would overtake them.
  void Drain() {
    tx::RunUntilIdle();
    EXPECT_TRUE(WaitFor([&] {
      CIMMode* pMode = m_pFrame->GetIMMode();
      return !pMode || !pMode->GetVideoEffect()->GetClient()->HasPending();
    }));
  }

  void Click(CWnd* pParent, UINT nId) {
    pParent->SendMessage(
        WM_COMMAND, MAKELONG(static_cast<WORD>(nId), BN_CLICKED),
        reinterpret_cast<LPARAM>(::GetDlgItem(pParent->GetSafeHwnd(), static_cast<int>(nId))));
    Drain();
  }

  fs::path m_call;
  pid_t m_chat = -1;
};

// Shown small, then large: the preview and every control move to the new layout's places.
TEST_F(DrawDialogTest, TheTwoLayoutsPlaceThePreviewTheControlsAndTheWindow) {
  ASSERT_NE(Open(1024, 768), nullptr);
  CFreeHandDrawDlg dlg(m_pFrame, m_pFrame->GetLayoutMgr());
  ASSERT_TRUE(dlg.Create(CFreeHandDrawDlg::kTemplateId, m_pFrame));
  EXPECT_EQ(dlg.GetLayoutBackgroundIndex(), CFreeHandDrawDlg::kNotLaidOut);
  struct Layout {
    int nLayout;
    const char16_t* szSize;
    SIZE size;
    int nBackground;
    int nBand;
  };
  for (const Layout& l : {Layout{CFreeHandDrawDlg::kLayoutSmall, u"SMALL", {420, 315}, 2, 50},
                          Layout{CFreeHandDrawDlg::kLayoutLarge, u"LARGE", {560, 420}, 0, 64}}) {
    dlg.Show(SW_SHOW, l.nLayout);
    tx::RunUntilIdle();
    const std::u16string size = l.szSize;
    EXPECT_EQ(dlg.GetPreviewSize().cx, l.size.cx) << tx::ToUtf8(size);
    EXPECT_EQ(dlg.GetPreviewSize().cy, l.size.cy);
    EXPECT_EQ(dlg.GetLayoutBackgroundIndex(), l.nBackground);
    CUILayoutMgr* pLayout = dlg.m_pUILayoutMgr;
    auto placeOf = [&](UINT nId) {
      CRect rc;
      dlg.GetDlgItem(static_cast<int>(nId))->GetWindowRect(&rc);
      dlg.ScreenToClient(&rc);
      return rc;
    };
    EXPECT_EQ(placeOf(CFreeHandDrawDlg::kPreviewId),
              pLayout->GetRectTag((u"IDR_IM_" + size + u"_PREVIEW_WND").c_str()));
    for (const auto& [nId, suffix] : {std::pair<UINT, std::u16string>{1070, u"COLOR1"},
                                      {1475, u"COLOR24"},
                                      {1127, u"PEN7"},
                                      {1498, u"STAMP32"},
                                      {1137, u"ERASER10"},
                                      {1053, u"CLOSE"},
                                      {1049, u"CLEAR_ALL"},
                                      {1055, u"STAMP"}})
      EXPECT_EQ(placeOf(nId), pLayout->GetRectTag((u"IDR_IM_" + size + u"_BUTTON_" + suffix).c_str()))
          << tx::ToUtf8(suffix) << " " << tx::ToUtf8(size);
    CRect rcWindow;
    dlg.GetWindowRect(&rcWindow);
    EXPECT_EQ(rcWindow.Size(), pLayout->GetRectTag((u"IDR_IM_" + size + u"_BACKGROUND").c_str()).Size());
    // The drag band at the top, strictly inside.
    EXPECT_EQ(dlg.SendMessage(WM_NCHITTEST, 0, MAKELONG(rcWindow.left + 100, rcWindow.top + l.nBand - 1)),
              HTCAPTION);
    EXPECT_EQ(dlg.SendMessage(WM_NCHITTEST, 0, MAKELONG(rcWindow.left + 100, rcWindow.top + l.nBand)),
              HTCLIENT);
    EXPECT_EQ(dlg.SendMessage(WM_NCHITTEST, 0, MAKELONG(rcWindow.left, rcWindow.top + 10)), HTCLIENT);
    EXPECT_TRUE(dlg.IsWindowVisible());
  }
  dlg.Show(SW_HIDE, dlg.GetLayout());
  EXPECT_FALSE(dlg.IsWindowVisible());
  dlg.DestroyWindow();
}

TEST_F(DrawDialogTest, AStrokeAndAStampOnThePreviewReachTheChatAndStayWhenTheDialogCloses) {
  ASSERT_NE(Open(1280, 1024), nullptr);
  ASSERT_TRUE(StartCall()) << "the window did not go to IM mode";
  ASSERT_LT(RedInCall(0.2, 0.22, 0.6, 0.28), 0.05) << "the camera's own picture is red there";

  Click(m_pFrame, IDC_BUTTON_FREE_HAND_DRAW);
  CFreeHandDrawDlg* pDlg = m_pFrame->GetFreeHandDrawDlg();
  ASSERT_TRUE(pDlg && pDlg->IsWindowVisible());
  EXPECT_EQ(pDlg->GetLayout(), m_pFrame->GetCurMode() == kModeIMTwoRows ? CFreeHandDrawDlg::kLayoutLarge
                                                                        : CFreeHandDrawDlg::kLayoutSmall)
      << "IM mode " << m_pFrame->GetCurMode();
  ASSERT_TRUE(WaitFor([&] { return FramesShown(pDlg); })) << "no frame reached the dialog";

  // The default pen, red and 14 wide; then the first stamp.
  Drag(pDlg, {{0.15, 0.25}, {0.4, 0.25}, {0.65, 0.25}});
  Click(pDlg, IDC_BUTTON_STAMP);
  Click(pDlg, IDC_BUTTON_STAMP_1);
  Drag(pDlg, {{0.75, 0.7}});
  EXPECT_TRUE(WaitFor([&] {
    return RedInCall(0.2, 0.23, 0.6, 0.27) > 0.8 && RedInCall(0.73, 0.68, 0.77, 0.72) > 0.6;
  })) << "the chat's picture does not show the stroke and the stamp";
  EXPECT_TRUE(WaitFor([&] { return RedInDialog(pDlg, 0.2, 0.23, 0.6, 0.27) > 0.8; }))
      << "the dialog does not show the picture it draws on, upright";

  // Thousands of moves as fast as they come: none waits in the queue, and the stroke gets there.
  Click(pDlg, IDC_BUTTON_PEN);
  auto at = [pDlg](double x, double y) {
    const CRect& rc = pDlg->GetPreviewRect();
    POINT pt = {rc.left + static_cast<LONG>(x * rc.Width()), rc.top + static_cast<LONG>(y * rc.Height())};
    ::ClientToScreen(pDlg->GetSafeHwnd(), &pt);
    return pt;
  };
  tx::InjectMouse(WM_LBUTTONDOWN, at(0.15, 0.5));
  Drain();
  CVideoEffectClient* pClient = m_pFrame->GetIMMode()->GetVideoEffect()->GetClient();
  bool bQueued = false;
  for (int i = 0; i <= 3000; ++i) {
    tx::InjectMouse(WM_MOUSEMOVE, at(0.15 + 0.45 * i / 3000.0, 0.5));
    tx::RunUntilIdle();
    bQueued = bQueued || pClient->HasPending();
  }
  tx::InjectMouse(WM_LBUTTONUP, at(0.6, 0.5));
  EXPECT_FALSE(bQueued) << "a move waited in the request queue";
  Drain();
  EXPECT_TRUE(WaitFor([&] { return RedInCall(0.2, 0.48, 0.55, 0.52) > 0.8; })) << "the fast stroke";

  // Closed: the drawing stays on the chat's picture, the preview goes black.
  Click(pDlg, CFreeHandDrawDlg::kCloseCommand);
  EXPECT_FALSE(pDlg->IsWindowVisible());
  EXPECT_GT(RedInCall(0.2, 0.23, 0.6, 0.27), 0.8);
  // Open again: the pen page, and the drawing is still there.
  Click(m_pFrame, IDC_BUTTON_FREE_HAND_DRAW);
  EXPECT_EQ(pDlg->GetTools().GetPage(), 0);
  EXPECT_TRUE(WaitFor([&] { return RedInDialog(pDlg, 0.2, 0.23, 0.6, 0.27) > 0.8; }));
  Drain();
  // Destroyed: the canvas leaves the chat's picture.
  pDlg->DestroyWindow();
  EXPECT_TRUE(WaitFor([&] { return RedInCall(0.2, 0.23, 0.6, 0.27) < 0.05; })) << "the canvas stayed";

  // Made again and shown, it closes when the chat lets the camera go and the window leaves IM mode.
  Click(m_pFrame, IDC_BUTTON_FREE_HAND_DRAW);
  ASSERT_TRUE(pDlg->IsWindowVisible());
  ASSERT_TRUE(pDlg->GetPreviewChild() && pDlg->GetPreviewChild()->IsWindowVisible())
      << "a preview of its own";
  EXPECT_TRUE(WaitFor([&] { return FramesShown(pDlg); })) << "the frames show again";
  txtest::WriteFile(m_call / "stop", "");
  EXPECT_TRUE(
      WaitFor([&] { return IsStandAloneMode(m_pFrame->GetCurMode()) && !m_pFrame->IsSwitching(); }, 90));
  EXPECT_FALSE(pDlg->IsWindowVisible());
}

// The drawing dialog goes with the desktop: a user switch and a sleep close it.
TEST_F(DrawDialogTest, AUserSwitchAndASleepCloseTheDialog) {
  ASSERT_NE(Open(1280, 1024), nullptr);
  ASSERT_TRUE(StartCall()) << "the window did not go to IM mode";
  const std::pair<const char*, std::pair<UINT, WPARAM>> events[] = {
      {"user switch", {WM_WTSSESSION_CHANGE, WTS_CONSOLE_DISCONNECT}},
      {"sleep", {WM_POWERBROADCAST, PBT_APMQUERYSUSPEND}},
  };
  for (const auto& [szEvent, message] : events) {
    Click(m_pFrame, IDC_BUTTON_FREE_HAND_DRAW);
    ASSERT_TRUE(m_pFrame->IsDrawDialogVisible()) << szEvent;
    m_pFrame->SendMessage(message.first, message.second, 0);
    EXPECT_FALSE(m_pFrame->IsDrawDialogVisible()) << szEvent;
  }
  m_pFrame->SendMessage(WM_POWERBROADCAST, PBT_APMRESUMESUSPEND, 0);
}

}  // namespace
