#include "Program/CSplashDlg.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>

#include "Program/CLumiskApp.h"
#include "Program/Common/RegSetting.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/module.h"
#include "platform/user/testing.h"
#include "platform/user/window.h"
#include "tests/support/child_process.h"
#include "tests/support/sandbox.h"

namespace {

// The splash as the start-up makes it: the program's skin, resource library and layout manager.
class SplashDlgTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { setenv("TX_PROGRAM_DIR", txtest::ProgramBuildDir().c_str(), 1); }

  void SetUp() override {
    m_hResources = LoadLibraryW(u"MWRc.dll");
    ASSERT_NE(m_hResources, nullptr);
    AfxSetResourceHandle(m_hResources);
    m_app.LoadLayoutManager(TRUE);
  }

  void TearDown() override {
    m_app.LoadLayoutManager(FALSE);
    AfxSetResourceHandle(nullptr);
    FreeLibrary(m_hResources);
    SetRegSettingBool(TRUE, u"ShowAnimationSplash");
  }

  CLumiskApp m_app;
  HMODULE m_hResources = nullptr;
};

TEST(SplashFadeTest, TheSplashFadesInOverTwentyFiveSteps) {
  struct Case {
    int nStep;
    BYTE alpha;
  };
  const Case cases[] = {{1, 10}, {2, 20}, {12, 122}, {24, 244}, {25, 255}, {40, 255}};
  for (const Case& c : cases) EXPECT_EQ(CSplashDlg::GetFadeAlpha(c.nStep), c.alpha) << c.nStep;
}

TEST_F(SplashDlgTest, TheSplashTakesItsPicturesSizeAndStaysOnTopWhileItFades) {
  CSplashDlg* pSplash = new CSplashDlg;
  ASSERT_TRUE(pSplash->Create(CSplashDlg::IDD));
  EXPECT_EQ(pSplash->GetWidth(), 480);
  EXPECT_EQ(pSplash->GetHeight(), 300);
  EXPECT_TRUE(pSplash->HasWaitAnimation());
  EXPECT_TRUE(pSplash->IsFading());
  EXPECT_TRUE(GetWindowLongW(pSplash->GetSafeHwnd(), GWL_EXSTYLE) & WS_EX_LAYERED);
  EXPECT_TRUE(GetWindowLongW(pSplash->GetSafeHwnd(), GWL_EXSTYLE) & WS_EX_TOPMOST);
  CRect rc;
  pSplash->GetWindowRect(&rc);
  EXPECT_EQ(rc.Width(), 480);
  EXPECT_EQ(rc.left, (GetSystemMetrics(SM_CXSCREEN) - 480) / 2) << "centred";
  // Destroyed while it still fades in: the thread ends before the pictures go.
  pSplash->DestroyWindow();
  EXPECT_FALSE(pSplash->IsFading());
  EXPECT_FALSE(pSplash->HasWaitAnimation());
  delete pSplash;
}

TEST_F(SplashDlgTest, WithoutTheAnimationSettingTheSplashShowsNoWaitFrames) {
  SetRegSettingBool(FALSE, u"ShowAnimationSplash");
  CSplashDlg splash;
  ASSERT_TRUE(splash.Create(CSplashDlg::IDD));
  EXPECT_FALSE(splash.HasWaitAnimation());
  EXPECT_TRUE(splash.IsFading());
  splash.DestroyWindow();
}

TEST_F(SplashDlgTest, WithoutALayoutManagerThereIsNoSplash) {
  m_app.LoadLayoutManager(FALSE);
  CSplashDlg splash;
  EXPECT_FALSE(splash.Create(CSplashDlg::IDD) && splash.IsFading());
  if (splash.GetSafeHwnd()) splash.DestroyWindow();
}

// The fade thread's 40 ms pause between frames, on a clock a thousand times as slow: 40 s.
class SlowSplashTest : public SplashDlgTest {
 protected:
  void SetUp() override {
    setenv("TX_TIME_SCALE", "0.001", 1);
    SplashDlgTest::SetUp();
  }
};

// The start-up destroys the splash just before it shows the main window: the destruction ends the
// thread's pause rather than waiting it out.
TEST_F(SlowSplashTest, DestroyingTheSplashEndsTheFadesPauseAtOnce) {
  CSplashDlg splash;
  ASSERT_TRUE(splash.Create(CSplashDlg::IDD));
  // The first frame shows at 4 % opacity: the thread has gone into its pause.
  ASSERT_TRUE(txtest::WaitFor([&] { return tx::RenderWindow(splash.GetSafeHwnd()).At(240, 150) >> 24 == 10; },
                              std::chrono::seconds(30)));
  const ULONGLONG before = GetTickCount64();
  splash.DestroyWindow();
  EXPECT_FALSE(splash.IsFading());
  EXPECT_LT(GetTickCount64() - before, 40u) << "scaled milliseconds the destruction waited";
}

}  // namespace
