// The main program on an X display (Xvfb) when a capture cannot start: a recording into a folder
// on a read-only volume, and one onto a volume with less than 100 MB free, each after the
// count-down. The program says why in a message box that looks as its headless render with the
// expected text does, and every button works afterwards: the record button again, the settings,
// and a recording and a snapshot into a folder with room.
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "Program/CMainFrame.h"
#include "Program/Common/RegSetting.h"
#include "Program/Definition/Definition.h"
#include "Program/Helper/CProgramApp.h"
#include "platform/base/wstr.h"
#include "platform/user/controls_basic.h"
#include "platform/user/controls_dialog.h"
#include "platform/user/testing.h"
#include "tests/e2e/MainFramePlaces.h"
#include "tests/e2e/MainProgramFixture.h"
#include "tests/support/render_file.h"
#include "tests/support/sandbox.h"
#include "tests/support/x_desktop.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using txtest::CaptureFolder;
using txtest::FilesIn;
using txtest::MainFrameRender;
using txtest::MainProgramE2E;
using txtest::SavedRender;
using txtest::SkinRect;

fs::path ReadOnlyFolder() {
  return txtest::SandboxDir() / "read-only";
}
fs::path NearlyFullFolder() {
  return txtest::SandboxDir() / "nearly-full";
}

CString Text(UINT nId) {
  CString strText;
  strText.LoadString(nId);
  return strText;
}

// The folder, its cause and where to choose another, as the capture folder's check says it.
CString FolderText(UINT nCause, const fs::path& folder) {
  CString strCause, strChoose, strText;
  strCause.Format(Text(nCause), tx::FromUtf8(folder.string()).c_str());
  strChoose.Format(Text(259), Text(152).GetString());
  strText.Format(u"%s\n%s", strCause.GetString(), strChoose.GetString());
  return strText;
}

fs::path g_boxFile;

// A message box shown headless as the program shows its own, rendered to the file and closed.
void WriteMessageBoxRender(const CString& strText, const fs::path& file) {
  g_boxFile = file;
  SetTimer(nullptr, 0, 20, [](HWND, UINT, UINT_PTR id, DWORD) {
    HWND box = GetActiveWindow();
    if (!box) return;
    KillTimer(nullptr, id);
    tx::RunUntilIdle();
    txtest::RenderFile::Write(g_boxFile, tx::RenderWindow(box));
    PostMessageW(GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
  });
  EXPECT_EQ(MessageBoxW(nullptr, strText, GetAppTitle(), MB_OK), IDOK);
}

// Runs in a child: the settings sheet's places, then the two refusals as message boxes.
TEST_F(MainFrameRender, DISABLED_WriteRefusals) {
  CMainFrame* pFrame = Open(txtest::kScreenWidth, txtest::kScreenHeight);
  txtest::WriteSettingsPlaces(pFrame);
  Close();
  // Shown, not answered by the fixture's script, in the look the program gives its boxes.
  tx::SetDialogScript(nullptr);
  CProgramApp::UseSkinForMessageBoxes();
  WriteMessageBoxRender(FolderText(265, ReadOnlyFolder()), txtest::SandboxDir() / "read-only.bin");
  WriteMessageBoxRender(Text(1261), txtest::SandboxDir() / "nearly-full.bin");
  std::exit(testing::Test::HasFailure() ? 1 : 0);
}

class CaptureFailureE2E : public MainProgramE2E {
 protected:
  void SetUp() override {
    MainProgramE2E::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // The volumes live in a mount namespace of this thread's own, which the program inherits;
    // they go with the processes, whatever becomes of the test.
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
      GTEST_SKIP() << "no mount namespace: " << std::strerror(errno);
    for (const auto& [folder, szOptions] :
         {std::pair{ReadOnlyFolder(), "size=256m"}, std::pair{NearlyFullFolder(), "size=32m"}}) {
      fs::create_directories(folder);
      if (mount("tmpfs", folder.c_str(), "tmpfs", 0, szOptions) != 0)
        GTEST_SKIP() << "tmpfs cannot be mounted: " << std::strerror(errno);
      m_mounted.push_back(folder);
    }
    if (mount(nullptr, ReadOnlyFolder().c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0)
      GTEST_SKIP() << "tmpfs cannot be made read-only: " << std::strerror(errno);
    SetCountDownEnable(TRUE);
    SetShutterSpeed(0);
  }

  void TearDown() override {
    MainProgramE2E::TearDown();
    for (const fs::path& folder : m_mounted) umount2(folder.c_str(), MNT_DETACH);
  }

  // The shown top-level of that size that is not the main window.
  txtest::XTopLevel Shown(int nWidth, int nHeight) const {
    for (const txtest::XTopLevel& w : txtest::MappedTopLevels(m_server.Display())) {
      if (w.id != m_window.id && w.width == nWidth && w.height == nHeight) return w;
    }
    return {};
  }

  // The message box of the render on the screen, with the render's pixels; closed with its default
  // button then.
  testing::AssertionResult ToldAndClosed(const SavedRender& box) {
    txtest::XTopLevel shown;
    if (!WaitFor([&] { return (shown = Shown(box.width, box.height)).id != 0; }))
      return testing::AssertionFailure() << "no message box was shown; the program's trace ends:\n" << TraceTail(20);
    int nBad = -1;
    WaitFor(
        [&] {
          txtest::Screenshot shot;
          if (!txtest::TakeScreenshot((txtest::SandboxDir() / "refusal.xwd").string(), &shot)) return false;
          nBad = txtest::Differences(shot, box, shown.x, shown.y);
          return nBad == 0;
        },
        60s);
    txtest::PressKeyAt(m_server.Display(), shown.x + shown.width / 2, shown.y + shown.height / 2, "Return");
    if (!WaitFor([&] { return Shown(box.width, box.height).id == 0; }, 30s))
      return testing::AssertionFailure() << "the message box stays";
    if (nBad != 0) return testing::AssertionFailure() << nBad << " pixels of the message box differ from its text's";
    return testing::AssertionSuccess();
  }

  void ClickIn(const txtest::XTopLevel& window, const txtest::Place& place) {
    txtest::ClickAt(m_server.Display(), window.x + place.x, window.y + place.y);
  }

  txtest::XTopLevel m_window;
  std::vector<fs::path> m_mounted;
};

TEST_F(CaptureFailureE2E, ARecordingThatCannotStartSaysWhyAndEveryButtonWorksAfterwards) {
  const txtest::Env renderEnv = {{"DISPLAY", ""},
                                 {"TX_DISPLAY_BACKEND", "headless"},
                                 {"TX_SYNTHETIC_CAMERAS", "1"},
                                 {"TX_SCREEN_SIZE", "1280x1024"}};
  ASSERT_EQ(txtest::WaitChild(txtest::StartChild("MainFrameRender", "WriteRefusals", renderEnv), 120000), 0);
  std::map<std::string, txtest::Place> places = txtest::ReadPlaces(txtest::SandboxDir() / "settings-places.txt");
  for (const char* szName : {"settings-button", "sheet", "cancel"}) ASSERT_EQ(places.count(szName), 1u) << szName;
  SavedRender readOnly, nearlyFull;
  ASSERT_TRUE(readOnly.Read(txtest::SandboxDir() / "read-only.bin"));
  ASSERT_TRUE(nearlyFull.Read(txtest::SandboxDir() / "nearly-full.bin"));

  SetVideoWorkFolder(tx::FromUtf8(ReadOnlyFolder().string()).c_str());
  const pid_t pid = Start();
  ASSERT_TRUE(WaitForMainWindow(&m_window)) << "the main window did not appear";
  ASSERT_TRUE(WaitUntilReady()) << "the program never finished its start";

  // One click each: the count-down runs, then the refusal says why.
  const CRect record = SkinRect(u"IDR_STD_LARGE_BTN_CAPTURE");
  txtest::ClickAt(m_server.Display(), m_window.x + record.CenterPoint().x, m_window.y + record.CenterPoint().y);
  ASSERT_TRUE(ToldAndClosed(readOnly)) << "a read-only folder";

  // The record button takes the next click: now onto a volume without room.
  SetVideoWorkFolder(tx::FromUtf8(NearlyFullFolder().string()).c_str());
  txtest::ClickAt(m_server.Display(), m_window.x + record.CenterPoint().x, m_window.y + record.CenterPoint().y);
  ASSERT_TRUE(ToldAndClosed(nearlyFull)) << "under 100 MB free";
  EXPECT_TRUE(FilesIn(NearlyFullFolder(), ".wmv").empty());

  // The settings open, where the message sends the user, and close again.
  txtest::XTopLevel sheet;
  ClickIn(m_window, places["settings-button"]);
  ASSERT_TRUE(WaitFor([&] { return (sheet = Shown(places["sheet"].x, places["sheet"].y)).id != 0; }))
      << "the settings did not open";
  ClickIn(sheet, places["cancel"]);
  ASSERT_TRUE(WaitFor([&] { return Shown(places["sheet"].x, places["sheet"].y).id == 0; }))
      << "the settings did not close";

  // With a folder that has room, the record and the snapshot buttons capture.
  SetVideoWorkFolder(tx::FromUtf8(CaptureFolder().string()).c_str());
  ASSERT_TRUE(ClickOnce(m_window, u"IDR_STD_LARGE_BTN_CAPTURE", [] {
    const std::vector<fs::path> videos = FilesIn(CaptureFolder(), ".wmv");
    return !videos.empty() && fs::file_size(videos[0]) > 0;
  })) << "no recording started";
  const std::vector<fs::path> videos = FilesIn(CaptureFolder(), ".wmv");
  ASSERT_EQ(videos.size(), 1u);
  // The stop button lies where the record button was.
  const size_t nStops = Traced("__StopRecord : After");
  txtest::ClickAt(m_server.Display(), m_window.x + record.CenterPoint().x, m_window.y + record.CenterPoint().y);
  ASSERT_TRUE(WaitFor([&] { return Traced("__StopRecord : After") > nStops; })) << "the recording did not stop";
  txtest::WaitUntilFinished(videos[0]);
  EXPECT_NE(txtest::Probe(videos[0], "stream=codec_type").find("video"), std::string::npos);
  ASSERT_TRUE(ClickOnce(m_window, u"IDR_STD_LARGE_BTN_SNAPSHOT", [] { return !FilesIn(CaptureFolder(), ".jpg").empty(); }))
      << "no snapshot was taken";
  EXPECT_TRUE(Close(m_window, pid)) << "the close button ends the program";
}

}  // namespace
