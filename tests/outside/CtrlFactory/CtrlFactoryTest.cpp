// The control library over a small skin of the test: controls made by the names of a resource
// header, placed per state, and the skinned button and selection slider at work.
#include "outside/CtrlFactory/CtrlFactory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/user/testing.h"
#include "tests/outside/UILayoutMgr/SkinFixture.h"

namespace fs = std::filesystem;
using skintest::W;

namespace {

// Face cells of distinct colours: normal, hover, pressed, disabled, then the same when checked.
const uint32_t kCells[8] = {0x101010, 0x202020, 0x303030, 0x404040, 0x0000F0, 0x0000E0, 0x0000D0, 0x0000C0};

// A top-level window that notes the commands and scroll messages its children send.
class CHost : public CWnd {
 public:
  // The message parameters are kept as sent, so tests can unpack the identifier, the notification
  // or scroll code, and the position.
  struct Note {
    UINT message;
    WPARAM wParam;
  };
  // Grows through the whole test and is never cleared, so click counts are running totals.
  std::vector<Note> notes;

 protected:
  // Notes the message first and then passes it on, so the window's normal handling still takes
  // place.
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_COMMAND || message == WM_HSCROLL) notes.push_back({message, wParam});
    return CWnd::WindowProc(message, wParam, lParam);
  }
};

// Writes a small skin to disk and builds layout, host window and factory over it in SetUp. No
// controls exist until a test calls CreateCtrl, which lets each test choose the font and
// background. Places, pixels and mouse points are in host client coordinates, the same as the
// rectangles in the skin, unless a window handle is given to Shown.
class FactoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::path skin = txtest::MakeDir("Skin");
    fs::path folder = skin / "1024x768";
    // The backgrounds are as large as the view, 200x100, and differ in colour, so one pixel tells
    // which state was painted.
    skintest::WriteSolidBmp(folder / "bg0.bmp", 200, 100, 0x335577);
    skintest::WriteSolidBmp(folder / "bg1.bmp", 200, 100, 0x775533);
    // Eight cells of 10 pixels side by side: x / 10 picks the colour, so x 57 falls in cell 5. The
    // cells are as large as the small buttons, which show them unscaled.
    skintest::WriteBmp(folder / "face.bmp", 80, 10, [](int x, int) { return kCells[x / 10]; });
    // 0x2BC is 700, the number the tests use for the check button. IDC_UNNAMED is left out on
    // purpose, and BROKEN has no number.
    txtest::WriteFile(skin / "Resource.h",
                      "// ids\n#define IDC_OK 172\n#define IDC_CHECK 0x2BC\n#define IDS_LABEL 1523\n"
                      "#define IDC_COMBO 719\n#define IDC_EDIT 1517\n#define IDC_SLIDER 731\n"
                      "#define IDC_TRACK 733\n#define IDC_BAR 740\n#define IDC_ODD 741\n#define BROKEN\n");
    // Ten controls are described but eight can be made: IDC_ODD has a type the factory does not
    // know and IDC_UNNAMED has no identifier. IDC_OK alone has a place per state; the others give
    // one rectangle.
    txtest::WriteFile(
        skin / "skin_Win.xml",
        "<Layout view=\"Win\"><View state=\"0\" rect=\"0,0,200,100\" background=\"IDP_BG0\"/>"
        "<View state=\"1\" rect=\"0,0,200,100\" background=\"IDP_BG1\"/>"
        "<Image tag=\"IDP_BG0\" file=\"bg0.bmp\"/><Image tag=\"IDP_BG1\" file=\"bg1.bmp\"/>"
        "<Image tag=\"IDP_FACE\" file=\"face.bmp\"/>"
        "<Rect tag=\"IDR_OK_SMALL\" rect=\"10,10,10,10\"/><Rect tag=\"IDR_OK_LARGE\" rect=\"100,50,20,10\"/>"
        "<Control name=\"IDC_OK\" type=\"GButton\" face=\"IDP_FACE\" cells=\"8\">"
        "<At state=\"0\" rect=\"IDR_OK_SMALL\"/><At state=\"1\" rect=\"IDR_OK_LARGE\"/></Control>"
        "<Control name=\"IDC_CHECK\" type=\"GButton\" kind=\"check\" face=\"IDP_FACE\" cells=\"8\" "
        "rect=\"30,10,10,10\"/>"
        "<Control name=\"IDS_LABEL\" type=\"GStatic\" text=\"Caption\" rect=\"50,10,60,20\"/>"
        "<Control name=\"IDC_COMBO\" type=\"GComboBox\" rect=\"10,40,80,20\" visible=\"0\"/>"
        "<Control name=\"IDC_EDIT\" type=\"GEdit\" text=\"00:00\" rect=\"100,40,60,20\"/>"
        "<Control name=\"IDC_SLIDER\" type=\"GSelectSlider\" rect=\"10,70,114,20\"/>"
        "<Control name=\"IDC_TRACK\" type=\"GSlider\" rect=\"130,70,60,20\"/>"
        "<Control name=\"IDC_BAR\" type=\"GScrollBar\" rect=\"190,0,10,100\" vertical=\"1\"/>"
        "<Control name=\"IDC_ODD\" type=\"GDial\" rect=\"0,0,5,5\"/>"
        "<Control name=\"IDC_UNNAMED\" type=\"GButton\" rect=\"0,0,5,5\"/>"
        "</Layout>");
    m_header = W(skin / "Resource.h");
    CRect rect(0, 0, 200, 100);
    m_layout = std::make_unique<CUILayoutMgr>(W(folder.string() + "/").c_str(),
                                              W(skin / "skin_Win.xml").c_str(), nullptr, &rect);
    ASSERT_TRUE(m_host.CreateEx(0, AfxRegisterWndClass(0), u"host", WS_POPUP | WS_VISIBLE, rect, nullptr, 0));
    // The factory works on the host and the layout it is given here, so both have to exist before
    // it and stay until it is gone.
    m_factory = std::make_unique<CCtrlFactory>(&m_host, W(folder).c_str(), m_layout.get(), nullptr);
    m_layout->RefreshLayout(&rect, nullptr, nullptr, nullptr, nullptr, 1);
    // Paints state 0 and receives that state's background, which the tests hand to CreateCtrl so
    // that controls can show what lies behind them.
    m_layout->SDPaintView(nullptr, &rect, 0, &m_background, nullptr, 0);
  }
  // The factory goes while the host window still exists, because its controls are children of that
  // window.
  void TearDown() override {
    m_factory.reset();
    m_host.DestroyWindow();
  }
  // The control must exist, as the result of GetDlgItem is used unchecked. Going through screen
  // coordinates makes the result comparable with the skin's rectangles.
  CRect PlaceOf(UINT id) {
    CRect r;
    m_host.GetDlgItem(static_cast<int>(id))->GetWindowRect(&r);
    m_host.ScreenToClient(&r);
    return r;
  }
  uint32_t Shown(int x, int y) { return Shown(m_host.GetSafeHwnd(), x, y); }
  // Waiting messages are handled first so that a pending repaint is in the picture; the mask drops
  // the top byte and leaves the colour.
  static uint32_t Shown(HWND hwnd, int x, int y) {
    tx::RunUntilIdle();
    return tx::RenderWindow(hwnd).At(x, y) & 0xFFFFFF;
  }
  // Mouse input at a point of the host, as the display delivers it.
  void Mouse(UINT message, int x, int y) {
    // Injected input is placed on the screen, so the host's point is converted first.
    POINT p = {x, y};
    m_host.ClientToScreen(&p);
    tx::InjectMouse(message, p);
    tx::RunUntilIdle();
  }
  // Moves before pressing, so the button is entered as with a real pointer. Afterwards the pointer
  // rests there, and the button is expected to show its hover face.
  void Click(int x, int y) {
    Mouse(WM_MOUSEMOVE, x, y);
    Mouse(WM_LBUTTONDOWN, x, y);
    Mouse(WM_LBUTTONUP, x, y);
  }
  // WM_COMMAND carries the identifier in the low word and the notification in the high word.
  // Comparing the whole value leaves out other notifications of the same control.
  size_t Clicks(UINT id) const {
    size_t n = 0;
    for (const CHost::Note& note : m_host.notes)
      n += note.message == WM_COMMAND && note.wParam == MAKELONG(id, BN_CLICKED);
    return n;
  }

  std::u16string m_header;
  // Declared before the factory, so it is destroyed after it even if TearDown did not run.
  std::unique_ptr<CUILayoutMgr> m_layout;
  CHost m_host;
  std::unique_ptr<CCtrlFactory> m_factory;
  HBITMAP m_background = nullptr;
};

// Three of the six names count: the indented define, the hex number and the one with a trailing
// comment are fine, while 12abc, a define without a number and a commented-out line are left out.
// An empty path or a missing file gives an empty map, not an error.
TEST(ResourceHeaderTest, ReadsDefinesInDecimalAndHex) {
  fs::path file = txtest::SandboxDir() / "Resource.h";
  txtest::WriteFile(file,
                    "#pragma once\n#define IDC_A 135\n  #define IDC_B 0x10\n#define IDC_C 12abc\n"
                    "#define IDC_D\n// #define IDC_E 5\n#define IDC_F 7 // note\n");
  auto ids = ReadResourceHeader(W(file).c_str());
  EXPECT_EQ(ids.size(), 3u);
  EXPECT_EQ(ids[u"IDC_A"], 135u);
  EXPECT_EQ(ids[u"IDC_B"], 16u);
  EXPECT_EQ(ids[u"IDC_F"], 7u) << "a comment after the number";
  EXPECT_TRUE(ReadResourceHeader(u"").empty());
  EXPECT_TRUE(ReadResourceHeader(W(txtest::SandboxDir() / "none.h").c_str()).empty());
}

TEST_F(FactoryTest, MakesTheNamedControlsWithTheHeadersIdentifiers) {
  // Capturing starts before CreateCtrl, since the messages about the two controls that cannot be
  // made are written during that call.
  skintest::TraceCapture trace;
  LOGFONTW font = {};
  // A negative height asks for a character height of 12 rather than a cell height.
  font.lfHeight = -12;
  ASSERT_TRUE(m_factory->CreateCtrl(&font, m_background, nullptr, m_header.c_str()));
  EXPECT_EQ(m_factory->CtrlCount(), 8u);
  EXPECT_NE(dynamic_cast<CGButton*>(m_host.GetDlgItem(172)), nullptr);
  // 700 is the header's 0x2BC, so this also shows that hex identifiers reach the windows.
  EXPECT_NE(dynamic_cast<CGButton*>(m_host.GetDlgItem(700)), nullptr);
  EXPECT_NE(dynamic_cast<CGStatic*>(m_host.GetDlgItem(1523)), nullptr);
  EXPECT_NE(dynamic_cast<CGComboBox*>(m_host.GetDlgItem(719)), nullptr);
  EXPECT_NE(dynamic_cast<CGEdit*>(m_host.GetDlgItem(1517)), nullptr);
  EXPECT_NE(dynamic_cast<CGSelectSlider*>(m_host.GetDlgItem(731)), nullptr);
  EXPECT_NE(dynamic_cast<CGSlider*>(m_host.GetDlgItem(733)), nullptr);
  EXPECT_NE(dynamic_cast<CGScrollBar*>(m_host.GetDlgItem(740)), nullptr);
  EXPECT_EQ(m_factory->GetCtrl(u"IDC_OK"), m_host.GetDlgItem(172));
  EXPECT_FALSE(m_host.GetDlgItem(719)->IsWindowVisible()) << "hidden as the skin says";
  CString text;
  m_host.GetDlgItem(1517)->GetWindowText(text);
  EXPECT_EQ(std::u16string(text), u"00:00");
  EXPECT_EQ(PlaceOf(172), CRect(10, 10, 20, 20));
  std::string traced = trace.Text();
  EXPECT_NE(traced.find("control IDC_UNNAMED is not in the resource header"), std::string::npos) << traced;
  EXPECT_NE(traced.find("control IDC_ODD has the unknown type GDial"), std::string::npos) << traced;

  // Destroying must remove the windows from the host as well as empty the factory's own count.
  m_factory->DestroyCtrl();
  EXPECT_EQ(m_host.GetDlgItem(172), nullptr);
  EXPECT_EQ(m_factory->CtrlCount(), 0u);
}

// "#<number>" names a string of the resource module; a number that names none, however large,
// gives the empty text.
TEST_F(FactoryTest, StringNumbersBeyondAnyIdentifierGiveTheEmptyText) {
  // "#" and "#12a" are not numbers and stay as they are. 4294967295 is the largest 32-bit value,
  // and 4294967296 would wrap to 0 if cut to 32 bits. The twenty nines do not fit in 64 bits
  // either, and the last case is a plain 1 behind many zeros.
  struct Case {
    const char* text;
    const char16_t* shown;
  } cases[] = {
      {"Caption", u"Caption"},
      {"#", u"#"},
      {"#12a", u"#12a"},
      {"#7", u""},
      {"#4294967295", u""},
      {"#4294967296", u""},
      {"#99999999999999999999", u""},
      {"#000000000000000000000000000000000001", u""},
  };
  CRect rect(0, 0, 200, 100);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    fs::path file = txtest::SandboxDir() / "Skin/skin_Text.xml";
    txtest::WriteFile(file, std::string("<Layout view=\"Text\"><View state=\"0\" rect=\"0,0,200,100\"/>"
                                        "<Control name=\"IDS_LABEL\" type=\"GStatic\" text=\"") +
                                c.text + "\" rect=\"50,10,60,20\"/></Layout>");
    // Each round builds its own layout and factory over the rewritten skin. The fixture's factory
    // makes no controls here, so identifier 1523 is free for the label, and being declared last,
    // this factory is destroyed before its layout.
    CUILayoutMgr layout(W(txtest::SandboxDir() / "Skin/1024x768/").c_str(), W(file).c_str(), nullptr, &rect);
    CCtrlFactory factory(&m_host, W(txtest::SandboxDir() / "Skin/1024x768").c_str(), &layout, nullptr);
    ASSERT_TRUE(factory.CreateCtrl(nullptr, nullptr, nullptr, m_header.c_str()));
    CString text;
    m_host.GetDlgItem(1523)->GetWindowText(text);
    EXPECT_EQ(std::u16string(text), c.shown);
  }
}

TEST_F(FactoryTest, MovesControlsPerStateAndKeepsPlacesGivenByName) {
  ASSERT_TRUE(m_factory->CreateCtrl(nullptr, m_background, nullptr, m_header.c_str()));
  EXPECT_EQ(Shown(60, 15), 0x335577u) << "state 0's background under a static";
  // The second argument is the state: IDC_OK goes to its state 1 rectangle, 20 wide, while the
  // check button has one rectangle and stays.
  m_factory->MoveCtrl(CRect(0, 0, 200, 100), 1, 0);
  EXPECT_EQ(PlaceOf(172), CRect(100, 50, 120, 60));
  EXPECT_EQ(PlaceOf(700), CRect(30, 10, 40, 20)) << "a place for all states";

  CRect rect(0, 0, 200, 100);
  HBITMAP background = nullptr;
  // Paints state 1 before the place is changed by name, so the change is kept for that state; the
  // moves below show that state 0 is untouched.
  m_layout->SDPaintView(nullptr, &rect, 1, &background, nullptr, 0);
  ASSERT_TRUE(m_layout->UpdateCtrlPos(u"IDC_OK", CRect(150, 20, 170, 30)));
  EXPECT_EQ(PlaceOf(172), CRect(150, 20, 170, 30)) << "moved at once";
  m_factory->MoveCtrl(CRect(0, 0, 200, 100), 1, 0);
  EXPECT_EQ(PlaceOf(172), CRect(150, 20, 170, 30)) << "a later move of the same state keeps it";
  m_factory->MoveCtrl(CRect(0, 0, 200, 100), 0, 0);
  EXPECT_EQ(PlaceOf(172), CRect(10, 10, 20, 20)) << "other states keep their own";
  // The rectangle tag exists, so it is the unknown control name that makes this fail.
  EXPECT_FALSE(m_layout->UpdateCtrlPos(u"IDC_NONE", u"IDR_OK_SMALL"));
}

TEST_F(FactoryTest, ButtonsShowTheirStateCellAndReportClicks) {
  ASSERT_TRUE(m_factory->CreateCtrl(nullptr, m_background, nullptr, m_header.c_str()));
  auto* ok = dynamic_cast<CGButton*>(m_host.GetDlgItem(172));
  auto* check = dynamic_cast<CGButton*>(m_host.GetDlgItem(700));
  ASSERT_TRUE(ok && check);
  // The point (15, 15) is the middle of the button at 10 to 20, away from its edges.
  EXPECT_EQ(Shown(15, 15), kCells[0]);
  Mouse(WM_MOUSEMOVE, 15, 15);
  EXPECT_EQ(Shown(15, 15), kCells[1]) << "hover";
  Mouse(WM_LBUTTONDOWN, 15, 15);
  EXPECT_EQ(Shown(15, 15), kCells[2]) << "pressed";
  Mouse(WM_LBUTTONUP, 15, 15);
  EXPECT_EQ(Clicks(172), 1u);
  EXPECT_EQ(ok->GetCheck(), 0) << "a push button stays unchecked";

  Mouse(WM_LBUTTONDOWN, 15, 15);
  // (60, 60) lies outside the visible controls, so the release lands on the host.
  Mouse(WM_MOUSEMOVE, 60, 60);
  Mouse(WM_LBUTTONUP, 60, 60);
  EXPECT_EQ(Clicks(172), 1u) << "a release outside the button is no click";
  EXPECT_EQ(Shown(15, 15), kCells[0]) << "the pointer left";

  Click(35, 15);
  EXPECT_EQ(check->GetCheck(), 1);
  EXPECT_EQ(Clicks(700), 1u);
  // The checked faces begin at cell 4 and hover adds 1, which gives cell 5. Unchecked, the same
  // pointer position would show cell 1.
  EXPECT_EQ(Shown(35, 15), kCells[5]) << "checked, under the pointer";
  EXPECT_EQ(check->SendMessage(BM_GETCHECK), 1);
  Mouse(WM_MOUSEMOVE, 60, 60);
  EXPECT_EQ(Shown(35, 15), kCells[4]) << "checked";
  Click(35, 15);
  EXPECT_EQ(check->GetCheck(), 0);

  ok->EnableWindow(FALSE);
  EXPECT_EQ(Shown(15, 15), kCells[3]) << "disabled";
  Click(15, 15);
  EXPECT_EQ(Clicks(172), 1u) << "a disabled button takes no click";
  // BM_CLICK does not pass through mouse input, so the disabled state has to be respected there as
  // well.
  ok->SendMessage(BM_CLICK);
  EXPECT_EQ(Clicks(172), 1u);
  ok->EnableWindow(TRUE);
  ok->SendMessage(BM_CLICK);
  EXPECT_EQ(Clicks(172), 2u);
  // The release of the key alone makes the click; no key-down comes before it.
  ok->SendMessage(WM_KEYUP, VK_SPACE);
  EXPECT_EQ(Clicks(172), 3u) << "the space bar";

  // Disabled under the pointer (a command running) and left while disabled: enabled again, it
  // does not stay lit; enabled with the pointer still on it, it shows the hover face.
  for (bool bClicked : {false, true}) {
    // Both rounds begin with the pointer on the button; the second reaches that state through a
    // press and release, as when a click's command disables the button.
    if (bClicked) {
      Click(15, 15);
    } else {
      Mouse(WM_MOUSEMOVE, 15, 15);
    }
    ok->EnableWindow(FALSE);
    Mouse(WM_MOUSEMOVE, 60, 60);
    ok->EnableWindow(TRUE);
    EXPECT_EQ(Shown(15, 15), kCells[0]) << "left while disabled" << (bClicked ? ", after a click" : "");
  }
  // Without a new mouse move after enabling, the button has to find out for itself that the
  // pointer is still there.
  Mouse(WM_MOUSEMOVE, 15, 15);
  ok->EnableWindow(FALSE);
  ok->EnableWindow(TRUE);
  EXPECT_EQ(Shown(15, 15), kCells[1]) << "still under the pointer";
}

TEST_F(FactoryTest, ADisabledButtonsIconIsFaded) {
  ASSERT_TRUE(m_factory->CreateCtrl(nullptr, m_background, nullptr, m_header.c_str()));
  auto* ok = dynamic_cast<CGButton*>(m_host.GetDlgItem(172));
  ASSERT_TRUE(ok);
  BITMAPINFO info = {};
  // The negative height makes the rows run from the top. The icon is 4x4 at 32 bits, so the fill
  // below writes 16 opaque white pixels.
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), 4, -4, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* pBits = nullptr;
  HBITMAP icon = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &pBits, nullptr, 0);
  ASSERT_TRUE(icon && pBits);
  std::fill_n(static_cast<uint32_t*>(pBits), 16, 0xFFFFFFFFu);
  // At offset (3, 3) in a button that starts at 10, the icon covers host pixels 13 to 16 each way,
  // so (14, 14) lies inside it.
  ok->SetButtonIcon(icon, 3, 3);
  ok->Invalidate();
  EXPECT_EQ(Shown(14, 14), 0xFFFFFFu) << "enabled: the icon as it is";
  ok->EnableWindow(FALSE);
  // The disabled cell is 0x40, or 64: 191 * 96 / 255 gives 71, so 135 is expected. The tolerance
  // of 2 allows for rounding in the blend.
  const int nWant = 0x40 + (0xFF - 0x40) * 96 / 255;  // white at 96/255 over the disabled cell
  EXPECT_NEAR(static_cast<int>(Shown(14, 14) & 0xFF), nWant, 2);
  ok->EnableWindow(TRUE);
  EXPECT_EQ(Shown(14, 14), 0xFFFFFFu);
  // The button lets go of the icon before the bitmap is deleted, so it cannot paint with a dead
  // handle.
  ok->SetButtonIcon(nullptr, 0, 0);
  DeleteObject(icon);
}

TEST_F(FactoryTest, ComboFindsByPrefixAndEditTakesTheSkinsColours) {
  ASSERT_TRUE(m_factory->CreateCtrl(nullptr, m_background, nullptr, m_header.c_str()));
  auto* combo = dynamic_cast<CGComboBox*>(m_host.GetDlgItem(719));
  ASSERT_NE(combo, nullptr);
  for (LPCWSTR size : {u"640 x 480", u"320 x 240", u"1280 x 720", u"Still 1600"})
    combo->InsertString(-1, size);
  // The search starts after the given item and wraps round: after item 1, "6" is found at 0, and
  // after item 0, "640" comes back to item 0 itself. Case does not matter, as "still" shows. A
  // prefix longer than the item, such as "640 x 4800", finds nothing.
  struct Case {
    int after;
    LPCWSTR prefix;
    int want;
  } cases[] = {
      {-1, u"320", 1},      {-1, u"640 x 480", 0},      {0, u"640", 0}, {1, u"6", 0}, {-1, u"still", 3},
      {-1, u"800", CB_ERR}, {-1, u"640 x 4800", CB_ERR}};
  for (const Case& c : cases) {
    EXPECT_EQ(combo->FindString(c.after, c.prefix), c.want) << tx::ToUtf8(c.prefix) << " after " << c.after;
  }
  EXPECT_EQ(Shown(103, 43), 0x1E222Au) << "the edit's dark field";
  // The skin creates the combo box hidden, so it has to be shown before its field can be looked
  // at.
  combo->ShowWindow(SW_SHOW);
  EXPECT_EQ(Shown(15, 50), 0x343A48u) << "the combo box's field";
  combo->EnableWindow(FALSE);
  EXPECT_EQ(Shown(15, 50), 0x262A32u) << "disabled";
}

TEST_F(FactoryTest, StaticOnTheDesktopIsATopLevelBackdrop) {
  HBITMAP black = nullptr;
  ASSERT_TRUE(m_layout->LoadImageTag(u"IDP_BG0", black));
  CGStatic backdrop;
  ASSERT_TRUE(backdrop.MyCreate(u"Lumisk Webcam", WS_DISABLED | WS_VISIBLE, CRect(0, 0, 120, 80),
                                CWnd::GetDesktopWindow(), 1541, black));
  // A window whose parent is the desktop is its own root; a child of the host would give the
  // host's handle here.
  EXPECT_EQ(::GetAncestor(backdrop.GetSafeHwnd(), GA_ROOT), backdrop.GetSafeHwnd()) << "a window of its own";
  EXPECT_EQ(Shown(backdrop.GetSafeHwnd(), 2, 2), 0x335577u) << "its picture";
  EXPECT_EQ(backdrop.GetImage(), black);
  backdrop.DestroyWindow();
}

TEST_F(FactoryTest, ButtonTipsKeepTheirText) {
  ASSERT_TRUE(m_factory->CreateCtrl(nullptr, m_background, nullptr, m_header.c_str()));
  auto* ok = dynamic_cast<CGButton*>(m_host.GetDlgItem(172));
  ASSERT_NE(ok, nullptr);
  EXPECT_EQ(ok->GetToolTipCtrl(), nullptr) << "no tip until one is asked for";
  ok->SetWindowTextW(u"Burst");
  // The empty text still creates the tip control, which then follows the caption.
  ok->SetTooltip(u"");
  ASSERT_NE(ok->GetToolTipCtrl(), nullptr);
  CString text;
  ok->GetToolTipCtrl()->GetText(text, ok);
  EXPECT_EQ(std::u16string(text), u"Burst") << "a tip without text of its own tells the caption";
  ok->SetWindowTextW(u"Snapshot");
  ok->GetToolTipCtrl()->GetText(text, ok);
  EXPECT_EQ(std::u16string(text), u"Snapshot") << "in step with the caption";
  // The caption may break over two lines, but the tip replaces the line break with a space.
  ok->SetWindowTextW(u"Clear\nDrawing");
  ok->GetToolTipCtrl()->GetText(text, ok);
  EXPECT_EQ(std::u16string(text), u"Clear Drawing") << "on one line";
  // From here the tip has text of its own, so the caption change that follows must not reach it.
  ok->SetTooltip(u"Take a snapshot");
  ok->SetWindowTextW(u"Burst");
  ok->GetToolTipCtrl()->GetText(text, ok);
  EXPECT_EQ(std::u16string(text), u"Take a snapshot");
  m_factory->DestroyCtrl();
}

TEST_F(FactoryTest, ChangeResolutionFitsEachCellToTheRectangle) {
  ASSERT_TRUE(m_factory->CreateCtrl(nullptr, m_background, nullptr, m_header.c_str()));
  auto* ok = dynamic_cast<CGButton*>(m_host.GetDlgItem(172));
  HBITMAP face = nullptr;
  ASSERT_TRUE(m_layout->LoadImageTag(u"IDP_FACE", face));
  // The rectangle is the size of one cell, not of the whole face: eight cells of 25 give a bitmap
  // 200 wide and 6 high.
  ASSERT_TRUE(ok->ChangeResolution(face, CRect(0, 0, 25, 6)));
  SIZE fitted = {};
  BITMAP bm = {};
  GetObjectW(ok->GetFace(), sizeof bm, &bm);
  fitted = {bm.bmWidth, bm.bmHeight};
  EXPECT_EQ(fitted.cx, 8 * 25);
  EXPECT_EQ(fitted.cy, 6);
  // x is 5 * 25 + 12 = 137, the middle of the sixth cell, which runs from 125 to 149. Near a
  // border, scaling could mix in the neighbour's colour.
  EXPECT_EQ(skintest::PixelOf(ok->GetFace(), 5 * 25 + 12, 3), kCells[5]);
  EXPECT_EQ(skintest::PixelOf(face, 79, 9), kCells[7]) << "the layout's face is left as it was";
  ASSERT_TRUE(ok->ChangeResolution(face, CRect(0, 0, 10, 10)));
  EXPECT_EQ(ok->GetFace(), face) << "a face of the size already is used as it is";
  EXPECT_FALSE(ok->ChangeResolution(nullptr, CRect(0, 0, 10, 10)));
}

TEST_F(FactoryTest, SelectSliderTracksTheThumbAndEndsOnRelease) {
  ASSERT_TRUE(m_factory->CreateCtrl(nullptr, m_background, nullptr, m_header.c_str()));
  auto* slider = dynamic_cast<CGSelectSlider*>(m_host.GetDlgItem(731));
  ASSERT_NE(slider, nullptr);
  slider->SetRange(0, 100);
  slider->SetSelNum(1);
  slider->SetSelPos(0, -5, 30);
  int left = 0, right = 0;
  ASSERT_TRUE(slider->GetSelPos(0, &left, &right));
  EXPECT_EQ(left, 0) << "clamped to the range";
  EXPECT_EQ(right, 30);
  // Moves the right end alone; 250 is beyond the range and becomes 100.
  slider->SetSelRPos(0, 250);
  slider->GetSelPos(0, &left, &right);
  EXPECT_EQ(right, 100);
  slider->SetIndexThumbPos(40);
  EXPECT_EQ(slider->GetIndexThumbPos(), 40);

  // The track runs from x 7 to x 107 (thumb of 14 in a slider 114 wide): one pixel a step.
  slider->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELONG(17, 10));
  slider->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELONG(57, 10));
  slider->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELONG(300, 10));
  slider->SendMessage(WM_LBUTTONUP, 0, MAKELONG(300, 10));
  // A scroll message has its code in the low word and the position in the high word. The whole
  // list is compared, so it also shows that the setters above send nothing to the parent and that
  // the end message repeats the last position.
  std::vector<std::pair<WORD, WORD>> want = {
      {SB_THUMBTRACK, 10}, {SB_THUMBTRACK, 50}, {SB_THUMBTRACK, 100}, {SB_ENDSCROLL, 100}};
  std::vector<std::pair<WORD, WORD>> got;
  for (const CHost::Note& note : m_host.notes) {
    if (note.message == WM_HSCROLL) got.emplace_back(LOWORD(note.wParam), HIWORD(note.wParam));
  }
  EXPECT_EQ(got, want);
  EXPECT_EQ(slider->GetIndexThumbPos(), 100);
}

}  // namespace
