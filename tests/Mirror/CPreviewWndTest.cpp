// The mirror's preview window: its logo from the program folder, shown where the picture was, and
// a press on it that drags the main window instead of clicking.
#include "Mirror/CPreviewWnd.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "Program/Helper/ImageHelper.h"
#include "platform/user/testing.h"
#include "tests/support/sandbox.h"

namespace {

// A main window that notes the messages its preview sends or posts it.
class CHost : public CWnd {
 public:
  // Holds one recorded message with both parameters, so a test can check where a press was
  // reported as well as that it arrived.
  struct Note {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
  };
  std::vector<Note> notes;

 protected:
  // Notes the two messages of interest before anything handles them. WM_COMMAND is noted so that a
  // click notice from the preview would show up as an extra entry.
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_COMMAND || message == WM_NCLBUTTONDOWN) notes.push_back({message, wParam, lParam});
    // The drag itself belongs to the display; the test only sees that it was asked for.
    if (message == WM_NCLBUTTONDOWN) return 0;
    return CWnd::WindowProc(message, wParam, lParam);
  }
};

class PreviewWndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder is set before a test constructs its preview, because the logo can already be
    // asked for right after construction, before Create.
    setenv("TX_PROGRAM_DIR", txtest::ProgramBuildDir().c_str(), 1);
    CRect rect(0, 0, 680, 570);
    ASSERT_TRUE(m_host.CreateEx(0, AfxRegisterWndClass(0), u"host", WS_POPUP | WS_VISIBLE, rect, nullptr, 0));
  }
  void TearDown() override { m_host.DestroyWindow(); }

  CHost m_host;
};

TEST_F(PreviewWndTest, ShowsTheLogoOfTheProgramFolderWhereThePictureWas) {
  txmirror::CPreviewWnd preview;
  ASSERT_NE(preview.GetLogo(), nullptr) << "ZOReri.vur of " << txtest::ProgramBuildDir();
  int nWidth = 0, nHeight = 0;
  GetBitmapSize(preview.GetLogo(), &nWidth, &nHeight);
  // The control gets exactly the bitmap's size, so a drawn logo can fill it and the pixel
  // comparison below covers the whole control.
  ASSERT_TRUE(preview.Create(CRect(20, 46, 20 + nWidth, 46 + nHeight), &m_host));
  EXPECT_EQ(preview.GetDlgCtrlID(), 129);
  EXPECT_EQ(preview.GetStyle() & txmirror::CPreviewWnd::kStyle, txmirror::CPreviewWnd::kStyle);
  tx::RunUntilIdle();
  const tx::RenderedWindow before = tx::RenderWindow(preview.GetSafeHwnd());
  preview.ShowLogo();
  tx::RunUntilIdle();
  const tx::RenderedWindow after = tx::RenderWindow(preview.GetSafeHwnd());
  ASSERT_EQ(after.width, nWidth);
  int nChanged = 0;
  // Both renderings come from the same window without a resize between them, so one index means
  // the same pixel in each. A boolean adds 0 or 1, which makes this a count of differing pixels.
  for (size_t i = 0; i < after.pixels.size(); ++i) nChanged += after.pixels[i] != before.pixels[i];
  EXPECT_GT(nChanged, static_cast<int>(after.pixels.size()) / 4) << "the logo covers the preview";
}

TEST_F(PreviewWndTest, APressDragsTheMainWindowAndNeverClicks) {
  txmirror::CPreviewWnd preview;
  ASSERT_TRUE(preview.Create(CRect(20, 46, 660, 526), &m_host));
  tx::RunUntilIdle();
  CPoint at(140, 90);
  preview.ClientToScreen(&at);
  ASSERT_TRUE(tx::InjectMouse(WM_LBUTTONDOWN, at));
  ASSERT_TRUE(tx::InjectMouse(WM_MOUSEMOVE, CPoint(at.x + 5, at.y + 5)));
  ASSERT_TRUE(tx::InjectMouse(WM_LBUTTONUP, CPoint(at.x + 5, at.y + 5)));
  tx::RunUntilIdle();
  ASSERT_EQ(m_host.notes.size(), 1u) << "no STN_CLICKED after the release";
  EXPECT_EQ(m_host.notes[0].message, static_cast<UINT>(WM_NCLBUTTONDOWN));
  EXPECT_EQ(m_host.notes[0].wParam, static_cast<WPARAM>(HTCAPTION));
  // The position is in the preview's own client coordinates. The host starts at 0,0 and the
  // preview at 20,46, so the same press lies at 160,136 on the screen.
  EXPECT_EQ(LOWORD(m_host.notes[0].lParam), 140);
  EXPECT_EQ(HIWORD(m_host.notes[0].lParam), 90);
}

TEST_F(PreviewWndTest, WithoutALogoThePreviewStillWorks) {
  // This replaces the folder from SetUp before the preview exists. GetLogo then gives null, and
  // ShowLogo must cope with that on a live window.
  setenv("TX_PROGRAM_DIR", txtest::MakeDir("empty").c_str(), 1);
  txmirror::CPreviewWnd preview;
  EXPECT_EQ(preview.GetLogo(), nullptr);
  ASSERT_TRUE(preview.Create(CRect(0, 0, 64, 48), &m_host));
  preview.ShowLogo();
  tx::RunUntilIdle();
  EXPECT_EQ(tx::RenderWindow(preview.GetSafeHwnd()).width, 64);
}

}  // namespace
