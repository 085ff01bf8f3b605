// The settings sheet as a user meets it on a desktop (Xvfb and openbox) over the main program with
// synthetic cameras: opened from the Settings button, driven through its controls by the pointer
// and the keys, its changes seen in the files the program writes and in the window's picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Program/CSettingSheetDlg.h"
#include "Program/CStandAloneMode.h"
#include "Program/Common/RegSetting.h"
#include "Program/Definition/ProductVersion.h"
#include "Program/Resource.h"
#include "Program/Setting/CSettingPageAbout.h"
#include "Program/Setting/CSettingPageCapture.h"
#include "Program/Setting/CSettingPageEnhance.h"
#include "Program/Setting/CSettingPageSnapshot.h"
#include "platform/base/wstr.h"
#include "platform/dshow/device_list.h"
#include "tests/Program/MainFrameCommands/PictureFile.h"
#include "tests/e2e/MainFramePlaces.h"
#include "tests/e2e/MainProgramFixture.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using txtest::CaptureFolder;
using txtest::FilesIn;
using txtest::kScreenHeight;
using txtest::kScreenWidth;
using txtest::kWindowHeight;
using txtest::kWindowWidth;
using txtest::MainFrameRender;
using txtest::Probe;
using txtest::SavedRender;

// Where the settings sheet shows its controls, in the sheet's window, and the Settings button in
// the main window's: "<name> <x> <y>" a line, for the parent; rectangles as "<name> <left> <top>
// <right> <bottom>"; the size list's entries as "size-entry <text>"; the sheet on its about page
// rendered to "about.bin", on its snapshot page to "snapshot.bin".
TEST_F(MainFrameRender, DISABLED_WriteSettingsPlaces) {
  int nScreenWidth = kScreenWidth, nScreenHeight = kScreenHeight;
  if (const char* szSize = std::getenv("TX_SCREEN_SIZE")) std::sscanf(szSize, "%dx%d", &nScreenWidth, &nScreenHeight);
  CMainFrame* pFrame = Open(nScreenWidth, nScreenHeight);
  txtest::WriteSettingsPlaces(pFrame);
  Close();
  std::exit(testing::Test::HasFailure() ? 1 : 0);
}

// The frame number the main window's preview shows, -1 when it shows none.
int64_t PreviewFrameNumber(const txtest::Screenshot& shot, const CRect& preview) {
  if (preview.left < 0 || preview.top < 0 || preview.right > shot.width || preview.bottom > shot.height)
    return -1;
  const int nWidth = preview.Width();
  const int nHeight = preview.Height();
  std::vector<BYTE> bottomUp(static_cast<size_t>(nWidth) * nHeight * 4);
  for (int y = 0; y < nHeight; ++y) {
    std::memcpy(&bottomUp[static_cast<size_t>(nHeight - 1 - y) * nWidth * 4],
                &shot.rgb[static_cast<size_t>(preview.top + y) * shot.width + preview.left],
                static_cast<size_t>(nWidth) * 4);
  }
  return tx::dshow::ReadFrameNumber(bottomUp.data(), MEDIASUBTYPE_RGB32, nWidth, nHeight, nWidth * 4);
}

// The mean of the red and green channels over a rectangle of the screen: the synthetic camera's
// blue counts its frames, the other two its brightness.
double MeanLight(const txtest::Screenshot& shot, const CRect& rc) {
  double dSum = 0;
  long long nCount = 0;
  for (int y = std::max(0, static_cast<int>(rc.top)); y < std::min(shot.height, static_cast<int>(rc.bottom)); ++y) {
    for (int x = std::max(0, static_cast<int>(rc.left)); x < std::min(shot.width, static_cast<int>(rc.right)); ++x) {
      const uint32_t p = shot.rgb[static_cast<size_t>(y) * shot.width + x];
      dSum += ((p >> 16) & 0xFF) + ((p >> 8) & 0xFF);
      ++nCount;
    }
  }
  return nCount ? dSum / (2.0 * nCount) : -1;
}

// The middle of the folder dialog's path edit, below its caption.
constexpr int kPathEditY = 22 + 28;

class SettingsE2E : public txtest::MainProgramE2E {
 protected:
  void SetUp() override {
    MainProgramE2E::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    if (!txtest::Installed("openbox")) GTEST_SKIP() << "openbox is not installed";
    ASSERT_TRUE(m_manager.Start(m_server.Display()));
    SetShutterSpeed(0);
    SetCountDownEnable(FALSE);
  }

  // The sheet's places from a headless child with the same cameras.
  void ReadPlaces(const std::string& strCameras) {
    const txtest::Env renderEnv = {{"DISPLAY", ""},
                                   {"TX_DISPLAY_BACKEND", "headless"},
                                   {"TX_SYNTHETIC_CAMERAS", strCameras},
                                   {"TX_SCREEN_SIZE", std::to_string(m_screen.cx) + "x" + std::to_string(m_screen.cy)}};
    ASSERT_EQ(
        txtest::WaitChild(txtest::StartChild("MainFrameRender", "WriteSettingsPlaces", renderEnv), 120000), 0);
    std::istringstream in(txtest::ReadFile(txtest::SandboxDir() / "settings-places.txt"));
    for (std::string strLine; std::getline(in, strLine);) {
      std::istringstream fields(strLine);
      std::string strName;
      fields >> strName;
      if (strName == "size-entry") {
        std::string strText;
        std::getline(fields >> std::ws, strText);
        m_sizes.push_back(strText);
        continue;
      }
      CRect rc;
      fields >> rc.left >> rc.top;
      if (fields >> rc.right >> rc.bottom) {
        m_rects[strName] = rc;
        m_places[strName] = rc.CenterPoint();
      } else {
        m_places[strName] = rc.TopLeft();
      }
    }
    for (const char* szName : {"settings-button", "preview", "sheet", "ok", "cancel", "enhance-tab",
                               "snapshot-tab", "about-tab", "device", "size", "device-items", "size-items",
                               "browse", "count-down", "enhance-preview", "brightness", "add-burst",
                               "about-caption", "size-chosen"})
      ASSERT_EQ(m_places.count(szName), 1u) << szName;
  }

  // A client of the window manager of the size.
  txtest::XTopLevel Shown(int nWidth, int nHeight) const {
    for (unsigned long id : txtest::ClientWindows(m_server.Display())) {
      txtest::XTopLevel place;
      if (txtest::ShownClient(m_server.Display(), id, &place) && place.width == nWidth && place.height == nHeight)
        return place;
    }
    return {};
  }

  // The main window, as the desktop lists it by its title, once it has come to rest.
  txtest::XTopLevel MainWindow() const {
    txtest::XTopLevel last;
    WaitFor([&] {
      txtest::XTopLevel now;
      for (unsigned long id : txtest::ClientWindows(m_server.Display())) {
        txtest::XTopLevel place;
        if (txtest::WindowTitle(m_server.Display(), id) == "Lumisk Webcam" &&
            txtest::ShownClient(m_server.Display(), id, &place))
          now = place;
      }
      const bool bSame = now.id && now.x == last.x && now.y == last.y && now.width == last.width &&
                         now.height == last.height;
      last = now;
      return bSame;
    });
    return last;
  }

  void StartAndWait() {
    m_pid = Start();
    ASSERT_TRUE(WaitFor([&] {
      for (unsigned long id : txtest::ClientWindows(m_server.Display()))
        if (txtest::WindowTitle(m_server.Display(), id) == "Lumisk Webcam") return true;
      return false;
    })) << "the main window did not appear";
    ASSERT_TRUE(WaitUntilReady()) << "the program never finished its start";
    m_window = MainWindow();
  }

  CRect Preview() const {
    CRect rc = m_rects.at("preview");
    rc.OffsetRect(m_window.x, m_window.y);
    return rc;
  }

  txtest::Screenshot Shot() const {
    txtest::Screenshot shot;
    txtest::TakeScreenshot((txtest::SandboxDir() / "settings.xwd").string(), &shot);
    return shot;
  }

  txtest::XTopLevel Sheet() const { return Shown(m_places.at("sheet").x, m_places.at("sheet").y); }

  bool OpenSheet() {
    const CPoint button = m_places["settings-button"];
    for (int nAttempt = 0; nAttempt < 5; ++nAttempt) {
      txtest::ClickAt(m_server.Display(), m_window.x + button.x, m_window.y + button.y);
      // Once it has come to rest: the desktop may still place a sheet just shown, and a click
      // aimed at its first place would miss its controls.
      if (txtest::WaitForResting(
              [&](txtest::XTopLevel* pSheet) {
                *pSheet = Sheet();
                return pSheet->id != 0;
              },
              &m_sheet, 20s))
        return true;
    }
    return false;
  }
  bool SheetClosed() {
    return WaitFor([&] { return Sheet().id == 0; });
  }
  void ClickIn(const char* szName) {
    txtest::ClickAt(m_server.Display(), m_sheet.x + m_places.at(szName).x, m_sheet.y + m_places.at(szName).y);
  }
  // A click on a list opens its items under it, a second click on an item chooses it.
  void ChooseIn(const char* szName, int nItem) {
    const CPoint field = m_places.at(szName);
    const CPoint corner = m_places.at(std::string(szName) + "-items");
    const POINT item = txtest::ListItemPlace(corner.x, corner.y, nItem);
    ASSERT_TRUE(txtest::ChooseListItem(m_server.Display(), m_sheet.x + field.x, m_sheet.y + field.y,
                                       m_sheet.x + item.x, m_sheet.y + item.y))
        << "the list " << szName << " did not open or close";
  }

  // The newest client that is none of the program's known windows: a dialog or a message box.
  txtest::XTopLevel NewClient() const {
    txtest::XTopLevel found;
    for (unsigned long id : txtest::ClientWindows(m_server.Display())) {
      txtest::XTopLevel place;
      if (id == m_window.id || id == m_sheet.id || !txtest::ShownClient(m_server.Display(), id, &place)) continue;
      if (place.width >= 100 && place.height >= 60 && place.width < kWindowWidth) found = place;
    }
    return found;
  }

  // Types a text into the window under the pointer, a key a character.
  void Type(const txtest::XTopLevel& at, const std::string& strText) {
    for (char c : strText) {
      std::string strKey(1, c);
      if (c == '/') strKey = "slash";
      txtest::PressKeyAt(m_server.Display(), at.x + at.width / 2, at.y + kPathEditY, strKey.c_str());
    }
  }

  // The folder dialog from the Browse button, its path replaced by a text, confirmed.
  bool ChooseFolder(const std::string& strFolder, bool bReplace) {
    ClickIn("browse");
    txtest::XTopLevel dialog;
    if (!WaitFor([&] { return (dialog = NewClient()).id != 0; }, 30s)) return false;
    // The path's edit is the dialog's first control, at the top of its client area.
    txtest::ClickAt(m_server.Display(), dialog.x + dialog.width / 2, dialog.y + kPathEditY);
    txtest::PressKeyAt(m_server.Display(), dialog.x + dialog.width / 2, dialog.y + kPathEditY, "End");
    if (bReplace) {
      for (int i = 0; i < 200; ++i)
        txtest::PressKeyAt(m_server.Display(), dialog.x + dialog.width / 2, dialog.y + kPathEditY, "BackSpace");
    }
    Type(dialog, strFolder);
    txtest::PressKeyAt(m_server.Display(), dialog.x + dialog.width / 2, dialog.y + kPathEditY, "Return");
    return WaitFor([&] { return NewClient().id == 0; }, 30s);
  }

  void KeepShot(const char* szName) {
    if (const char* szKeep = std::getenv("TX_KEEP_SCREENSHOTS")) {
      fs::copy_file(txtest::SandboxDir() / "settings.xwd", fs::path(szKeep) / (std::string(szName) + ".xwd"),
                    fs::copy_options::overwrite_existing);
    }
  }

  txtest::WindowManager m_manager;
  pid_t m_pid = -1;
  txtest::XTopLevel m_window;
  txtest::XTopLevel m_sheet;
  std::map<std::string, CPoint> m_places;
  std::map<std::string, CRect> m_rects;
  std::vector<std::string> m_sizes;
};

// With two cameras: the camera chosen on the capture page is the one the window then shows, and
// the burst count raised on the snapshot page is the number of pictures the next burst takes, all
// of that camera.
TEST_F(SettingsE2E, TheSheetFromTheSettingsButtonSwitchesTheCameraAndSetsTheBurst) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "screenshots and pointer steps too slow for their waits under ThreadSanitizer";
#endif
  constexpr int64_t kSecondCamera = 100000000;
  for (auto& [name, value] : m_env) {
    if (name == "TX_SYNTHETIC_CAMERAS") value = "Synthetic Camera 1;Synthetic Camera 2,first=100000000";
  }
  SetCaptureDevice(u"Synthetic Camera 1");
  SetBurstCount(3);
  ASSERT_NO_FATAL_FAILURE(ReadPlaces("2"));
  ASSERT_NO_FATAL_FAILURE(StartAndWait());
  auto previewNumber = [&] { return PreviewFrameNumber(Shot(), Preview()); };
  int64_t nShown = -1;
  ASSERT_TRUE(WaitFor([&] { return (nShown = previewNumber()) >= 0; })) << "the preview shows no camera";
  EXPECT_LT(nShown, kSecondCamera) << "the first camera shows first";

  ASSERT_TRUE(OpenSheet()) << "the sheet did not open from the Settings button";
  // The camera list: a click opens it, a click on the second camera chooses it.
  ASSERT_NO_FATAL_FAILURE(ChooseIn("device", 1));
  ClickIn("ok");
  ASSERT_TRUE(SheetClosed()) << "OK did not close the sheet";
  EXPECT_TRUE(WaitFor([&] { return (nShown = previewNumber()) >= kSecondCamera; }))
      << "the window still shows the first camera: frame " << nShown;

  // Two more pictures a burst.
  ASSERT_TRUE(OpenSheet()) << "the sheet did not open again";
  ClickIn("snapshot-tab");
  // A click lands on what the sheet shows under the pointer: the page's button once it is there.
  SavedRender snapshotPage;
  ASSERT_TRUE(snapshotPage.Read(txtest::SandboxDir() / "snapshot.bin"));
  snapshotPage.only = m_rects["add-burst"];
  int nBad = -1;
  ASSERT_TRUE(WaitFor([&] {
    return (nBad = txtest::Differences(Shot(), snapshotPage, m_sheet.x, m_sheet.y)) == 0;
  })) << "the snapshot page's button is not shown: "
      << nBad << " pixels differ";
  ClickIn("add-burst");
  ClickIn("add-burst");
  ClickIn("ok");
  ASSERT_TRUE(SheetClosed()) << "OK did not close the sheet";
  auto burstCount = [] {
    ULONGLONG ullCount = 0;
    GetBurstCount(&ullCount);
    return ullCount;
  };
  EXPECT_TRUE(WaitFor([&] { return burstCount() == 5; })) << "the burst count stays " << burstCount();

  ASSERT_TRUE(ClickOnce(
      m_window, u"IDR_STD_LARGE_BTN_BURST", [] { return !FilesIn(CaptureFolder(), ".jpg").empty(); }, 120s))
      << "no burst was taken";
  WaitFor([] { return FilesIn(CaptureFolder(), ".jpg").size() >= 5; }, 120s);
  std::this_thread::sleep_for(1s);
  const std::vector<fs::path> pictures = FilesIn(CaptureFolder(), ".jpg");
  EXPECT_EQ(pictures.size(), 5u) << "the count set on the snapshot page, and no more";
  StartupGdiplus();
  for (const fs::path& picture : pictures)
    EXPECT_GE(txtest::FrameNumberIn(picture), kSecondCamera) << picture << ": a picture of the first camera";
  EXPECT_TRUE(Close(m_window, m_pid)) << "the close button ends the program";
}

// A folder that cannot take the captures is refused by message 265, shown above the sheet, which
// stays open; a folder chosen through the folder dialog is what the room lists, none of the old
// folder's files among it, and where the next snapshot goes.
TEST_F(SettingsE2E, TheFolderChosenIsWhatTheRoomListsAndTakesTheNextSnapshotAndOneThatCannotBeWrittenIsRefused) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "screenshots and pointer steps too slow for their waits under ThreadSanitizer";
#endif
  ASSERT_NO_FATAL_FAILURE(ReadPlaces("1"));
  const fs::path next = CaptureFolder() / "next";
  fs::create_directories(next);
  ASSERT_NO_FATAL_FAILURE(StartAndWait());
  // The room lists a snapshot of the first folder; the chosen one holds three pictures.
  ASSERT_TRUE(Snapshot(m_window, u"IDR_STD_LARGE_BTN_SNAPSHOT", [] {
    return !FilesIn(CaptureFolder(), ".jpg").empty();
  })) << "no snapshot";
  ASSERT_TRUE(WaitFor([&] { return Traced("FillFileListView: 1 of 1") > 0; })) << "the room does not list it";
  for (const char* szName : {"a.jpg", "b.jpg", "c.jpg"}) fs::copy_file(FilesIn(CaptureFolder(), ".jpg").at(0), next / szName);

  ASSERT_TRUE(OpenSheet()) << "the sheet did not open from the Settings button";
  // /proc is a folder even root cannot write to.
  ASSERT_TRUE(ChooseFolder("/proc", true)) << "the folder dialog did not close";
  ClickIn("ok");
  txtest::XTopLevel box;
  ASSERT_TRUE(WaitFor([&] { return (box = NewClient()).id != 0; }, 30s)) << "no message refused /proc";
  EXPECT_EQ(txtest::TransientFor(m_server.Display(), box.id), m_sheet.id)
      << "the message belongs to the sheet, which the desktop then keeps it above";
  // Above the sheet: the last of the windows the server stacks where the two overlap.
  {
    const std::vector<txtest::XTopLevel> stack = txtest::MappedTopLevels(m_server.Display());
    auto frameOf = [&](const txtest::XTopLevel& client) {
      for (size_t i = 0; i < stack.size(); ++i) {
        const txtest::XTopLevel& f = stack[i];
        if (f.x <= client.x && f.y <= client.y && f.x + f.width >= client.x + client.width &&
            f.y + f.height >= client.y + client.height && f.width < client.width + 40)
          return static_cast<int>(i);
      }
      return -1;
    };
    EXPECT_GT(frameOf(box), frameOf(m_sheet)) << "the message lies under the sheet";
  }
  Shot();
  KeepShot("folder-refused");
  txtest::PressKeyAt(m_server.Display(), box.x + box.width / 2, box.y + box.height / 2, "Return");
  ASSERT_TRUE(WaitFor([&] { return NewClient().id == 0; }, 30s)) << "the message did not close";
  EXPECT_NE(Sheet().id, 0u) << "the sheet closed on a folder it refused";
  CString strFolder;
  GetVideoWorkFolder(&strFolder);
  EXPECT_EQ(tx::ToUtf8(strFolder.str()), CaptureFolder().string()) << "the refused folder was stored";

  // The dialog starts at the stored folder again: its "next" below it.
  ASSERT_TRUE(ChooseFolder("/next", false)) << "the folder dialog did not close";
  ClickIn("ok");
  ASSERT_TRUE(SheetClosed()) << "OK did not close the sheet";
  GetVideoWorkFolder(&strFolder);
  EXPECT_EQ(tx::ToUtf8(strFolder.str()), next.string());
  EXPECT_TRUE(WaitFor([&] { return Traced("FillFileListView: 3 of 3") > 0; }))
      << "the room does not list the chosen folder's three pictures alone";
  const size_t nBefore = FilesIn(CaptureFolder(), ".jpg").size();
  ASSERT_TRUE(Snapshot(m_window, u"IDR_STD_LARGE_BTN_SNAPSHOT", [&] { return FilesIn(next, ".jpg").size() > 3; }))
      << "no snapshot in the chosen folder";
  EXPECT_EQ(FilesIn(CaptureFolder(), ".jpg").size(), nBefore) << "a snapshot went to the old folder";
  EXPECT_TRUE(WaitFor([&] { return Traced("FillFileListView: 4 of 4") > 0; })) << "the room does not list it";
  EXPECT_EQ(Traced("FillFileListView: 5 of 5"), 0u) << "the room lists the old folder's snapshot too";
  EXPECT_TRUE(Close(m_window, m_pid)) << "the close button ends the program";
}

// Brightness raised on the enhance page brightens the page's live picture, and Cancel gives the
// camera its brightness back; the about page shows the program's version as its render does.
TEST_F(SettingsE2E, BrightnessRaisedShowsInThePagesPictureCancelRestoresItAndTheAboutPageShowsTheVersion) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "screenshots and pointer steps too slow for their waits under ThreadSanitizer";
#endif
  ASSERT_NO_FATAL_FAILURE(ReadPlaces("1"));
  ASSERT_NO_FATAL_FAILURE(StartAndWait());
  ASSERT_TRUE(WaitFor([&] { return PreviewFrameNumber(Shot(), Preview()) >= 0; })) << "the preview shows no camera";
  const double dBefore = MeanLight(Shot(), Preview());

  ASSERT_TRUE(OpenSheet()) << "the sheet did not open from the Settings button";
  ClickIn("enhance-tab");
  CRect rcPage = m_rects["enhance-preview"];
  rcPage.OffsetRect(m_sheet.x, m_sheet.y);
  // Scaled down, the picture's frame number cannot be read: the camera's picture is a lit one.
  double dPage = -1;
  const bool bPageShows = WaitFor([&] { return (dPage = MeanLight(Shot(), rcPage)) > 60; }, 60s);
  KeepShot("enhance");
  ASSERT_TRUE(bPageShows) << "the enhance page shows no camera: " << dPage;
  // The slider's far end: the largest brightness.
  const CRect slider = m_rects["brightness"];
  txtest::ClickAt(m_server.Display(), m_sheet.x + slider.right - 3, m_sheet.y + slider.CenterPoint().y);
  double dBrighter = -1;
  EXPECT_TRUE(WaitFor([&] { return (dBrighter = MeanLight(Shot(), rcPage)) > dPage + 20; }))
      << "the page's picture did not brighten: " << dPage << " then " << dBrighter;
  KeepShot("brighter");
  ClickIn("cancel");
  ASSERT_TRUE(SheetClosed()) << "Cancel did not close the sheet";
  double dAfter = -1;
  EXPECT_TRUE(WaitFor([&] {
    const txtest::Screenshot shot = Shot();
    return PreviewFrameNumber(shot, Preview()) >= 0 && std::abs((dAfter = MeanLight(shot, Preview())) - dBefore) < 8;
  })) << "the brightness stays: " << dBefore << " before, " << dAfter << " after Cancel";

  // The about page as the headless render shows it, the version in its caption.
  ASSERT_TRUE(OpenSheet()) << "the sheet did not open again";
  ClickIn("about-tab");
  SavedRender about;
  ASSERT_TRUE(about.Read(txtest::SandboxDir() / "about.bin"));
  about.only = m_rects["about-caption"];
  int nBad = -1;
  EXPECT_TRUE(WaitFor([&] { return (nBad = txtest::Differences(Shot(), about, m_sheet.x, m_sheet.y)) == 0; }, 30s))
      << nBad << " pixels of the about page's caption differ from its render";
  KeepShot("about");
  CString strVersion;
  GetProductVersion(strVersion);
  EXPECT_FALSE(strVersion.IsEmpty());
  EXPECT_NE(txtest::ReadFile(txtest::SandboxDir() / "about-caption.txt").find(tx::ToUtf8(strVersion.str())),
            std::string::npos);
  ClickIn("cancel");
  ASSERT_TRUE(SheetClosed()) << "Cancel did not close the sheet";
  EXPECT_TRUE(Close(m_window, m_pid)) << "the close button ends the program";
}

// With the count-down on, a snapshot waits for it; switched off in the sheet, the next one is
// taken at once.
TEST_F(SettingsE2E, TheCountDownSwitchedOffInTheSheetMakesTheNextSnapshotImmediate) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "screenshots and pointer steps too slow for their waits under ThreadSanitizer";
#endif
  SetCountDownEnable(TRUE);
  ASSERT_NO_FATAL_FAILURE(ReadPlaces("1"));
  ASSERT_NO_FATAL_FAILURE(StartAndWait());
  const char* szCountDown = "CCountDown: starts";
  ASSERT_TRUE(ClickOnce(m_window, u"IDR_STD_LARGE_BTN_SNAPSHOT", [] {
    return !FilesIn(CaptureFolder(), ".jpg").empty();
  })) << "no snapshot after the count-down";
  EXPECT_EQ(Traced(szCountDown), 1u) << "the snapshot did not wait for the count-down";

  ASSERT_TRUE(OpenSheet()) << "the sheet did not open from the Settings button";
  ClickIn("count-down");
  ClickIn("ok");
  ASSERT_TRUE(SheetClosed()) << "OK did not close the sheet";
  BOOL bCountDown = TRUE;
  EXPECT_TRUE(WaitFor([&] {
    GetCountDownEnable(&bCountDown);
    return !bCountDown;
  })) << "the count-down stays on";
  ASSERT_TRUE(ClickOnce(m_window, u"IDR_STD_LARGE_BTN_SNAPSHOT", [] {
    return FilesIn(CaptureFolder(), ".jpg").size() >= 2;
  })) << "no second snapshot";
  EXPECT_EQ(Traced(szCountDown), 1u) << "the second snapshot waited for a count-down";
  EXPECT_TRUE(Close(m_window, m_pid)) << "the close button ends the program";
}

// On a screen of 1280 x 1024 the window takes its large layout, which raises a size below 640 x 480
// to it: the size list offers none such, and a size it offers is the next snapshot's size.
TEST_F(SettingsE2E, TheLargeWindowOffersTheSizesItKeepsAndTheSizeChosenIsTheNextSnapshotsSize) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "screenshots and pointer steps too slow for their waits under ThreadSanitizer";
#endif
  const std::string strCameras = "Synthetic Camera 1,formats=RGB24:640x480+RGB24:640x360+RGB24:320x240";
  for (auto& [name, value] : m_env) {
    if (name == "TX_SYNTHETIC_CAMERAS") value = strCameras;
  }
  SetCaptureDevice(u"Synthetic Camera 1");
  ASSERT_NO_FATAL_FAILURE(ReadPlaces(strCameras));
  EXPECT_EQ(m_sizes, (std::vector<std::string>{"640 x 360", "640 x 480"}));
  const auto wide = std::find(m_sizes.begin(), m_sizes.end(), "640 x 360");
  ASSERT_NE(wide, m_sizes.end()) << txtest::ReadFile(txtest::SandboxDir() / "settings-places.txt");
  ASSERT_NE(static_cast<int>(wide - m_sizes.begin()), m_places["size-chosen"].x) << "the wide size is chosen already";
  ASSERT_NO_FATAL_FAILURE(StartAndWait());

  ASSERT_TRUE(OpenSheet()) << "the sheet did not open from the Settings button";
  ASSERT_NO_FATAL_FAILURE(ChooseIn("size", static_cast<int>(wide - m_sizes.begin())));
  ClickIn("ok");
  ASSERT_TRUE(SheetClosed()) << "OK did not close the sheet";
  const char* szStarted = "CStandAloneMode::StartPreview() : m_pFxRecWrapper->StartPreview() return : 0";
  ASSERT_TRUE(WaitFor([&] { return Traced(szStarted) >= 2; })) << "the camera did not start again";
  ASSERT_TRUE(Snapshot(m_window, u"IDR_STD_LARGE_BTN_SNAPSHOT", [&] {
    return !FilesIn(CaptureFolder(), ".jpg").empty();
  })) << "no snapshot";
  const fs::path photo = FilesIn(CaptureFolder(), ".jpg").at(0);
  WaitFor([&] { return Probe(photo, "stream=width,height") != ""; }, 10s);
  EXPECT_EQ(Probe(photo, "stream=width,height"), "640,360\n") << "the snapshot is not of the size chosen";
  CString strSize;
  GetDeviceResolution(&strSize);
  EXPECT_EQ(tx::ToUtf8(strSize.str()), "640 x 360");
  EXPECT_TRUE(Close(m_window, m_pid)) << "the close button ends the program";
}

// Below 1280 x 1024 the window takes its small layout, which the smaller capture size keeps.
class SmallScreenSettingsE2E : public SettingsE2E {
 protected:
  SmallScreenSettingsE2E() { m_screen = CSize(1024, 768); }
};

// Another size on the capture page is the size of the next snapshot. (On a larger screen the
// window's large layout raises a size below 640 x 480 to it, and a larger one is the still pin's,
// whose pictures the camera's button takes.)
TEST_F(SmallScreenSettingsE2E, TheSizeChosenIsTheNextSnapshotsSize) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "screenshots and pointer steps too slow for their waits under ThreadSanitizer";
#endif
  SetCaptureDevice(u"Synthetic Camera 1");
  ASSERT_NO_FATAL_FAILURE(ReadPlaces("1"));
  const auto smaller = std::find(m_sizes.begin(), m_sizes.end(), "320 x 240");
  ASSERT_NE(smaller, m_sizes.end()) << txtest::ReadFile(txtest::SandboxDir() / "settings-places.txt");
  const int nChosen = m_places["size-chosen"].x;
  ASSERT_GE(nChosen, 0);
  ASSERT_NE(smaller - m_sizes.begin(), nChosen) << "the smaller size is chosen already";
  ASSERT_NO_FATAL_FAILURE(StartAndWait());

  ASSERT_TRUE(OpenSheet()) << "the sheet did not open from the Settings button";
  ASSERT_NO_FATAL_FAILURE(ChooseIn("size", static_cast<int>(smaller - m_sizes.begin())));
  ClickIn("ok");
  ASSERT_TRUE(SheetClosed()) << "OK did not close the sheet";
  // The camera starts again in the new format.
  const char* szStarted = "CStandAloneMode::StartPreview() : m_pFxRecWrapper->StartPreview() return : 0";
  ASSERT_TRUE(WaitFor([&] { return Traced(szStarted) >= 2; })) << "the camera did not start again";
  ASSERT_TRUE(Snapshot(m_window, u"IDR_STD_SMALL_BTN_SNAPSHOT", [&] {
    return !FilesIn(CaptureFolder(), ".jpg").empty();
  })) << "no snapshot";
  const fs::path photo = FilesIn(CaptureFolder(), ".jpg").at(0);
  WaitFor([&] { return Probe(photo, "stream=width,height") != ""; }, 10s);
  EXPECT_EQ(Probe(photo, "stream=width,height"), "320,240\n") << "the snapshot is not of the size chosen";
  EXPECT_TRUE(Close(m_window, m_pid, u"IDR_STD_SMALL_BTN_CLOSE")) << "the close button ends the program";
}

}  // namespace
