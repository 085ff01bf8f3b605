// The mirror's mode over a fake engine: the preview, the photo with its one-second guard, the
// question about a camera that was plugged in, and the missing camera.
#include "Mirror/CStandAloneMode.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Mirror/MirrorMessage.h"
#include "Program/CFxRecWrapper.h"
#include "platform/user/controls_dialog.h"
#include "platform/user/testing.h"
#include "tests/Program/Setting/Functions/EngineFixture.h"
#include "tests/support/hresult.h"

namespace {

// A main frame that notes what its mode posts it.
class CHost : public CWnd {
 public:
  // Keeps the messages in order of arrival, so a test can compare the whole list and notice an
  // extra one.
  std::vector<UINT> posted;

 protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    // The range depends on the numeric order of the message constants. A mode message added
    // outside these two bounds would go unnoticed here.
    if (message >= txmirror::WM_UI_ALL_UPDATED && message <= txmirror::WM_DEVICE_ERROR_REFRESH) {
      posted.push_back(message);
    }
    return CWnd::WindowProc(message, wParam, lParam);
  }
};

// Runs the mode against a real host window, a client wrapper and the fake engine, with message
// boxes answered by a script. Engine state has to be arranged before the first Mode() call, which
// builds the client and the mode.
class MirrorModeTest : public settingstest::EngineTest {
 protected:
  void SetUp() override {
    settingstest::EngineTest::SetUp();
    ASSERT_TRUE(m_host.CreateEx(0, AfxRegisterWndClass(0), u"host", WS_POPUP, CRect(0, 0, 680, 570), nullptr, 0));
    tx::SetDialogScript([this](const tx::DialogRequest& request) -> std::optional<tx::DialogAnswer> {
      if (request.kind != tx::DialogKind::kMessageBox) return std::nullopt;
      m_messages.push_back(request.text);
      // The low four bits of the flags hold the button set, so icon bits must be masked off first.
      // For example 0x24, a question icon with MB_YESNO, gives 4, which is MB_YESNO. Other boxes
      // get IDOK.
      return tx::DialogAnswer{(request.flags & 0xF) == MB_YESNO ? m_nAnswer : IDOK, {}};
    });
  }
  void TearDown() override {
    // The mode goes while its host window still exists, since it was given a pointer to it. The
    // script captures this fixture, so it must not stay installed after the test.
    m_pMode.reset();
    tx::SetDialogScript(nullptr);
    m_host.DestroyWindow();
    settingstest::EngineTest::TearDown();
  }
  txmirror::CStandAloneMode& Mode() {
    if (!m_pMode) {
      m_pClient = std::make_unique<txapp::CFxRecWrapper>(m_host.GetSafeHwnd(), txapp::CFxRecWrapper::kMirrorOptions);
      m_pMode = std::make_unique<txmirror::CStandAloneMode>(&m_host, m_pClient.get(), nullptr);
    }
    return *m_pMode;
  }

  // Members are destroyed in reverse order: the mode, then the client it points to, then the host
  // that both were given.
  CHost m_host;
  std::unique_ptr<txapp::CFxRecWrapper> m_pClient;
  std::unique_ptr<txmirror::CStandAloneMode> m_pMode;
  std::vector<std::u16string> m_messages;
  int m_nAnswer = IDNO;
};

TEST_F(MirrorModeTest, PreviewsTakesAPhotoUnderItsGuardAndStops) {
  txmirror::CStandAloneMode* pMode = &Mode();  // made before the instance is asked for
  EXPECT_EQ(txmirror::CStandAloneMode::GetInstance(), pMode);
  ASSERT_EQ(Mode().StartPreview(), S_OK);
  EXPECT_EQ(m_engine.nState, 1);

  EXPECT_EQ(Mode().Snapshot(u"/tmp/Snapshot_D.jpg"), S_OK);
  EXPECT_EQ(m_engine.Count("TakeSnapshotEx"), 1);
  // A running timer marks the guard that follows a photo. The test ends it by hand with
  // KillModeTimer instead of waiting a second.
  EXPECT_NE(Mode().GetModeTimer(), 0u);
  Mode().KillModeTimer(3);
  EXPECT_EQ(Mode().GetModeTimer(), 0u);

  EXPECT_EQ(Mode().StopPreview(), S_OK);
  EXPECT_EQ(m_engine.nState, 0);
  m_pMode.reset();
  EXPECT_EQ(txmirror::CStandAloneMode::GetInstance(), nullptr);
}

TEST_F(MirrorModeTest, APreviewWithoutACameraFailsAndTheCameraListLeavesNoneSelected) {
  m_engine.nSelected = -1;
  m_engine.cameras.clear();
  EXPECT_HR_FAILED(Mode().StartPreview());
  EXPECT_EQ(Mode().CheckEngine(), E_FAIL);
  // The failed StartPreview and the CheckEngine call together bring up one message box, not one
  // each. Its text is compared with string resource 742, so rewording the resource does not break
  // the test.
  ASSERT_EQ(m_messages.size(), 1u);
  CString strText;
  strText.LoadString(742);
  EXPECT_EQ(m_messages[0], std::u16string(strText.GetString()));
}

TEST_F(MirrorModeTest, RefreshingTheCamerasStopsThePreviewAndSelectsNone) {
  ASSERT_EQ(Mode().StartPreview(), S_OK);
  EXPECT_EQ(Mode().RefreshDevices(), 0);
  EXPECT_EQ(m_engine.nState, 0);
  // The camera is still plugged in, yet none is selected afterwards: a refresh drops the selection
  // and asks nothing.
  EXPECT_EQ(m_pClient->GetCurrentDeviceIndex(), -1);
  EXPECT_TRUE(m_messages.empty());
}

// Yes takes the new camera and restarts the preview; No leaves none and refreshes the controls.
TEST_F(MirrorModeTest, APluggedCameraIsTakenOnYesAndNoneIsLeftOnNo) {
  struct Case {
    int nAnswer;
    HRESULT hr;
    int nSelected;
    UINT nPosted;
  };
  for (const Case& c : {Case{IDYES, S_OK, 1, txmirror::WM_RESTART_STANDALONE_PREVIEW},
                        Case{IDNO, E_FAIL, -1, txmirror::WM_DEVICE_ERROR_REFRESH}}) {
    SCOPED_TRACE(c.nAnswer);
    // The next Mode() call must build a fresh pair for each answer. The mode goes before the
    // client it was given, and on the first pass both pointers are still null, which reset
    // accepts.
    m_pMode.reset();
    m_pClient.reset();
    // The Yes case leaves camera 1 selected in the fake, so the selection is put back to 0 before
    // the next case starts.
    m_engine.nSelected = 0;
    m_messages.clear();
    m_host.posted.clear();
    m_nAnswer = c.nAnswer;
    ASSERT_EQ(Mode().StartPreview(), S_OK);
    EXPECT_EQ(Mode().AskSwitchDevice(0, 1), c.hr);
    EXPECT_EQ(m_engine.nState, 0);
    // Whatever the answer, the preview is stopped and the chosen format is forgotten. The answer
    // only decides the selected camera, the result and the message posted.
    EXPECT_EQ(m_engine.nVideoCap, -1);
    EXPECT_EQ(m_pClient->GetCurrentDeviceIndex(), c.nSelected);
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_NE(m_messages[0].find(u"Second Camera"), std::u16string::npos);
    // The mode posts its message to the host, so it is still in the queue until the loop has run.
    tx::RunUntilIdle();
    EXPECT_EQ(m_host.posted, std::vector<UINT>{c.nPosted});
  }
}

}  // namespace
