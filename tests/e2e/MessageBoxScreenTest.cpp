// The main program's message boxes on a desktop whose window manager closes windows on Alt+F4, as
// openbox's own configuration has it: a box has the keys while it shows, and the keys after it are
// the keys pressed.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "Program/Common/RegSetting.h"
#include "tests/e2e/MainProgramFixture.h"
#include "tests/support/child_process.h"
#include "tests/support/program_windows.h"
#include "tests/support/sandbox.h"
#include "tests/support/x_desktop.h"
#include "tests/support/xvfb.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using txtest::CaptureFolder;
using txtest::FilesIn;
using txtest::kWindowHeight;
using txtest::kWindowWidth;
using txtest::SkinRect;

class MessageBoxE2E : public txtest::MainProgramE2E {
 protected:
  void SetUp() override {
    MainProgramE2E::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    if (!txtest::Installed("openbox")) GTEST_SKIP() << "openbox is not installed";
    SetCountDownEnable(FALSE);
    ASSERT_TRUE(m_manager.Start(m_server.Display(), true));
  }

  const std::string& Display() const { return m_server.Display(); }

  // Another shown client than the main window: a message box.
  txtest::XTopLevel Box() const {
    for (unsigned long id : txtest::ClientWindows(Display())) {
      txtest::XTopLevel place;
      if (id != m_window.id && txtest::ShownClient(Display(), id, &place) && place.width >= 200 &&
          place.height >= 80 && place.width < kWindowWidth)
        return place;
    }
    return {};
  }

  // A key pressed over the live picture, which takes no click of its own.
  void Key(const char* szKey) {
    const CRect preview = SkinRect(u"PREVIEW_WINDOW_640x480");
    txtest::PressKeyAt(Display(), m_window.x + preview.CenterPoint().x, m_window.y + preview.CenterPoint().y,
                       szKey);
  }
  // F4 until the program has acted on it; a key that found the record button still disabled (a
  // stop still being finished) is given again, one that acted never: it would undo it.
  bool KeyUntil(const char* szKey, const std::function<bool()>& done) {
    for (int i = 0; i < 8; ++i) {
      Key(szKey);
      if (WaitFor(done, 15s)) return true;
    }
    return false;
  }
  // Alt+F4 as a hand gives it that lets Alt go first: the desktop, which holds the keyboard from
  // its binding's F4 to that key's release, keeps Alt's release to itself.
  void AltF4() {
    Key("Shift_L");  // the pointer over the picture, as for the other keys
    txtest::KeyEvent(Display(), "Alt_L", true);
    txtest::KeyEvent(Display(), "F4", true);
    txtest::KeyEvent(Display(), "Alt_L", false);
    txtest::KeyEvent(Display(), "F4", false);
  }
  // The refusal shows and goes at the key, pressed over the box; a key that came before the box
  // had been given the keyboard on a slow machine is given again.
  testing::AssertionResult AnsweredBy(const char* szKey) {
    if (!WaitFor([&] { return Box().id != 0; }, 60s)) return testing::AssertionFailure() << "no box showed";
    Keep(std::string("box-") + szKey);
    // It wears the skin's slate, not the system's grey and blue: its caption band and its body.
    // A box mapped may not be drawn yet on a slow machine: the screen is read until it is.
    uint32_t nCaption = 0, nBody = 0;
    const bool bSkinned = WaitFor([&] {
      const txtest::XTopLevel shown = Box();
      txtest::Screenshot shot;
      if (!shown.id || !txtest::TakeScreenshot((txtest::SandboxDir() / "box.xwd").string(), &shot)) return false;
      auto at = [&](int x, int y) { return shot.rgb[static_cast<size_t>(shown.y + y) * shot.width + shown.x + x]; };
      nCaption = at(shown.width - 6, 10);
      nBody = at(10, shown.height - 8);
      return nCaption == 0x1E222A && nBody == 0x2A2F3A;
    }, 30s);
    if (!bSkinned)
      return testing::AssertionFailure() << std::hex << "the box's caption is " << nCaption << ", its body "
                                         << nBody;
    for (int i = 0; i < 6; ++i) {
      const txtest::XTopLevel box = Box();
      if (!box.id) return testing::AssertionSuccess();
      txtest::PressKeyAt(Display(), box.x + box.width / 2, box.y + box.height / 2, szKey);
      WaitFor([&] { return Box().id == 0; }, 10s);
    }
    if (!Box().id) return testing::AssertionSuccess();
    return testing::AssertionFailure() << szKey << " did not close the box";
  }
  // The screen as it is now, kept for a reader where TX_KEEP_SCREENSHOTS names a folder.
  void Keep(const std::string& name) {
    const char* szFolder = std::getenv("TX_KEEP_SCREENSHOTS");
    if (!szFolder) return;
    txtest::Screenshot shot;
    txtest::TakeScreenshot((fs::path(szFolder) / (name + ".xwd")).string(), &shot);
  }

  // The program's exit status once it has ended, -1 while it runs: a child waited for once
  // cannot be waited for again.
  int Ended(pid_t pid) {
    if (m_nStatus == -1) m_nStatus = txtest::WaitChild(pid, 0);
    return m_nStatus;
  }

  txtest::WindowManager m_manager;
  txtest::XTopLevel m_window;
  int m_nStatus = -1;
};

// Recording by F4; Alt+F4 is refused with a box that Return and Escape close; the recording goes
// on until the stop button's click, and F4 then starts and stops a second one without closing.
TEST_F(MessageBoxE2E, ARefusedAltF4LeavesTheKeysAsTheyAreAndItsBoxAnswersReturnAndEscape) {
  const pid_t pid = Start();
  ASSERT_TRUE(WaitFor([&] {
    return txtest::FindShownClient(Display(), kWindowWidth, kWindowHeight, &m_window);
  })) << "the main window did not appear";
  ASSERT_TRUE(WaitUntilReady()) << "the program never finished its start";
  const CRect preview = SkinRect(u"PREVIEW_WINDOW_640x480");
  txtest::ClickAt(Display(), m_window.x + preview.CenterPoint().x, m_window.y + preview.CenterPoint().y);
  ASSERT_TRUE(KeyUntil("F4", [&] { return Traced("StartRecord:0") == 1; })) << "F4 started no recording";

  AltF4();
  EXPECT_TRUE(AnsweredBy("Return"));
  AltF4();
  EXPECT_TRUE(AnsweredBy("Escape"));
  ASSERT_EQ(Ended(pid), -1) << "the program quit while recording";

  const size_t nStops = Traced("__StopRecord : After");
  const CRect stop = SkinRect(u"IDR_STD_LARGE_BTN_CAPTURE");
  txtest::ClickAt(Display(), m_window.x + stop.CenterPoint().x, m_window.y + stop.CenterPoint().y);
  ASSERT_TRUE(WaitFor([&] { return Traced("__StopRecord : After") > nStops; }))
      << "the click stopped nothing";

  EXPECT_TRUE(KeyUntil("F4", [&] { return Traced("StartRecord:0") == 2 || Ended(pid) != -1; }))
      << "F4 started no second recording";
  ASSERT_EQ(Ended(pid), -1) << "F4 ended the program as Alt+F4 would";
  EXPECT_EQ(Box().id, 0u) << "F4 asked as Alt+F4 does";
  Key("F4");
  EXPECT_TRUE(WaitFor([&] { return Traced("__StopRecord : After") > nStops + 1; })) << "F4 did not stop it";
  EXPECT_EQ(FilesIn(CaptureFolder(), ".wmv").size(), 2u);
  ASSERT_EQ(Ended(pid), -1) << "F4 ended the program";
  EXPECT_TRUE(Close(m_window, pid)) << "the close button ends the program";
}

}  // namespace
