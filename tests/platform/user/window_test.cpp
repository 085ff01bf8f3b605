// Window classes and windows: creation and destruction messages, state, parent and child, finding.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/base/result.h"
#include "platform/kernel/kernel.h"
#include "platform/user/user.h"

namespace {

// Checks window classes and windows by recording what reaches them: one window procedure appends
// each message to a shared list before handling it, and the tests compare that list, filtered or
// whole, with an expected order. The fixture registers the recording class before each test and
// creates windows of one fixed size and place, so coordinates can be worked out by hand. State,
// geometry, activation and lookup are checked through return values and the last error, which is
// read right after the call that sets it.
struct Seen {
  HWND hwnd;
  UINT message;
};
// Holds messages of all recorded windows in arrival order. The fixture does not empty it, so a
// test that looks at the whole list or its size clears it just before the action it measures.
std::vector<Seen> g_seen;
// What WM_CREATE answers: 0 lets the creation go on, -1 makes CreateWindowExW fail. A test that
// changes it must put it back before its next creation.
LRESULT g_createAnswer = 0;

// Records before handling, so messages that DefWindowProcW sends in turn land after the one that
// caused them. Apart from WM_CREATE, everything gets the default handling, which the move, focus
// and system command tests depend on.
LRESULT CALLBACK_Record(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  g_seen.push_back({hwnd, message});
  if (message == WM_CREATE) return g_createAnswer;
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

// Keeps arrival order and repeats, so a message that came twice fails a comparison. Messages
// outside the set are dropped, which keeps the tests independent of the rest of the traffic.
std::vector<UINT> MessagesOf(HWND hwnd, const std::set<UINT>& only) {
  std::vector<UINT> out;
  for (const Seen& s : g_seen) {
    if (s.hwnd == hwnd && only.count(s.message)) out.push_back(s.message);
  }
  return out;
}

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = CALLBACK_Record;
    wc.cbWndExtra = 16;
    wc.lpszClassName = u"TxRecord";
    atom_ = RegisterClassExW(&wc);
    ASSERT_NE(atom_, 0) << GetLastError();
  }
  // The window spans 10,20 to 210,120, relative to the parent's client area for a child. With
  // WS_POPUP the parent argument becomes the owner. The id travels in the menu parameter, which is
  // a control id only for WS_CHILD windows, so top-level windows leave it 0. Returns null on
  // failure, which some tests want.
  HWND Make(DWORD style, HWND parent = nullptr, int id = 0, const char16_t* text = u"title") {
    return CreateWindowExW(0, u"TxRecord", text, style, 10, 20, 200, 100, parent,
                           reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
  }
  ATOM atom_ = 0;
};

TEST_F(WindowTest, ClassesRegisterOnceByNameWithoutCase) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = u"txrecord";
  EXPECT_EQ(RegisterClassExW(&wc), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_ALREADY_EXISTS));

  WNDCLASSEXW info{};
  EXPECT_EQ(GetClassInfoExW(nullptr, u"TXRECORD", &info), atom_);
  EXPECT_EQ(info.lpfnWndProc, CALLBACK_Record);
  EXPECT_EQ(info.cbWndExtra, 16);

  HWND w =
      CreateWindowExW(0, MAKEINTATOM(atom_), u"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(w, nullptr) << "a class is also found by its atom";
  // A class cannot be removed while a window of it exists; the same call succeeds once the window
  // is destroyed.
  EXPECT_FALSE(UnregisterClassW(u"TxRecord", nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_HAS_WINDOWS));
  DestroyWindow(w);
  EXPECT_TRUE(UnregisterClassW(u"TxRecord", nullptr));
  EXPECT_EQ(CreateWindowExW(0, u"TxRecord", u"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr),
            nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CANNOT_FIND_WND_CLASS));
}

TEST_F(WindowTest, CreationSendsItsMessagesInOrder) {
  HWND w = Make(WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  ASSERT_NE(w, nullptr);
  // WM_SHOWWINDOW is expected only because the style holds WS_VISIBLE, and it comes last, after
  // size and position have been reported.
  std::vector<UINT> want{WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_SIZE, WM_MOVE, WM_SHOWWINDOW};
  EXPECT_EQ(MessagesOf(w, {WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_SIZE, WM_MOVE, WM_SHOWWINDOW}), want);
  EXPECT_TRUE(IsWindowVisible(w));
  uintptr_t value = reinterpret_cast<uintptr_t>(w);
  EXPECT_EQ(value >> 32, 0u) << "handles fit 32 bits";

  g_createAnswer = -1;
  EXPECT_EQ(Make(WS_POPUP), nullptr) << "WM_CREATE answering -1 fails the creation";
  // Restored first, so that the next failure comes from the missing parent of a WS_CHILD window
  // and not from WM_CREATE.
  g_createAnswer = 0;
  EXPECT_EQ(Make(WS_CHILD), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TLW_WITH_WSCHILD));
}

TEST_F(WindowTest, DestructionReachesParentsThenChildrenAndOwnedWindowsFirst) {
  HWND top = Make(WS_POPUP);
  HWND child = Make(WS_CHILD, top, 7);
  HWND grandchild = Make(WS_CHILD, child, 8);
  HWND owned = Make(WS_POPUP, top);
  ASSERT_TRUE(top && child && grandchild && owned);
  EXPECT_EQ(GetParent(owned), top) << "a popup's parent is its owner";
  g_seen.clear();
  EXPECT_TRUE(DestroyWindow(top));
  std::vector<std::pair<HWND, UINT>> order;
  for (const Seen& s : g_seen) {
    if (s.message == WM_DESTROY || s.message == WM_NCDESTROY) order.emplace_back(s.hwnd, s.message);
  }
  // The owned window is gone completely before its owner hears anything. Then WM_DESTROY runs down
  // the tree, while the children still exist, and WM_NCDESTROY runs back up from the grandchild.
  std::vector<std::pair<HWND, UINT>> want{
      {owned, WM_DESTROY},      {owned, WM_NCDESTROY},      {top, WM_DESTROY},     {child, WM_DESTROY},
      {grandchild, WM_DESTROY}, {grandchild, WM_NCDESTROY}, {child, WM_NCDESTROY}, {top, WM_NCDESTROY}};
  EXPECT_EQ(order, want);
  for (HWND h : {top, child, grandchild, owned}) EXPECT_FALSE(IsWindow(h));
  // A window procedure may also answer 0, so the last error is what shows that the handle is dead.
  EXPECT_EQ(SendMessageW(child, WM_USER, 0, 0), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

// A class library attaches its object before the window's first message through the hook.
HHOOK g_hook = nullptr;
std::vector<std::pair<int, UINT>> g_hooked;  // hook code, and how many messages the window had seen
// For both codes wParam is the window handle. At HCBT_CREATEWND the window already exists, so user
// data can be stored in it although it has received no message yet.
LRESULT CbtHook(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HCBT_CREATEWND || code == HCBT_DESTROYWND) {
    g_hooked.emplace_back(code, static_cast<UINT>(g_seen.size()));
    if (code == HCBT_CREATEWND) {
      auto* cbt = reinterpret_cast<CBT_CREATEWNDW*>(lParam);
      EXPECT_EQ(std::u16string(cbt->lpcs->lpszName), u"hooked");
      SetWindowLongPtrW(reinterpret_cast<HWND>(wParam), GWLP_USERDATA, 42);
    }
  }
  return CallNextHookEx(g_hook, code, wParam, lParam);
}

TEST_F(WindowTest, CbtHookSeesCreationBeforeTheFirstMessage) {
  g_hook = SetWindowsHookExW(WH_CBT, CbtHook, nullptr, GetCurrentThreadId());
  ASSERT_NE(g_hook, nullptr);
  g_seen.clear();
  HWND w = Make(WS_POPUP, nullptr, 0, u"hooked");
  ASSERT_NE(w, nullptr);
  ASSERT_FALSE(g_seen.empty());
  EXPECT_EQ(g_seen.front().message, WM_NCCREATE);
  EXPECT_EQ(GetWindowLongPtrW(w, GWLP_USERDATA), 42);
  // The hook must run before destruction sends anything, so the count it notes has to equal this
  // one.
  size_t before = g_seen.size();
  DestroyWindow(w);
  EXPECT_TRUE(UnhookWindowsHookEx(g_hook));
  EXPECT_EQ(g_hooked, (std::vector<std::pair<int, UINT>>{{HCBT_CREATEWND, 0u},
                                                         {HCBT_DESTROYWND, static_cast<UINT>(before)}}));
  EXPECT_FALSE(UnhookWindowsHookEx(g_hook));
}

TEST_F(WindowTest, StateTextIdsUserDataAndExtraBytes) {
  HWND top = Make(WS_POPUP, nullptr, 0, u"Main");
  HWND a = Make(WS_CHILD | WS_VISIBLE, top, 101);
  HWND b = Make(WS_CHILD, top, 102);
  ASSERT_TRUE(top && a && b);
  WCHAR text[16];
  EXPECT_EQ(GetWindowTextW(top, text, 16), 4);
  EXPECT_EQ(std::u16string(text), u"Main");
  EXPECT_TRUE(SetWindowTextW(top, u"A longer title"));
  EXPECT_EQ(GetWindowTextLengthW(top), 14);
  // The size 5 includes the terminating null, so four characters fit.
  EXPECT_EQ(GetWindowTextW(top, text, 5), 4) << "truncated to the buffer";
  EXPECT_EQ(std::u16string(text), u"A lo");

  EXPECT_EQ(GetDlgItem(top, 102), b);
  EXPECT_EQ(GetDlgCtrlID(a), 101);
  EXPECT_EQ(GetDlgItem(top, 103), nullptr);
  EXPECT_EQ(GetParent(a), top);
  EXPECT_TRUE(IsChild(top, a));
  EXPECT_EQ(GetWindow(top, GW_CHILD), b) << "the newest child is on top";
  EXPECT_EQ(GetWindow(b, GW_HWNDNEXT), a);

  EXPECT_EQ(SetWindowLongPtrW(a, GWLP_USERDATA, 0x1234), 0);
  EXPECT_EQ(GetWindowLongPtrW(a, GWLP_USERDATA), 0x1234);
  // A pointer-sized value at offset 8 ends at 8 + 8 = 16, exactly the class's extra bytes; at
  // offset 9 it would end at 17 and is refused.
  EXPECT_EQ(SetWindowLongPtrW(a, 8, 77), 0);
  EXPECT_EQ(GetWindowLongPtrW(a, 8), 77);
  EXPECT_EQ(GetWindowLongPtrW(a, 9), 0) << "past the 16 extra bytes";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_INDEX));
  EXPECT_TRUE(GetWindowLongW(a, GWL_STYLE) & WS_CHILD);

  // A parent hidden hides its children; the child keeps its own style bit.
  EXPECT_FALSE(IsWindowVisible(a));
  ShowWindow(top, SW_SHOW);
  EXPECT_TRUE(IsWindowVisible(a));
  EXPECT_FALSE(IsWindowVisible(b));
  // ShowWindow answers whether the window was visible before the call, hence TRUE when hiding.
  EXPECT_TRUE(ShowWindow(top, SW_HIDE));
  EXPECT_FALSE(IsWindowVisible(a));

  EXPECT_FALSE(EnableWindow(a, FALSE));
  EXPECT_FALSE(IsWindowEnabled(a));
  EXPECT_TRUE(EnableWindow(a, TRUE)) << "answers that it was disabled";
  DWORD pid = 0;
  EXPECT_EQ(GetWindowThreadProcessId(a, &pid), GetCurrentThreadId());
  EXPECT_EQ(pid, GetCurrentProcessId());
}

TEST_F(WindowTest, GeometryFollowsParentsAndFrames) {
  HWND top = CreateWindowExW(0, u"TxRecord", u"", WS_POPUP | WS_CAPTION, 100, 50, 300, 200, nullptr, nullptr,
                             nullptr, nullptr);
  HWND child = CreateWindowExW(0, u"TxRecord", u"", WS_CHILD, 10, 20, 30, 40, top, nullptr, nullptr, nullptr);
  RECT r;
  ASSERT_TRUE(GetClientRect(top, &r));
  // The frame takes 3 on each side, leaving 294 wide; the caption takes 22 more from the height,
  // leaving 172.
  EXPECT_EQ(r.right, 300 - 2 * 3);
  EXPECT_EQ(r.bottom, 200 - 2 * 3 - 22) << "a caption and a dialog frame";
  ASSERT_TRUE(GetWindowRect(child, &r));
  // Child positions count from the parent's client area, so the child lands at 113,95 on the
  // screen.
  EXPECT_EQ(r.left, 100 + 3 + 10);
  EXPECT_EQ(r.top, 50 + 3 + 22 + 20);
  POINT p{0, 0};
  ClientToScreen(child, &p);
  EXPECT_EQ(p.x, r.left);
  ScreenToClient(top, &p);
  EXPECT_EQ(p.x, 10);
  EXPECT_EQ(p.y, 20);

  g_seen.clear();
  EXPECT_TRUE(MoveWindow(child, 5, 6, 70, 80, TRUE));
  EXPECT_EQ(MessagesOf(child, {WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED, WM_MOVE, WM_SIZE}),
            (std::vector<UINT>{WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED, WM_MOVE, WM_SIZE}));
  g_seen.clear();
  // The size 0,0 is ignored because of SWP_NOSIZE, and 5,6 is where the child already stands.
  SetWindowPos(child, nullptr, 5, 6, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  EXPECT_TRUE(MessagesOf(child, {WM_MOVE, WM_SIZE}).empty()) << "nothing moved, nothing sized";
  ASSERT_TRUE(GetClientRect(child, &r));
  EXPECT_EQ(r.right, 70);
  EXPECT_EQ(r.bottom, 80);
}

TEST_F(WindowTest, ActivationMovesBetweenTopLevelWindowsAndTakesTheFocus) {
  HWND first = Make(WS_POPUP | WS_VISIBLE);
  EXPECT_EQ(GetActiveWindow(), first) << "showing a top-level window activates it";
  EXPECT_EQ(GetFocus(), first);
  HWND second = Make(WS_POPUP, first);  // owned by the first
  HWND child = Make(WS_CHILD | WS_VISIBLE, second, 5);
  g_seen.clear();
  EXPECT_EQ(SetFocus(child), first);
  EXPECT_EQ(GetActiveWindow(), second) << "focusing a child activates its top-level window";
  EXPECT_EQ(GetFocus(), child);
  std::vector<std::pair<HWND, UINT>> order;
  for (const Seen& s : g_seen) {
    if (s.message == WM_ACTIVATE || s.message == WM_KILLFOCUS || s.message == WM_SETFOCUS) {
      order.emplace_back(s.hwnd, s.message);
    }
  }
  // Activation comes first, and its default handling gives the focus to the top-level window. The
  // focus therefore passes through second before it reaches the child.
  std::vector<std::pair<HWND, UINT>> want{{first, WM_ACTIVATE},   {second, WM_ACTIVATE},
                                          {first, WM_KILLFOCUS},  {second, WM_SETFOCUS},
                                          {second, WM_KILLFOCUS}, {child, WM_SETFOCUS}};
  EXPECT_EQ(order, want);
  // SW_SHOWNA does not activate, so the next answer rests on the activation that SetFocus caused.
  ShowWindow(second, SW_SHOWNA);
  EXPECT_EQ(GetLastActivePopup(first), second) << "the owned window active last";
  EXPECT_TRUE(SetForegroundWindow(first));
  EXPECT_EQ(GetForegroundWindow(), first);
  EXPECT_EQ(GetActiveWindow(), first);
  DestroyWindow(second);
  EXPECT_EQ(GetLastActivePopup(first), first);
}

TEST_F(WindowTest, FindWindowByClassAndTitleLeavesOutMessageOnlyWindows) {
  HWND older = Make(WS_POPUP, nullptr, 0, u"Alpha");
  HWND newer = Make(WS_POPUP, nullptr, 0, u"Beta");
  HWND hidden =
      CreateWindowExW(0, u"TxRecord", u"Gamma", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  ASSERT_TRUE(older && newer && hidden);
  EXPECT_EQ(FindWindowW(u"txrecord", nullptr), newer) << "top of the z-order first";
  EXPECT_EQ(FindWindowW(u"TxRecord", u"alpha"), older);
  EXPECT_EQ(FindWindowW(u"TxRecord", u"Gamma"), nullptr);
  EXPECT_EQ(FindWindowW(u"Other", nullptr), nullptr);
  EXPECT_EQ(FindWindowExW(HWND_MESSAGE, nullptr, u"TxRecord", nullptr), hidden);
  // The search starts below newer in the z-order, so it finds the window created before it.
  EXPECT_EQ(FindWindowExW(nullptr, newer, u"TxRecord", nullptr), older);
  EXPECT_EQ(GetParent(hidden), nullptr);
}

}  // namespace

namespace {

// A minimised window stays shown (on the taskbar) but covers nothing on the screen: the window
// below takes the pointer; the system menu's restore, as the taskbar sends it, brings it back.
TEST_F(WindowTest, AMinimisedWindowCoversNothingAndTheRestoreCommandBringsItBack) {
  HWND below = Make(WS_POPUP | WS_VISIBLE);
  HWND top = Make(WS_POPUP | WS_VISIBLE);
  // Both windows cover the same area, 10,20 to 210,120, so the point lies in both and the newer
  // one on top wins.
  ASSERT_EQ(WindowFromPoint(POINT{50, 50}), top);
  EXPECT_TRUE(ShowWindow(top, SW_MINIMIZE));
  EXPECT_TRUE(IsIconic(top));
  EXPECT_TRUE(IsWindowVisible(top));
  EXPECT_EQ(WindowFromPoint(POINT{50, 50}), below);
  // The recording procedure passes this on to DefWindowProcW, which does the restoring.
  SendMessageW(top, WM_SYSCOMMAND, SC_RESTORE, 0);
  EXPECT_FALSE(IsIconic(top));
  EXPECT_EQ(WindowFromPoint(POINT{50, 50}), top);
  RECT rc;
  GetWindowRect(top, &rc);
  // Restoring brings back the place held before minimising: left 10, right 10 + 200.
  EXPECT_EQ(rc.left, 10);
  EXPECT_EQ(rc.right, 210);
  SendMessageW(top, WM_SYSCOMMAND, SC_MINIMIZE, 0);
  EXPECT_TRUE(IsIconic(top));
  DestroyWindow(top);
  DestroyWindow(below);
}

}  // namespace
