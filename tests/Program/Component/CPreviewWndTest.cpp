// The preview window: the program's logo stretched over it or black without one, and the mouse
// handed to the owner's drawing panel only while that panel shows.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Program/Common/CRegValueDword.h"
#include "Program/Definition/Definition.h"
#include "platform/registry/registry.h"
#include "Program/Component/CPreviewWnd.h"
#include "Program/Helper/ImageHelper.h"
#include "tests/Program/Component/ControlHostFixture.h"
#include "tests/outside/UILayoutMgr/SkinFixture.h"
#include "tests/support/sandbox.h"

namespace {

// Checks what the preview window shows on screen and where its mouse input ends up. A fake owner
// hands the preview the host's window and whichever panel the test has set, and a fake panel logs
// the strokes it is given. The logo is looked up through TX_PROGRAM_DIR, so a test sets the folder
// and writes the file before MakePreview(). Mouse messages are posted and run until idle, after
// which the log, the capture and the foreground window can be read.
struct Stroke {
  char kind;
  POINT point;
};

// The drawing panel: a child window of the frame that records what it is handed.
class CFakePanel : public CWnd, public IPreviewDrawPanel {
 public:
  HWND GetPanelHwnd() const override { return m_hWnd; }
  HRESULT OnDrawMouseDown(POINT* p) override { return Record('d', p); }
  HRESULT OnDrawMouseMove(POINT* p) override { return Record('m', p); }
  HRESULT OnDrawMouseUp(POINT* p) override { return Record('u', p); }
  // Stores a copy of the point, so the log does not depend on the caller's variable after the call
  // returns.
  HRESULT Record(char kind, POINT* p) {
    strokes.push_back({kind, *p});
    return S_OK;
  }
  // Joins the strokes into one string, such as "dmmu" for down, two moves and up, so that a single
  // comparison checks both count and order.
  std::string Kinds() const {
    std::string s;
    for (const Stroke& k : strokes) s += k.kind;
    return s;
  }
  std::vector<Stroke> strokes;
};

class CFakeFrame : public IPreviewOwner {
 public:
  HWND GetOwnerHwnd() const override { return m_hWnd; }
  IPreviewDrawPanel* GetDrawPanel() const override { return m_pPanel; }
  HWND m_hWnd = nullptr;
  IPreviewDrawPanel* m_pPanel = nullptr;
};

class PreviewWndTest : public txtest::ControlHostTest {
 protected:
  void SetUp() override {
    m_program = txtest::MakeDir("bin");
    // Points the program folder at an empty one before the host is set up, so a test has no logo
    // unless it writes one.
    setenv("TX_PROGRAM_DIR", m_program.c_str(), 1);
    ControlHostTest::SetUp();
    m_frame.m_hWnd = m_host->GetSafeHwnd();
    // Another window in front, so that bringing the frame forward shows.
    ASSERT_TRUE(m_other.CreateEx(0, nullptr, u"other", WS_POPUP | WS_VISIBLE, 600, 500, 50, 50, nullptr,
                                 nullptr));
    m_other.SetForegroundWindow();
  }
  void TearDown() override {
    // The preview goes first, while the owner it points to and its parent window still exist.
    m_preview.reset();
    m_other.DestroyWindow();
    ControlHostTest::TearDown();
  }
  void MakePreview() {
    m_preview = std::make_unique<CPreviewWnd>(&m_frame);
    // The window covers 160 by 120 pixels of the host: (40, 20) is its first pixel and (199, 139)
    // its last, as the right and bottom edges are exclusive.
    ASSERT_TRUE(m_preview->Create(u"", WS_CHILD | WS_VISIBLE, CRect(40, 20, 200, 140), m_host.get(), 1430));
    m_preview->DrawLogo();
  }
  void WriteLogo(COLORREF colour) {
    // At 64 by 48 the logo is smaller than the window, so it reaches the far corner only if it is
    // stretched.
    HBITMAP logo = CreateSolidBitmap(colour, 64, 48);
    ASSERT_EQ(SaveBitmapAsJpeg(logo, skintest::W(m_program / "Logo.jpg").c_str()), S_OK);
    DeleteObject(logo);
  }
  std::filesystem::path m_program;
  CFakeFrame m_frame;
  txtest::CColourHost m_other{RGB(0, 0, 0)};
  std::unique_ptr<CPreviewWnd> m_preview;
};

// Compares the three colour bytes one at a time and allows each to differ by 4, because JPEG does
// not keep colours exactly. 0xD4 passes for 0xD0, and 0xD5 does not.
bool Near(uint32_t a, uint32_t b) {
  for (int shift = 0; shift < 24; shift += 8) {
    int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
    if (d < -4 || d > 4) return false;
  }
  return true;
}

TEST_F(PreviewWndTest, PaintsTheLogoOverTheWholeWindow) {
  WriteLogo(RGB(0xD0, 0x60, 0x20));
  MakePreview();
  EXPECT_TRUE(Near(Shown(40, 20), 0xD06020)) << std::hex << Shown(40, 20);
  EXPECT_TRUE(Near(Shown(199, 139), 0xD06020)) << std::hex << Shown(199, 139);
  // One pixel past the right edge the host's own colour must show, so the logo does not spill
  // over.
  EXPECT_EQ(Shown(200, 139), 0x2080C0u);
  m_preview->Invalidate();
  EXPECT_TRUE(Near(Shown(120, 80), 0xD06020)) << "every paint shows it";
}

TEST_F(PreviewWndTest, TheShippedLogoFillsThePreview) {
  // Replaces the folder set by the fixture, and must come before MakePreview() draws the logo.
  setenv("TX_PROGRAM_DIR", txtest::ProgramBuildDir().c_str(), 1);
  ASSERT_TRUE(std::filesystem::exists(txtest::ProgramBuildDir() / "Logo.jpg"));
  MakePreview();
  // The first point is one pixel in from the corner. The second is 80 across and 42 down in the
  // window, halfway in width and a little above the middle.
  uint32_t corner = Shown(41, 21), middle = Shown(120, 62);
  EXPECT_TRUE(Near(corner, 0x1E222A) || Near(corner, 0x22262E)) << std::hex << corner << " the dark base";
  EXPECT_NE(middle, 0x000000u);
  EXPECT_NE(middle, corner) << "the camera in the middle";
}

TEST_F(PreviewWndTest, WithoutALogoFileTheWindowIsBlackOnEveryPaint) {
  CRegValueDword dump(HKEY_CURRENT_USER, GetWebcamRegKey(), u"DumpMsg", 0);
  // The message is traced only with this value written, so it and the capture below are in place
  // before the preview is made.
  dump.SetValue(1);
  ASSERT_TRUE(dump.Write());
  skintest::TraceCapture trace;
  MakePreview();
  EXPECT_EQ(Shown(40, 20), 0x000000u);
  EXPECT_NE(trace.Text().find("[./Component/PreviewWnd: "), std::string::npos) << trace.Text();
  EXPECT_NE(trace.Text().find("logo.jpg not found\n"), std::string::npos) << trace.Text();
  for (int i = 0; i < 3; ++i) {
    m_preview->Invalidate();
    // Each round repaints and reads another pixel, so black must come from every paint and not
    // just from the first.
    EXPECT_EQ(Shown(120 + i, 80), 0x000000u) << "paint " << i;
  }
}

TEST_F(PreviewWndTest, ABrokenLogoFileIsBlackToo) {
  // The file exists, so this takes the path where reading the picture fails, not the one where it
  // is missing. The length counts 4 bytes and 14 characters of text.
  txtest::WriteFile(m_program / "Logo.jpg", std::string("\xFF\xD8\xFF\xE0 not a picture", 18));
  MakePreview();
  EXPECT_EQ(Shown(40, 20), 0x000000u);
  m_preview->Invalidate();
  EXPECT_EQ(Shown(199, 139), 0x000000u);
}

// The mouse reaches the preview window as the video window over it drains its input there, in the
// preview's client coordinates.
void Drain(CWnd* pPreview, UINT message, int x, int y, WPARAM keys = 0) {
  // Each coordinate is cut to a signed 16-bit half of the parameter, so -10 travels as 0xFFF6 and
  // must be widened with its sign on arrival.
  tx::PostInputMessage(pPreview->GetSafeHwnd(), message, keys,
                       static_cast<LPARAM>(MAKELONG(static_cast<WORD>(static_cast<SHORT>(x)), static_cast<WORD>(static_cast<SHORT>(y)))));
  tx::RunUntilIdle();
}

TEST_F(PreviewWndTest, ClicksWithTheDrawingPanelClosedOnlyBringTheFrameForward) {
  MakePreview();
  CFakePanel hidden;
  // Created without WS_VISIBLE: the panel exists and the owner returns it, but it does not show.
  ASSERT_TRUE(hidden.Create(nullptr, u"", WS_CHILD, CRect(0, 0, 10, 10), m_host.get(), 51));
  m_frame.m_pPanel = &hidden;
  for (UINT message : {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_RBUTTONDOWN, WM_MBUTTONUP, WM_LBUTTONDBLCLK}) {
    // Put back in front each round; otherwise the frame brought forward by the last message would
    // make the next check pass by itself.
    m_other.SetForegroundWindow();
    ASSERT_EQ(::GetForegroundWindow(), m_other.GetSafeHwnd());
    Drain(m_preview.get(), message, 20, 20);
    EXPECT_EQ(::GetForegroundWindow(), m_host->GetSafeHwnd()) << std::hex << message;
    EXPECT_EQ(::GetCapture(), nullptr);
  }
  // The button flag is set as in a drag, yet with no capture and a hidden panel nothing may be
  // recorded.
  Drain(m_preview.get(), WM_MOUSEMOVE, 30, 30, MK_LBUTTON);
  EXPECT_TRUE(hidden.strokes.empty()) << "a panel that does not show gets nothing";
  m_frame.m_pPanel = nullptr;
  m_other.SetForegroundWindow();
  Drain(m_preview.get(), WM_LBUTTONDOWN, 20, 20);
  EXPECT_EQ(::GetForegroundWindow(), m_host->GetSafeHwnd()) << "without a panel at all";
  // The value 1 is MA_ACTIVATE, which lets the click both activate the window and arrive as a
  // mouse message.
  EXPECT_EQ(m_preview->SendMessage(WM_MOUSEACTIVATE), 1);
}

TEST_F(PreviewWndTest, ADragWithThePanelOpenReachesItInOrderUntilTheCaptureIsLost) {
  MakePreview();
  CFakePanel panel;
  ASSERT_TRUE(panel.Create(nullptr, u"", WS_CHILD | WS_VISIBLE, CRect(220, 0, 300, 40), m_host.get(), 51));
  m_frame.m_pPanel = &panel;
  Drain(m_preview.get(), WM_LBUTTONDOWN, 10, 10);
  // The press takes the capture, which is what keeps the drag coming once the pointer leaves the
  // window.
  EXPECT_EQ(::GetCapture(), m_preview->GetSafeHwnd());
  Drain(m_preview.get(), WM_MOUSEMOVE, 20, 15, MK_LBUTTON);
  // Lies outside the client area, up and to the left, and still has to reach the panel with its
  // negative values.
  Drain(m_preview.get(), WM_MOUSEMOVE, -10, -12, MK_LBUTTON);
  Drain(m_preview.get(), WM_LBUTTONUP, 25, 40);
  EXPECT_EQ(::GetCapture(), nullptr);
  // An assertion, since the checks below index four strokes.
  ASSERT_EQ(panel.Kinds(), "dmmu");
  EXPECT_EQ(panel.strokes[0].point.x, 10);
  EXPECT_EQ(panel.strokes[1].point.y, 15);
  EXPECT_EQ(panel.strokes[2].point.x, -10) << "signed 16-bit client coordinates";
  EXPECT_EQ(panel.strokes[2].point.y, -12);
  EXPECT_EQ(panel.strokes[3].point.x, 25);

  panel.strokes.clear();
  Drain(m_preview.get(), WM_LBUTTONDOWN, 10, 10);
  ::ReleaseCapture();
  // The button flag still says the button is down, so it is the lost capture that ends the drag
  // and not the state of the button.
  Drain(m_preview.get(), WM_MOUSEMOVE, 20, 15, MK_LBUTTON);
  Drain(m_preview.get(), WM_LBUTTONUP, 20, 15);
  EXPECT_EQ(panel.Kinds(), "d") << "moves and the release after the capture was lost are not sent";
}

}  // namespace
