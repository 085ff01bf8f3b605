// A message box under a program's look wears it: ground, caption band, buttons and text in the
// look's colours, its text in the look's face.
#include <gtest/gtest.h>

#include "platform/gdi/gdi.h"
#include "platform/kernel/kernel.h"
#include "platform/user/controls_basic.h"
#include "platform/user/controls_dialog.h"
#include "platform/user/testing.h"
#include "platform/user/user.h"

namespace {

constexpr COLORREF kGround = RGB(42, 47, 58), kText = RGB(240, 244, 250), kCaption = RGB(30, 34, 42),
                   kEdge = RGB(70, 78, 94), kButton = RGB(52, 58, 72), kAccent = RGB(47, 155, 239);

// A render's pixel as a COLORREF.
COLORREF At(const tx::RenderedWindow& r, int x, int y) {
  const uint32_t p = r.At(x, y);
  return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
}

struct Seen {
  tx::RenderedWindow render;
  RECT text{}, ok{}, cancel{};  // in the render
  HFONT textFont = nullptr;
  int captionHeight = 0;
};
Seen g_seen;

RECT InBox(HWND box, HWND child) {
  RECT frame, r;
  GetWindowRect(box, &frame);
  GetWindowRect(child, &r);
  return RECT{r.left - frame.left, r.top - frame.top, r.right - frame.left, r.bottom - frame.top};
}

class MessageBoxLook : public ::testing::Test {
 protected:
  void TearDown() override {
    tx::SetDialogLook(std::nullopt);
    if (m_font) DeleteObject(m_font);
  }
  HFONT m_font = CreateFontW(-15, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, u"Liberation Sans");
};

TEST_F(MessageBoxLook, TheBoxWearsTheProgramsColoursAndFace) {
  tx::SetDialogLook(tx::DialogLook{kGround, kText, kCaption, kText, kEdge, kButton, kText, kAccent, m_font});
  SetTimer(nullptr, 0, 10, [](HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    HWND box = GetActiveWindow();
    tx::RunUntilIdle();
    g_seen.render = tx::RenderWindow(box);
    HWND text = GetWindow(box, GW_CHILD);
    g_seen.text = InBox(box, text);
    g_seen.ok = InBox(box, GetDlgItem(box, IDOK));
    g_seen.cancel = InBox(box, GetDlgItem(box, IDCANCEL));
    g_seen.textFont = reinterpret_cast<HFONT>(SendMessageW(text, WM_GETFONT, 0, 0));
    POINT origin{0, 0};
    ClientToScreen(box, &origin);
    RECT frame;
    GetWindowRect(box, &frame);
    g_seen.captionHeight = origin.y - frame.top;
    PostMessageW(GetDlgItem(box, IDCANCEL), BM_CLICK, 0, 0);
  });
  EXPECT_EQ(MessageBoxW(nullptr, u"Delete the chosen file?", u"Lumisk Webcam", MB_OKCANCEL), IDCANCEL);
  const tx::RenderedWindow& r = g_seen.render;
  ASSERT_GT(r.width, 0);
  EXPECT_EQ(g_seen.textFont, m_font);
  EXPECT_EQ(At(r, r.width - 4, g_seen.captionHeight / 2), kCaption) << "the caption band";
  EXPECT_EQ(At(r, r.width / 2, g_seen.text.top - 3), kGround) << "the body";
  EXPECT_EQ(At(r, 0, r.height / 2), kEdge) << "the border";
  // OK has the focus: the accent frames it; Cancel has the plain edge.
  EXPECT_EQ(At(r, g_seen.ok.left, (g_seen.ok.top + g_seen.ok.bottom) / 2), kAccent);
  EXPECT_EQ(At(r, g_seen.cancel.left, (g_seen.cancel.top + g_seen.cancel.bottom) / 2), kEdge);
  EXPECT_EQ(At(r, g_seen.cancel.left + 3, g_seen.cancel.top + 3), kButton) << "a button's face";
  auto count = [&](const RECT& area, COLORREF colour) {
    int n = 0;
    for (int y = area.top; y < area.bottom; ++y)
      for (int x = area.left; x < area.right; ++x) n += At(r, x, y) == colour;
    return n;
  };
  EXPECT_GT(count(g_seen.text, kText), 20) << "the text, light on the ground";
  EXPECT_GT(count(g_seen.ok, kText), 5) << "OK's caption";
  EXPECT_GT(count(RECT{0, 0, r.width, g_seen.captionHeight}, kText), 10) << "the title";
}

}  // namespace
