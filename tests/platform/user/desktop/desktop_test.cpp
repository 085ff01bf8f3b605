// Desktop services headless: tray icons and their callbacks, dropped files, power and session
// events, the end of the session, and execution states.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/kernel/kernel.h"
#include "platform/user/user.h"

namespace {

struct Got {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};
// SetUp does not empty these globals, so a test that counts messages needs them empty where it
// starts counting; the power test clears g_got itself between its parts.
std::vector<Got> g_got;
std::vector<std::u16string> g_dropped;
POINT g_dropPoint;
// Every window of the class gives this one answer to WM_QUERYENDSESSION, so a test that sets FALSE
// must put TRUE back.
LRESULT g_endAnswer = TRUE;

constexpr UINT kTray = 0xC35;

LRESULT Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case kTray:
    case WM_POWERBROADCAST:
    case WM_WTSSESSION_CHANGE:
    case WM_ENDSESSION:
      g_got.push_back({message, wParam, lParam});
      return TRUE;
    case WM_QUERYENDSESSION:
      g_got.push_back({message, wParam, lParam});
      return g_endAnswer;
    case WM_DROPFILES: {
      auto drop = reinterpret_cast<HDROP>(wParam);
      UINT n = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
      for (UINT i = 0; i < n; ++i) {
        // With a null buffer the call returns the length without the terminator. For /x that is 2,
        // and the next call passes 3, so the terminator lands in the slot the string keeps past
        // its end.
        std::u16string name(DragQueryFileW(drop, i, nullptr, 0), u'\0');
        DragQueryFileW(drop, i, name.data(), static_cast<UINT>(name.size() + 1));
        g_dropped.push_back(name);
      }
      // The point has to be read before DragFinish, which frees the drop handle.
      DragQueryPoint(drop, &g_dropPoint);
      DragFinish(drop);
      return 0;
    }
    default:
      return DefWindowProcW(hwnd, message, wParam, lParam);
  }
}

class DesktopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = Proc;
    wc.lpszClassName = u"TxDesk";
    ASSERT_NE(RegisterClassExW(&wc), 0);
  }
  HWND Make(DWORD style, int x, int y, int w, int h, HWND parent = nullptr, DWORD ex = 0) {
    return CreateWindowExW(ex, u"TxDesk", u"", style, x, y, w, h, parent, nullptr, nullptr, nullptr);
  }
};

TEST_F(DesktopTest, TrayIconsAddChangeAndDeleteAndCallBackWithTheMouseMessage) {
  HWND frame = Make(WS_POPUP, 0, 0, 10, 10);
  NOTIFYICONDATAW nid{};
  nid.cbSize = sizeof nid;
  nid.hWnd = frame;
  nid.uID = 7;
  nid.uFlags = NIF_MESSAGE | NIF_TIP;
  nid.uCallbackMessage = kTray;
  std::u16string tip = u"Webcam";
  // The copy leaves out the terminator; the zeroed structure already supplies it.
  std::copy(tip.begin(), tip.end(), nid.szTip);
  ASSERT_TRUE(Shell_NotifyIconW(NIM_ADD, &nid));
  EXPECT_FALSE(Shell_NotifyIconW(NIM_ADD, &nid));  // already there
  ASSERT_EQ(tx::TrayIcons().size(), 1u);
  EXPECT_EQ(tx::TrayIcons()[0].tip, u"Webcam");
  // Without NIF_MESSAGE the change touches the tip alone, and the click below still arrives as
  // kTray.
  nid.uFlags = NIF_TIP;
  nid.szTip[0] = u'w';
  EXPECT_TRUE(Shell_NotifyIconW(NIM_MODIFY, &nid));
  EXPECT_EQ(tx::TrayIcons()[0].tip, u"webcam");

  ASSERT_TRUE(tx::ClickTrayIcon(frame, 7, WM_LBUTTONDBLCLK));
  tx::RunUntilIdle();
  ASSERT_EQ(g_got.size(), 1u);
  EXPECT_EQ(g_got[0].message, kTray);
  EXPECT_EQ(g_got[0].wParam, 7u);
  EXPECT_EQ(g_got[0].lParam, static_cast<LPARAM>(WM_LBUTTONDBLCLK));

  EXPECT_TRUE(Shell_NotifyIconW(NIM_DELETE, &nid));
  EXPECT_FALSE(Shell_NotifyIconW(NIM_MODIFY, &nid));
  EXPECT_FALSE(tx::ClickTrayIcon(frame, 7, WM_LBUTTONUP));
  EXPECT_TRUE(tx::TrayIcons().empty());
}

TEST_F(DesktopTest, DroppedFilesReachTheNearestWindowThatAcceptsThem) {
  HWND top = Make(WS_POPUP | WS_VISIBLE, 100, 100, 200, 100, nullptr, WS_EX_ACCEPTFILES);
  // The child covers 110 to 160 both ways, so the point 120,130 hits it first; it does not accept
  // files and the drop goes up to its parent. The position is relative to the window that receives
  // it: 120 - 100 = 20 and 130 - 100 = 30.
  Make(WS_CHILD | WS_VISIBLE, 10, 10, 50, 50, top);
  HWND other = Make(WS_POPUP | WS_VISIBLE, 400, 100, 50, 50);
  ASSERT_TRUE(tx::DropFiles(POINT{120, 130}, {u"/home/u/a b.dzp", u"/home/u/c.dzp"}));
  tx::RunUntilIdle();
  EXPECT_EQ(g_dropped, (std::vector<std::u16string>{u"/home/u/a b.dzp", u"/home/u/c.dzp"}));
  EXPECT_EQ(g_dropPoint.x, 20);
  EXPECT_EQ(g_dropPoint.y, 30);
  EXPECT_FALSE(tx::DropFiles(POINT{410, 110}, {u"/x"}));  // does not accept files
  DragAcceptFiles(other, TRUE);
  EXPECT_TRUE(tx::DropFiles(POINT{410, 110}, {u"/x"}));
  tx::RunUntilIdle();
  EXPECT_EQ(g_dropped.back(), u"/x");
}

TEST_F(DesktopTest, PowerSessionAndEndOfSessionEvents) {
  HWND a = Make(WS_POPUP, 0, 0, 10, 10);
  Make(WS_POPUP, 0, 0, 10, 10);
  tx::DeliverPowerEvent(true);
  tx::DeliverPowerEvent(false);
  std::vector<WPARAM> power;
  for (const Got& g : g_got)
    if (g.message == WM_POWERBROADCAST) power.push_back(g.wParam);
  // Both windows get one step before the next begins: query and suspend on the way to sleep, then
  // the two resume events, so 4 steps make 8 entries. No message loop runs in between, so the
  // delivery is direct.
  EXPECT_EQ(power, (std::vector<WPARAM>{PBT_APMQUERYSUSPEND, PBT_APMQUERYSUSPEND, PBT_APMSUSPEND,
                                        PBT_APMSUSPEND, PBT_APMRESUMEAUTOMATIC,
                                        PBT_APMRESUMEAUTOMATIC, PBT_APMRESUMESUSPEND, PBT_APMRESUMESUSPEND}));

  g_got.clear();
  tx::DeliverSessionEvent(WTS_SESSION_LOCK);  // nobody registered
  EXPECT_TRUE(g_got.empty());
  ASSERT_TRUE(WTSRegisterSessionNotification(a, NOTIFY_FOR_THIS_SESSION));
  tx::DeliverSessionEvent(WTS_SESSION_UNLOCK);
  ASSERT_EQ(g_got.size(), 1u);
  EXPECT_EQ(g_got[0].wParam, WTS_SESSION_UNLOCK);

  // One window refusing: every window hears the session goes on.
  g_got.clear();
  g_endAnswer = FALSE;
  EXPECT_FALSE(tx::DeliverEndSession(ENDSESSION_LOGOFF));
  // Two queries and two WM_ENDSESSION make four. Index 2 is already WM_ENDSESSION, so both windows
  // were asked before either heard the result, and its wParam FALSE says the session goes on.
  ASSERT_EQ(g_got.size(), 4u);
  EXPECT_EQ(g_got[2].message, static_cast<UINT>(WM_ENDSESSION));
  EXPECT_EQ(g_got[2].wParam, static_cast<WPARAM>(FALSE));
  g_endAnswer = TRUE;
}

TEST_F(DesktopTest, ExecutionStatesOfThreadsAddUpUntilCleared) {
  EXPECT_EQ(SetThreadExecutionState(0x100), 0u);  // unknown flag
  SetThreadExecutionState(ES_CONTINUOUS | ES_DISPLAY_REQUIRED);
  // 1 means the second thread has set its state, 2 that it may clear it. The thread stays alive in
  // between, because the state belongs to a thread and the sum is read meanwhile.
  std::atomic<int> step{0};
  std::thread recorder([&] {
    SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED);
    step = 1;
    while (step != 2) std::this_thread::yield();
    SetThreadExecutionState(ES_CONTINUOUS);
  });
  while (step != 1) std::this_thread::yield();
  EXPECT_EQ(tx::ProcessExecutionState(), ES_DISPLAY_REQUIRED | ES_SYSTEM_REQUIRED);
  step = 2;
  recorder.join();
  // The call returns the calling thread's previous state, so the other thread's ES_SYSTEM_REQUIRED
  // does not show up here.
  EXPECT_EQ(SetThreadExecutionState(ES_CONTINUOUS), ES_CONTINUOUS | ES_DISPLAY_REQUIRED);
  EXPECT_EQ(tx::ProcessExecutionState(), 0u);
}

}  // namespace

namespace {

TEST(ClipboardTest, TextAndPicturesStandInForTheirTwins) {
  ASSERT_TRUE(OpenClipboard(nullptr));
  ASSERT_TRUE(EmptyClipboard());
  std::u16string text = u"Grüße";
  // Five characters and the terminator take 6 * 2 = 12 bytes. Once SetClipboardData succeeds the
  // clipboard owns the block, so the test does not free it.
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * 2);
  std::copy_n(text.c_str(), text.size() + 1, static_cast<char16_t*>(GlobalLock(block)));
  GlobalUnlock(block);
  ASSERT_EQ(SetClipboardData(CF_UNICODETEXT, block), block);

  BITMAPINFO info{};
  // The negative height makes the rows run from the top down, so bits[0] is the top left pixel.
  info.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 2, -2, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  static_cast<uint32_t*>(bits)[0] = 0x00FF0000;  // top left red
  ASSERT_TRUE(SetClipboardData(CF_BITMAP, bitmap));
  ASSERT_TRUE(CloseClipboard());

  EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_DIB));
  EXPECT_EQ(GetClipboardData(CF_TEXT), nullptr);  // not open
  bool otherOpened = true;
  ASSERT_TRUE(OpenClipboard(nullptr));
  // A second thread is refused while this one has the clipboard open; otherOpened starts as true
  // so that only a real refusal passes.
  std::thread([&] { otherOpened = OpenClipboard(nullptr); }).join();
  EXPECT_FALSE(otherOpened);
  auto* utf8 = static_cast<const char*>(GlobalLock(GetClipboardData(CF_TEXT)));
  ASSERT_NE(utf8, nullptr);
  EXPECT_STREQ(utf8,
               "Gr\xC3\xBC\xC3\x9F"
               "e");
  HGLOBAL dib = GetClipboardData(CF_DIB);
  ASSERT_NE(dib, nullptr);
  const auto* header = static_cast<const BITMAPINFOHEADER*>(GlobalLock(dib));
  EXPECT_EQ(header->biWidth, 2);
  EXPECT_EQ(header->biHeight, 2);  // bottom-up
  const auto* px = reinterpret_cast<const uint32_t*>(header + 1);
  // With two pixels a row, px[0] and px[1] are the bottom row and px[2] is the top left. The mask
  // drops the top byte, which holds no colour.
  EXPECT_EQ(px[2] & 0xFFFFFF, 0xFF0000u);  // the top row comes last
  EXPECT_TRUE(EmptyClipboard());
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_TEXT));
  EXPECT_TRUE(CloseClipboard());
  EXPECT_FALSE(CloseClipboard());
}

}  // namespace
