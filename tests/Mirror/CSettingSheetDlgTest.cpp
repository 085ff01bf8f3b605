// The mirror's settings sheet as its main frame's model over a fake engine: the camera the main
// program chose, read and never written, the fixed capture size, no microphone, the photo folder,
// and the camera's removal.
#include "Mirror/CSettingSheetDlg.h"

#include <gtest/gtest.h>

#include <memory>

#include "Program/CFxRecWrapper.h"
#include "Program/Common/PathAux.h"
#include "Program/Common/RegSetting.h"
#include "Program/Setting/Functions/SettingMessage.h"
#include "Program/Setting/Functions/SettingsPolicy.h"
#include "tests/Program/Setting/Functions/EngineFixture.h"
#include "tests/support/sandbox.h"

using settingstest::kYUY2;

namespace {

// Turns a getter that fills an out parameter into one that returns its value, so that a stored
// setting can stand directly inside an EXPECT_EQ.
CString Registry(void (*get)(CString*)) {
  CString strValue;
  get(&strValue);
  return strValue;
}

// Runs the sheet and a real client wrapper over the fake engine. Tests arrange the engine and the
// stored settings first and call Sheet() afterwards, since its first call builds both objects and
// does the initial device refresh.
class MirrorSettingSheetTest : public settingstest::EngineTest {
 protected:
  void SetUp() override {
    settingstest::EngineTest::SetUp();
    m_engine.videoCaps = {{320, 240, kYUY2}, {640, 480, kYUY2}};
    m_engine.microphones = {u"Built-in Mic"};
    // Answers the sheet's setting messages with IDOK in place of a user, so no test waits for a
    // dialog.
    SetSettingMessageHandler([](const CString&, UINT) { return IDOK; });
  }
  void TearDown() override {
    // The sheet was handed a raw pointer to the client, so it goes first. The message handler and
    // the policy are set through free functions and would outlast the fixture, so they are put
    // back here.
    m_pSheet.reset();
    m_pClient.reset();
    SetSettingMessageHandler(nullptr);
    SetSettingsPolicy(GetMainSettingsPolicy());
    settingstest::EngineTest::TearDown();
  }
  // The client and the sheet as the mirror's first start step makes them.
  txmirror::CSettingSheetDlg& Sheet() {
    // Builds once and then returns the same sheet. After a test resets both pointers, the next
    // call builds a new pair from the settings and engine state of that moment.
    if (!m_pSheet) {
      m_pClient = std::make_unique<txapp::CFxRecWrapper>(nullptr, txapp::CFxRecWrapper::kMirrorOptions);
      m_pSheet = std::make_unique<txmirror::CSettingSheetDlg>(nullptr, nullptr, 0);
      m_pSheet->RefreshDeviceList(m_pClient.get(), TRUE, FALSE);
    }
    return *m_pSheet;
  }

  std::unique_ptr<txapp::CFxRecWrapper> m_pClient;
  std::unique_ptr<txmirror::CSettingSheetDlg> m_pSheet;
};

TEST_F(MirrorSettingSheetTest, OpensTheMainProgramsCameraAndNeverWritesIt) {
  SetCaptureDevice(u"Second Camera");
  EXPECT_TRUE(Sheet().HasCaptureDevice());
  // The fake lists this camera at index 1, so the saved name was looked up and the first camera
  // was not simply taken.
  EXPECT_EQ(m_engine.nSelected, 1);
  EXPECT_EQ(Sheet().GetCurrentDeviceName(), CString(u"Second Camera"));
  EXPECT_EQ(Registry(GetCaptureDevice), CString(u"Second Camera"));

  // A saved camera that is not plugged in stays saved for the main program.
  m_pSheet.reset();
  m_pClient.reset();
  SetCaptureDevice(u"Absent Camera");
  // Sheet() creates the new client as well. C++17 evaluates it before the arguments, so
  // m_pClient.get() is no longer null when it is passed.
  Sheet().RefreshDeviceList(m_pClient.get(), FALSE, TRUE);
  EXPECT_EQ(Registry(GetCaptureDevice), CString(u"Absent Camera"));
}

TEST_F(MirrorSettingSheetTest, TakesSixFortyByFourEightyWhateverTheMainProgramStored) {
  // The stored size is also one the fake camera offers, so 640 x 480 cannot be explained by the
  // stored one being unavailable. The last check shows that the stored text is left alone.
  SetDeviceResolution(u"320 x 240");
  UINT nWidth = 0, nHeight = 0;
  Sheet().GetCurrentSize(&nWidth, &nHeight);
  EXPECT_EQ(nWidth, 640u);
  EXPECT_EQ(nHeight, 480u);
  EXPECT_EQ(Registry(GetDeviceResolution), CString(u"320 x 240"));
}

TEST_F(MirrorSettingSheetTest, ACameraWithoutAnUncompressedSixFortyByFourEightyKeepsItsCurrentFormat) {
  // The 640 x 480 entry exists but its format is not kYUY2, so it does not qualify. The current
  // format is index 1, 352 x 288, and that is the size reported.
  m_engine.videoCaps = {{320, 240, kYUY2}, {352, 288, kYUY2}, {640, 480, 0x47504A4D}};
  m_engine.nVideoCap = 1;
  UINT nWidth = 0, nHeight = 0;
  Sheet().GetCurrentSize(&nWidth, &nHeight);
  EXPECT_EQ(nWidth, 352u);
  EXPECT_EQ(nHeight, 288u);
  EXPECT_EQ(Registry(GetDeviceResolution), CString()) << "the mirror stores no capture size";
}

TEST_F(MirrorSettingSheetTest, TakesNoMicrophoneAndKeepsTheFrameProcessorFlag) {
  // Both settings are stored before the sheet is built, so they would take effect if the mirror
  // used them: audio is switched on and the mirror image off, yet no audio device is set and the
  // flag is 1.
  SetCaptureWithAudio(TRUE);
  SetRegSettingBool(FALSE, u"IsMirrorImage");
  Sheet();
  EXPECT_EQ(m_engine.Count("SetCurrentAudioDevice"), 0);
  EXPECT_EQ(Registry(GetAudioDevice), CString());
  EXPECT_EQ(m_engine.bFrameProcessorFlag1, 1) << "the main program's mirror image does not reach the mirror";
}

TEST_F(MirrorSettingSheetTest, ThePhotoFolderIsTheCaptureFolder) {
  EXPECT_EQ(Sheet().GetCaptureFolder(FALSE), GetDefaultWorkFolder());
  const std::filesystem::path folder = txtest::MakeDir("photos");
  SetPhotoWorkFolder(tx::FromUtf8(folder.string()).c_str());
  // The video folder is made unusable while the photo folder exists. Getting the photo folder back
  // shows that the video setting plays no part here.
  SetVideoWorkFolder(u"/nonexistent/videos");
  EXPECT_EQ(Sheet().GetCaptureFolder(TRUE), CString(tx::FromUtf8(folder.string()).c_str()));
  SetPhotoWorkFolder(u"/nonexistent/photos");
  EXPECT_EQ(Sheet().GetCaptureFolder(TRUE), CString()) << "a folder that cannot take photos";
}

TEST_F(MirrorSettingSheetTest, ARemovedCameraOnlyChangesTheControlState) {
  ASSERT_TRUE(Sheet().HasCaptureDevice());
  // Plays an unplugged camera: the fake loses its list and selection, the client enumerates again,
  // and only then is the sheet refreshed from the client. The client exists because the check
  // above already called Sheet().
  m_engine.cameras.clear();
  m_engine.nSelected = -1;
  m_pClient->EnumVideoDevice();
  Sheet().RefreshDeviceList(m_pClient.get(), FALSE, TRUE);
  EXPECT_FALSE(Sheet().HasCaptureDevice());
  Sheet().EnableDeviceControls(FALSE);
  EXPECT_EQ(Sheet().GetControlState(), txmirror::CSettingSheetDlg::kEnhanceDisabled);
  Sheet().DisableAllControls();
  EXPECT_EQ(Sheet().GetControlState(), txmirror::CSettingSheetDlg::kAllDisabled);
  UINT nWidth = 0, nHeight = 0;
  Sheet().GetCurrentSize(&nWidth, &nHeight);
  // With no camera left there is no format to ask for, and the sheet answers 320 x 240.
  EXPECT_EQ(nWidth, 320u);
  EXPECT_EQ(nHeight, 240u);
}

}  // namespace
