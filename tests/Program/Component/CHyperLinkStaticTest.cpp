// The hyperlink static: its text and target, its size fitted to the text, hover by capture, the
// standard hand, and its target opened through the shell, seen by a recording xdg-open.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "Program/Component/CHyperLinkStatic.h"
#include "tests/Program/Component/ControlHostFixture.h"
#include "tests/support/sandbox.h"

namespace fs = std::filesystem;

namespace {

// Each test runs with a script named xdg-open at the head of PATH, so opening a link leaves a file
// of arguments instead of starting a browser. MakeStatic and SubclassWindow put a link on the
// host, Click sends it a mouse press and release, and Opened waits for the file the script writes.
class HyperLinkTest : public txtest::ControlHostTest {
 protected:
  void SetUp() override {
    ControlHostTest::SetUp();
    fs::path bin = txtest::MakeDir("bin");
    fs::path opener = bin / "xdg-open";
    // The script prints one argument a line, so a target that had been split into several would
    // show as several lines. It writes to a .tmp name and then renames it: Opened polls for the
    // final name, which therefore appears with its whole content already in it.
    txtest::WriteFile(opener, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" + Log() +
                                  ".tmp\"\nmv \"" + Log() + ".tmp\" \"" + Log() + "\"\n");
    // Without the execute bit a search along PATH would not run the script.
    chmod(opener.c_str(), 0755);
    // The sandbox's bin comes first so that its xdg-open is found before an installed one.
    // /usr/bin and /bin stay in the list because the script itself needs mv.
    setenv("PATH", (bin.string() + ":/usr/bin:/bin").c_str(), 1);
  }
  std::string Log() { return (txtest::SandboxDir() / "xdg-open.args").string(); }
  // The opener's arguments, one a line, once it has run.
  std::string Opened() {
    // Waits at most 1000 times 10 ms, some ten seconds, for another process to finish. If nothing
    // was opened the result is an empty string, so a failed open shows as a mismatch and not as a
    // hang.
    for (int i = 0; i < 1000 && !fs::exists(Log()); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return fs::exists(Log()) ? txtest::ReadFile(Log()) : "";
  }
  // A static of the host as a dialog template makes it, then subclassed as the link.
  HWND MakeStatic(LPCWSTR text, DWORD style, const RECT& rc) {
    // Created by the first call and shared by later ones; 100 tenths make a font of 10 points.
    // WM_SETFONT hands over no ownership, so the fixture holds the font for longer than the links,
    // which are locals of the tests.
    if (!m_font.GetSafeHandle()) m_font.CreatePointFont(100, u"Arial");
    HWND hwnd = CreateWindowExW(0, u"STATIC", text, WS_CHILD | WS_VISIBLE | style, rc.left, rc.top,
                           rc.right - rc.left, rc.bottom - rc.top, m_host->GetSafeHwnd(),
                                reinterpret_cast<HMENU>(static_cast<ULONG_PTR>(1200)), nullptr, nullptr);
    // The dialog's font, as a dialog gives its controls.
    SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(static_cast<HFONT>(m_font)), FALSE);
    return hwnd;
  }
  CFont m_font;
  // The press and release land two pixels inside the top left corner, which stays within the link
  // even after it has shrunk to its text. The last move goes 40 pixels beyond the opposite corner,
  // so the hover has ended before the next click begins.
  void Click(const CWnd& w) {
    CRect rc = PlaceOf(w);
    Mouse(WM_LBUTTONDOWN, rc.left + 2, rc.top + 2);
    Mouse(WM_LBUTTONUP, rc.left + 2, rc.top + 2);
    Mouse(WM_MOUSEMOVE, rc.right + 40, rc.bottom + 40);
  }
  // Gives the rectangle in the host's client coordinates, the same ones MakeStatic places the
  // control by, so a test can compare it with the box it asked for.
  CRect PlaceOf(const CWnd& w) {
    CRect rc;
    w.GetWindowRect(&rc);
    m_host->ScreenToClient(&rc);
    return rc;
  }
};

TEST_F(HyperLinkTest, TextAndTargetFillEachOtherAndTheUnderlineSetEarlyHolds) {
  CHyperLinkStatic fromTarget;
  // The target and the underline flag are both set before there is a window. Subclassing a static
  // with an empty text must then apply them.
  fromTarget.SetURL(u"https://example.org/");
  fromTarget.SetUnderline(FALSE);
  ASSERT_TRUE(fromTarget.SubclassWindow(MakeStatic(u"", 0, CRect(10, 10, 300, 40))));
  CString text;
  fromTarget.GetWindowText(text);
  EXPECT_EQ(text, CString(u"https://example.org/"));
  LOGFONTW lf{};
  GetObjectW(fromTarget.GetFont(), sizeof lf, &lf);
  EXPECT_EQ(lf.lfUnderline, 0) << "the flag set before the window existed";

  CHyperLinkStatic fromText;
  ASSERT_TRUE(fromText.SubclassWindow(MakeStatic(u"Home page", 0, CRect(10, 50, 300, 80))));
  EXPECT_EQ(fromText.GetURL(), CString(u"Home page"));
  GetObjectW(fromText.GetFont(), sizeof lf, &lf);
  EXPECT_EQ(lf.lfUnderline, 1);
  fromText.SetUnderline(FALSE);
  GetObjectW(fromText.GetFont(), sizeof lf, &lf);
  EXPECT_EQ(lf.lfUnderline, 0);
}

TEST_F(HyperLinkTest, SizeFollowsTheTextKeepingTheAlignedEdge) {
  // The box is 200 by 40 with its centre at (140, 120), which the widths, heights and centres
  // expected below come from.
  const RECT box{40, 100, 240, 140};
  CHyperLinkStatic left, right, centre;
  ASSERT_TRUE(left.SubclassWindow(MakeStatic(u"Visit us", 0, box)));
  ASSERT_TRUE(right.SubclassWindow(MakeStatic(u"Visit us", SS_RIGHT, box)));
  ASSERT_TRUE(centre.SubclassWindow(MakeStatic(u"Visit us", SS_CENTER | SS_CENTERIMAGE, box)));
  CRect l = PlaceOf(left), r = PlaceOf(right), c = PlaceOf(centre);
  EXPECT_EQ(l.left, 40);
  EXPECT_EQ(l.top, 100);
  EXPECT_GT(l.Width(), 20);
  EXPECT_LT(l.Width(), 200) << "shrunk to the text";
  EXPECT_LT(l.Height(), 40);
  EXPECT_EQ(r.right, 240) << "SS_RIGHT keeps the right edge";
  EXPECT_EQ(r.Width(), l.Width());
  // One pixel of tolerance leaves room for an odd remainder: a width of 51 in a box of 200 leaves
  // 149, which cannot be halved evenly.
  EXPECT_NEAR((c.left + c.right) / 2.0, 140.0, 1.0) << "SS_CENTER stays centred";
  EXPECT_NEAR((c.top + c.bottom) / 2.0, 120.0, 1.0) << "SS_CENTERIMAGE centres vertically";

  // A shorter text shrinks the right-aligned link towards its right edge.
  right.SetWindowText(u"Go");
  // The place is measured after both the new text and the new target are set. The target is much
  // longer than "Go", so a link fitted to its target would fail the width check.
  right.SetURL(u"https://example.org/");
  CRect shrunk = PlaceOf(right);
  EXPECT_EQ(shrunk.right, 240);
  EXPECT_LT(shrunk.Width(), r.Width());
}

TEST_F(HyperLinkTest, HoverCapturesTheMouseUntilItLeavesAndShowsTheHand) {
  CHyperLinkStatic link;
  ASSERT_TRUE(link.SubclassWindow(MakeStatic(u"Help", 0, CRect(20, 20, 200, 50))));
  CRect rc = PlaceOf(link);
  Mouse(WM_MOUSEMOVE, rc.left + 2, rc.top + 2);
  EXPECT_TRUE(link.IsOver());
  // Holding the capture is what lets the link hear of moves outside its own rectangle, and so
  // notice at the far move below that the pointer has left.
  EXPECT_EQ(::GetCapture(), link.GetSafeHwnd());
  EXPECT_EQ(::GetCursor(), LoadCursorW(nullptr, IDC_HAND));
  Mouse(WM_MOUSEMOVE, rc.left + 3, rc.top + 3);
  EXPECT_TRUE(link.IsOver());
  Mouse(WM_MOUSEMOVE, rc.right + 30, rc.bottom + 30);
  EXPECT_FALSE(link.IsOver());
  EXPECT_EQ(::GetCapture(), nullptr);
}

TEST_F(HyperLinkTest, AClickOpensTheTargetAsOneArgumentAndMarksItVisited) {
  CHyperLinkStatic link;
  ASSERT_TRUE(link.SubclassWindow(MakeStatic(u"Support", 0, CRect(20, 20, 200, 50))));
  // The space, &, $( ) and ; would each mean something to a shell. The recorded line must equal
  // the target character for character.
  const char16_t* target = u"https://example.org/a b?c=1&d=$(touch x);e";
  link.SetURL(target);
  Click(link);
  EXPECT_EQ(Opened(), "https://example.org/a b?c=1&d=$(touch x);e\n");
  EXPECT_TRUE(link.IsVisited());
  // A shell that expanded the target would have run touch and left a file x in the working
  // directory.
  EXPECT_FALSE(fs::exists("x"));
}

TEST_F(HyperLinkTest, TargetsThatLookLikeOptionsOrMissingFilesRunNothing) {
  CHyperLinkStatic link;
  ASSERT_TRUE(link.SubclassWindow(MakeStatic(u"Support", 0, CRect(20, 20, 200, 50))));
  // Two targets start like options and two carry shell syntax; none is a web address. The link
  // must stay unvisited after each, because visited is the mark of a target that was opened.
  for (const char16_t* target : {u"-rf", u"--help", u"a;touch x", u"`touch x`"}) {
    link.SetURL(target);
    Click(link);
    EXPECT_FALSE(link.IsVisited()) << tx::ToUtf8(target);
  }
  // Asked directly, since Opened would sit out its ten seconds waiting for a file that is to stay
  // absent. The check has to come before the next click, which does write the log.
  EXPECT_FALSE(fs::exists(Log())) << "no opener ran";
  EXPECT_FALSE(fs::exists("x"));

  // A document that exists goes to the opener as its absolute path, never as an option.
  fs::path doc = txtest::SandboxDir() / "-readme.txt";
  txtest::WriteFile(doc, "hello");
  link.SetURL(tx::FromUtf8(doc.string()).c_str());
  Click(link);
  EXPECT_EQ(Opened(), doc.string() + "\n");
  EXPECT_TRUE(link.IsVisited());
}

TEST_F(HyperLinkTest, ColoursVisitedAndAutoSizeSetAfterCreation) {
  CHyperLinkStatic link;
  // Turned off before subclassing, because attaching is when the link would first be fitted; the
  // width then stays 240 - 40 = 200.
  link.SetAutoSize(FALSE);
  const RECT box{40, 100, 240, 140};
  ASSERT_TRUE(link.SubclassWindow(MakeStatic(u"Visit us", 0, box)));
  EXPECT_FALSE(link.GetAutoSize());
  EXPECT_EQ(PlaceOf(link).Width(), 200) << "not fitted while auto-size is off";
  link.SetAutoSize(TRUE);
  EXPECT_LT(PlaceOf(link).Width(), 200) << "fitted once it is turned on";

  link.SetColours(RGB(1, 2, 3), RGB(4, 5, 6), static_cast<COLORREF>(-1));
  EXPECT_EQ(link.GetLinkColour(), RGB(1, 2, 3));
  EXPECT_EQ(link.GetVisitedColour(), RGB(4, 5, 6));
  EXPECT_EQ(link.GetHoverColour(), GetSysColor(COLOR_HIGHLIGHT)) << "-1 is the highlight colour";
  link.SetColours(RGB(1, 2, 3), RGB(4, 5, 6), RGB(7, 8, 9));
  EXPECT_EQ(link.GetHoverColour(), RGB(7, 8, 9));

  link.SetVisited(TRUE);
  EXPECT_TRUE(link.GetVisited());
  // Cleared again so that the last check can tell whether ShellOpen marked the link.
  link.SetVisited(FALSE);
  EXPECT_TRUE(link.GetUnderline());
  EXPECT_NE(link.GetLinkCursor(), nullptr) << "the standard hand";

  // The class-level opener runs the shell and marks no control visited.
  HINSTANCE result = CHyperLinkStatic::ShellOpen(u"https://example.org/", SW_SHOW);
  // ShellExecute's convention: a result above 32 means success, and smaller values are error
  // codes.
  EXPECT_GT(reinterpret_cast<INT_PTR>(result), 32);
  EXPECT_EQ(Opened(), "https://example.org/\n");
  EXPECT_FALSE(link.GetVisited());
}

}  // namespace
