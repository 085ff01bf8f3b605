// The capture-device handlers: saved camera and microphone against the lists of the engine and of
// the filter's channel, the first-launch messenger setup, and the folder checks.
#include "Program/Setting/Functions/CCaptureDeviceHandler.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Program/CVideoEffect.h"
#include "Program/Common/CRegValueString.h"
#include "Program/Common/RegSetting.h"
#include "Program/Setting/Functions/CIMCaptureHandler.h"
#include "Program/Setting/Functions/CStandAloneCaptureHandler.h"
#include "Program/Setting/Functions/SettingMessage.h"
#include "tests/Program/Channel/ChannelOwner.h"
#include "tests/Program/Channel/FakeFilterChannels.h"
#include "tests/Program/Setting/Functions/EngineFixture.h"
#include "platform/registry/registry.h"
#include "tests/support/sandbox.h"

using settingstest::kYUY2;

namespace {

// Adapts the out-parameter getters so that a stored setting can be compared in one expression; the
// tests use it to see what a handler wrote back.
CString Registry(void (*get)(CString*)) {
  CString strValue;
  get(&strValue);
  return strValue;
}

// Captures setting messages in m_messages instead of leaving them to the default handler, and
// answers each with IDOK, so a test can count them and read their text.
class CaptureDeviceHandlerTest : public settingstest::EngineTest {
 protected:
  void SetUp() override {
    settingstest::EngineTest::SetUp();
    m_engine.videoCaps = {{320, 240, kYUY2}, {640, 480, kYUY2}};
    // The lambda holds this, so it must not outlive the fixture; TearDown removes it before the
    // base class cleans up.
    SetSettingMessageHandler([this](const CString& strText, UINT) {
      m_messages.push_back(strText);
      return IDOK;
    });
  }
  void TearDown() override {
    SetSettingMessageHandler(nullptr);
    settingstest::EngineTest::TearDown();
  }
  std::vector<CString> m_messages;
};

TEST_F(CaptureDeviceHandlerTest, TheSavedCameraIsFoundOnlyByItsExactName) {
  struct Case {
    const char16_t* szSaved;
    BOOL bSaveCurrent;
    int nWantSelected;
    int nWantPending;
    const char16_t* szWantSaved;
  };
  // On a match the engine moves to that index and the same index becomes pending: "Second Camera"
  // gives 1 and 1. Without a match the engine stays on 0, pending is -2 for no switch, and the
  // saved name is replaced by that of the current camera.
  const Case cases[] = {
      {u"Second Camera", FALSE, 1, 1, u"Second Camera"},
      {u"second camera", FALSE, 0, -2, u"First Camera"},  // case differs: not the same camera
      {u"Gone Camera", FALSE, 0, -2, u"First Camera"},
      {u"", FALSE, 0, -2, u"First Camera"},
      {u"First Camera", TRUE, 0, 0, u"First Camera"},  // saving the current one marks it for a restart
  };
  for (const Case& c : cases) {
    // Each row drops the wrapper of the row before and sets the engine state before asking for
    // Wrapper() again, so no selection carries over.
    m_pWrapper.reset();
    m_engine.nSelected = 0;
    SetCaptureDevice(c.szSaved);
    CStandAloneCaptureHandler handler(Wrapper());
    ASSERT_EQ(handler.GetDeviceNames().size(), 2u);
    handler.ApplySavedDevice(c.bSaveCurrent);
    const std::string name = tx::ToUtf8(c.szSaved);
    EXPECT_EQ(m_engine.nSelected, c.nWantSelected) << name;
    EXPECT_EQ(handler.GetPendingDeviceIndex(), c.nWantPending) << name;
    EXPECT_EQ(Registry(GetCaptureDevice), CString(c.szWantSaved)) << name;
    EXPECT_FALSE(handler.GetSizeHandler().GetSizes().empty()) << name << ": the sizes are enumerated";
  }
}

TEST_F(CaptureDeviceHandlerTest, TheSavedMicrophoneIsFoundWhateverItsCase) {
  struct Case {
    int nEngineAudio;
    const char16_t* szSaved;
    int nWantAudio;
    const char16_t* szWantSaved;
  };
  // A saved name that matches wins over the engine's current microphone and keeps its own
  // spelling: "usb mic" selects index 1 and stays "usb mic". An empty name keeps the engine's
  // choice, or takes index 0 when the engine has none (-1), and the full device name is then
  // saved.
  const Case cases[] = {
      {-1, u"", 0, u"Built-in Mic"},       {-1, u"usb mic", 1, u"usb mic"}, {1, u"USB MIC", 1, u"USB MIC"},
      {1, u"", 1, u"USB Mic"},             {0, u"USB Mic", 1, u"USB Mic"},
  };
  for (const Case& c : cases) {
    m_pWrapper.reset();
    m_engine.microphones = {u"Built-in Mic", u"USB Mic"};
    m_engine.nAudio = c.nEngineAudio;
    SetCaptureWithAudio(TRUE);
    SetAudioDevice(c.szSaved);
    CStandAloneCaptureHandler handler(Wrapper());
    handler.ApplySavedDevice(FALSE);
    const std::string label = std::to_string(c.nEngineAudio) + " " + tx::ToUtf8(c.szSaved);
    EXPECT_EQ(m_engine.nAudio, c.nWantAudio) << label;
    EXPECT_EQ(Registry(GetAudioDevice), CString(c.szWantSaved)) << label;
  }
}

// A microphone the engine has not listed yet does not turn sound off for good.
TEST_F(CaptureDeviceHandlerTest, WithoutAMicrophoneTheSoundSettingIsKept) {
  SetCaptureWithAudio(TRUE);
  CStandAloneCaptureHandler handler(Wrapper());
  handler.ApplySavedDevice(FALSE);
  // Starts as FALSE so that the check passes only if the getter really delivers TRUE.
  BOOL bWithAudio = FALSE;
  GetCaptureWithAudio(&bWithAudio);
  EXPECT_TRUE(bWithAudio);
  EXPECT_EQ(m_engine.Count("SetCurrentAudioDevice"), 0);

  m_engine.microphones = {u"Late Mic"};
  // The same handler is used again, so its list has to be refreshed before the second
  // ApplySavedDevice can pick index 0.
  handler.RefreshDeviceList();
  handler.ApplySavedDevice(FALSE);
  EXPECT_EQ(m_engine.nAudio, 0) << "the microphone listed later is used";
}

TEST_F(CaptureDeviceHandlerTest, TheFirstLaunchMakesTheVirtualCameraTheMessengersCamera) {
  // No method is called on the handler; the value is expected to be there once it has been
  // constructed.
  CStandAloneCaptureHandler handler(Wrapper());
  CRegValueString value(HKEY_CURRENT_USER, u"Software\\Microsoft\\RTC\\{A5B45060-354F-4097-A928-5125436C46F1}",
                        u"TermVideoCapture", FALSE);
  ASSERT_TRUE(value.Read());
  EXPECT_EQ(CString(value.GetValue()), CString(u"TX web camera filter"));
}

TEST_F(CaptureDeviceHandlerTest, AFolderThatCannotTakeFilesGivesMessage265WithItsPath) {
  const std::filesystem::path good = txtest::MakeDir("good");
  const std::filesystem::path file = txtest::SandboxDir() / "plain.txt";
  txtest::WriteFile(file, "x");
  struct Case {
    std::string path;
    BOOL bWant;
  };
  // One usable folder, then three failures of different kinds: a path that does not exist, a path
  // that is a plain file, and a folder that refuses new files.
  const Case cases[] = {{good.string(), TRUE},
                        {(txtest::SandboxDir() / "missing").string(), FALSE},
                        {file.string(), FALSE},
                        {"/proc", FALSE}};  // read-only even for root
  CStandAloneCaptureHandler handler(Wrapper());
  for (const Case& c : cases) {
    // Cleared for each row, so the count of one below belongs to this path alone.
    m_messages.clear();
    const std::u16string path = tx::FromUtf8(c.path);
    EXPECT_EQ(handler.CheckFolderWritable(path.c_str(), TRUE), c.bWant) << c.path;
    // The flag follows the latest check, so it has to change from TRUE to FALSE after the first
    // row.
    EXPECT_EQ(handler.IsFolderWritableFlag(), c.bWant) << c.path;
    if (c.bWant) {
      EXPECT_TRUE(m_messages.empty()) << c.path;
    } else {
      // Asserted rather than expected, because the next line reads element 0.
      ASSERT_EQ(m_messages.size(), 1u) << c.path;
      EXPECT_EQ(m_messages[0], CString(u"The folder ") + CString(path.c_str()) + u" cannot be written to.");
    }
  }
  EXPECT_TRUE(std::filesystem::is_empty(good)) << "the probe file is gone";
}

TEST_F(CaptureDeviceHandlerTest, NamesOutsideTheListAreEmpty) {
  CStandAloneCaptureHandler handler(Wrapper());
  // With two cameras the valid indexes are 0 and 1, so -1 and 2 test the first value outside each
  // end.
  EXPECT_TRUE(handler.GetDeviceName(-1).IsEmpty());
  EXPECT_TRUE(handler.GetDeviceName(2).IsEmpty());
  EXPECT_EQ(handler.GetDeviceName(1), CString(u"Second Camera"));
}

// In IM mode the filter's list rules and a switch is request 9.
TEST(IMCaptureHandlerTest, ASavedCameraOtherThanTheFiltersIsRequested) {
  txtest::CChannelOwner owner;
  ASSERT_TRUE(owner.Create());
  txtest::FakeFilterChannels filter{u"SET1.tmp"};
  filter.StartDispatcher();
  const std::filesystem::path info = txtest::SandboxDir() / "KVWCS1.tmp";
  // The filter's list comes from this info file, with "Cam A" at index 0 as the current camera; it
  // must be written before effect.Load reads it.
  txtest::WriteFile(info, txtest::InfoFile(filter.names, {u"Cam A", u"Cam B"}, 0));
  CVideoEffect effect;
  ASSERT_TRUE(effect.Load(tx::FromUtf8(info.string()).c_str(), &owner));

  SetCaptureDevice(u"Cam A");
  CIMCaptureHandler handler(&effect);
  // Unlike the stand-alone handler, which marks the current camera as pending 0 when called with
  // TRUE, this one leaves -2.
  handler.ApplySavedDevice(TRUE);
  EXPECT_EQ(handler.GetPendingDeviceIndex(), -2) << "saving the current camera switches nothing";

  SetCaptureDevice(u"Cam B");
  handler.ApplySavedDevice(FALSE);
  EXPECT_EQ(handler.GetPendingDeviceIndex(), 1);
  // The request reaches the filter's dispatcher asynchronously, so the test polls. It searches all
  // received records because others may arrive besides this one.
  ASSERT_TRUE(txtest::WaitFor([&] {
    for (const auto& record : filter.Received()) {
      if (txtest::CodeOf(record) == WCS_SET_CAPTURE_DEVICE) return true;
    }
    return false;
  }));
  // Closed while the owner and the filter it talks to still exist.
  effect.Close();
}

}  // namespace
