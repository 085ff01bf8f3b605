// The main program as a user meets it on an X display (Xvfb) with a synthetic camera and
// microphone: the splash, then the window at its centred or saved place, looking as its headless
// render does; a snapshot and a recording from its buttons; a second start that only raises the
// first; a drag by the caption band that the next start keeps.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "Program/CEffectItem.h"
#include "Program/CFileItem.h"
#include "Program/CPlaybackDlg.h"
#include "Program/CStandAloneMode.h"
#include "Program/Common/RegSetting.h"
#include "Program/Common/SkinPath.h"
#include "Program/Component/IListView.h"
#include "Program/FileKind.h"
#include "Program/IFileBrowserView.h"
#include "Program/Resource.h"
#include "outside/FxRuntime/effect.h"
#include "outside/UILayoutMgr/UILayoutMgr.h"
#include "platform/base/wstr.h"
#include "platform/user/controls_listview.h"
#include "tests/Program/MainFrame/MainFrameFixture.h"
#include "tests/Program/MainFrameCommands/PictureFile.h"
#include "tests/Program/MainFrameCommands/ProgramFolder.h"
#include "tests/e2e/CameraPicture.h"
#include "tests/e2e/MainFramePlaces.h"
#include "tests/e2e/MainProgramFixture.h"
#include "tests/platform/wm/probe.h"
#include "tests/support/child_process.h"
#include "tests/support/sandbox.h"
#include "tests/support/x_desktop.h"
#include "tests/support/xvfb.h"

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
using txtest::MainProgramE2E;
using txtest::Probe;
using txtest::SavedRender;
using txtest::SkinRect;
using txtest::VideoLength;
using txtest::WaitUntilFinished;

// The headless render of the window in the same state, written for the parent: width, height,
// then the pixels; the preview rectangle in the window follows in a file of its own.
TEST_F(MainFrameRender, DISABLED_WriteRender) {
  CMainFrame* pFrame = Open(kScreenWidth, kScreenHeight);
  ASSERT_NE(pFrame->GetStandAloneMode(), nullptr);
  ASSERT_TRUE(pFrame->GetStandAloneMode()->HasCurrentDevice());
  SavedRender::Write(txtest::SandboxDir() / "render.bin", tx::RenderWindow(pFrame->GetSafeHwnd()));
  const RECT& preview = pFrame->GetStandAloneMode()->GetPreviewRect();
  // The shown effect room's thumbnails are rendered over the live picture too.
  RECT room = {};
  const HWND hRoom = pFrame->GetList(CMainFrame::kListFrame)->GetSafeHwnd();
  ::GetClientRect(hRoom, &room);
  ::MapWindowPoints(hRoom, pFrame->GetSafeHwnd(), reinterpret_cast<POINT*>(&room), 2);
  std::string strLive;
  for (const RECT& rc : {preview, room}) {
    strLive += std::to_string(rc.left) + " " + std::to_string(rc.top) + " " + std::to_string(rc.right) + " " +
               std::to_string(rc.bottom) + "\n";
  }
  txtest::WriteFile(txtest::SandboxDir() / "preview.txt", strLive);
  Close();
  std::exit(testing::Test::HasFailure() ? 1 : 0);
}

// Where the window shows a list's item, in window coordinates, with the item's effect file:
// "<list> <x> <y> <path>" a line, for the parent, then the preview rectangle.
TEST_F(MainFrameRender, DISABLED_WriteEffectPlaces) {
  CMainFrame* pFrame = Open(kScreenWidth, kScreenHeight);
  ASSERT_NE(pFrame->GetStandAloneMode(), nullptr);
  txtest::WriteEffectPlaces(pFrame);
  Close();
  std::exit(testing::Test::HasFailure() ? 1 : 0);
}

// Where the file room shows each file, for the parent: "file <x> <y> <path>" in the window.
TEST_F(MainFrameRender, DISABLED_WriteFilePlaces) {
  CMainFrame* pFrame = Open(kScreenWidth, kScreenHeight);
  txtest::WriteFilePlaces(pFrame);
  Close();
  std::exit(testing::Test::HasFailure() ? 1 : 0);
}

// The frame over the capture folder as the parent left it, for the parent: its render
// ("frame.bin") and the file room's rectangle ("room.txt"); and, when a photo is listed, where the
// large playback dialog on it shows each row ("row <x> <y> <path>" in the dialog, "playback.txt")
// and the dialog's render ("playback.bin").
TEST_F(MainFrameRender, DISABLED_WritePlaybackRender) {
  CMainFrame* pFrame = Open(kScreenWidth, kScreenHeight);
  IListView* pRoom = pFrame->GetList(CMainFrame::kListFiles);
  ASSERT_NE(pRoom, nullptr);
  for (int i = 0; i < 3000 && (pRoom->GetItemCount() == 0 || pFrame->IsListBusy(2)); ++i)
    tx::RunMessagesFor(20);
  tx::RunMessagesFor(200);
  SavedRender::Write(txtest::SandboxDir() / "frame.bin", tx::RenderWindow(pFrame->GetSafeHwnd()));
  RECT room = {};
  ::GetClientRect(pRoom->GetSafeHwnd(), &room);
  ::MapWindowPoints(pRoom->GetSafeHwnd(), pFrame->GetSafeHwnd(), reinterpret_cast<POINT*>(&room), 2);
  txtest::WriteFile(txtest::SandboxDir() / "room.txt",
                    std::to_string(room.left) + " " + std::to_string(room.top) + " " +
                        std::to_string(room.right) + " " + std::to_string(room.bottom) + "\n");
  IFileBrowserView* pView = pFrame->GetRecordedFileView();
  CThumbItem* pPhoto = nullptr;
  for (int i = 0; pView && i < pView->GetItemCount() && !pPhoto; ++i) {
    if (pView->GetItem(i) && pView->GetItem(i)->GetKind() == FILE_KIND_PHOTO) pPhoto = pView->GetItem(i);
  }
  if (pPhoto) {
    auto pDlg = std::make_unique<CPlaybackDlg>(pFrame, pFrame->GetLayoutMgr(), pView, pPhoto, 0, TRUE);
    ASSERT_TRUE(pDlg->Create(IDD_PLAYBACK, pFrame));
    pDlg->ShowWindow(SW_SHOW);
    tx::RunMessagesFor(500);
    std::string strOut;
    IListView* pRows = pDlg->GetListView();
    for (int nRow = 0; pRows && nRow < pRows->GetItemCount(); ++nRow) {
      RECT rc = {};
      DWORD_PTR dwData = 0;
      if (!pRows->GetItemRect(nRow, &rc, LVIR_BOUNDS) || !pRows->GetItemData(nRow, &dwData)) continue;
      POINT centre = {(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
      ::MapWindowPoints(pRows->GetSafeHwnd(), pDlg->GetSafeHwnd(), &centre, 1);
      strOut += "row " + std::to_string(centre.x) + " " + std::to_string(centre.y) + " " +
                tx::ToUtf8(reinterpret_cast<CThumbItem*>(dwData)->GetPath().str()) + "\n";
    }
    txtest::WriteFile(txtest::SandboxDir() / "playback.txt", strOut);
    SavedRender::Write(txtest::SandboxDir() / "playback.bin", tx::RenderWindow(pDlg->GetSafeHwnd()));
    pDlg->DestroyWindow();
  }
  Close();
  std::exit(testing::Test::HasFailure() ? 1 : 0);
}

TEST_F(MainProgramE2E, StartsWithTheSplashLooksAsRenderedAndTakesSnapshotsAndRecordings) {
  const pid_t pid = Start();
  txtest::XTopLevel window;
  int nCentred = 0;
  ASSERT_TRUE(WaitForMainWindow(&window, &nCentred)) << "the main window did not appear";
  EXPECT_EQ(nCentred, 1) << "the splash showed in the middle of the screen before the window";
  EXPECT_EQ(window.x, (kScreenWidth - kWindowWidth) / 2) << "centred: nothing was saved";
  EXPECT_EQ(window.y, (kScreenHeight - kWindowHeight) / 2);

  // The snapshot button takes a JPEG of the capture size into the capture folder.
  ASSERT_TRUE(Snapshot(window, u"IDR_STD_LARGE_BTN_SNAPSHOT", [] {
    return !FilesIn(CaptureFolder(), ".jpg").empty();
  })) << "no snapshot was written";
  const std::vector<fs::path> pictures = FilesIn(CaptureFolder(), ".jpg");
  ASSERT_EQ(pictures.size(), 1u);
  EXPECT_EQ(pictures[0].filename().string().rfind("Snapshot_", 0), 0u) << pictures[0];
  EXPECT_EQ(Probe(pictures[0], "stream=width,height"), "640,480\n") << pictures[0];

  // Against the headless render of the same state; the live video and the effect room, whose
  // thumbnails are drawn over it, are not compared.
  {
    txtest::Env renderEnv = {{"DISPLAY", ""},
                             {"TX_DISPLAY_BACKEND", "headless"},
                             {"TX_SYNTHETIC_CAMERAS", "1"},
                             {"TX_SCREEN_SIZE", "1280x1024"}};
    ASSERT_EQ(txtest::WaitChild(txtest::StartChild("MainFrameRender", "WriteRender", renderEnv), 120000), 0);
    SavedRender render;
    ASSERT_TRUE(render.Read(txtest::SandboxDir() / "render.bin"));
    render.masked.resize(2);
    CRect& preview = render.masked[0];
    CRect& room = render.masked[1];
    ASSERT_EQ(std::sscanf(txtest::ReadFile(txtest::SandboxDir() / "preview.txt").c_str(),
                          "%d %d %d %d %d %d %d %d", &preview.left, &preview.top, &preview.right,
                          &preview.bottom, &room.left, &room.top, &room.right, &room.bottom),
              8);
    // The pointer rests on the snapshot button, which shows its hover face: move it into the video.
    txtest::ClickAt(m_server.Display(), window.x + preview.CenterPoint().x,
                    window.y + preview.CenterPoint().y);
    int nBad = -1;
    const std::string shotFile = (txtest::SandboxDir() / "screen.xwd").string();
    // Until the window has settled; a sanitizer build on a loaded machine paints slowly.
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (nBad != 0 && std::chrono::steady_clock::now() < deadline) {
      txtest::Screenshot shot;
      ASSERT_TRUE(txtest::TakeScreenshot(shotFile, &shot));
      nBad = txtest::Differences(shot, render, window.x, window.y);
      std::this_thread::sleep_for(100ms);
    }
    if (const char* szKeep = std::getenv("TX_KEEP_SCREENSHOT")) {
      fs::copy_file(shotFile, szKeep, fs::copy_options::overwrite_existing);
      fs::copy_file(txtest::SandboxDir() / "render.bin", std::string(szKeep) + ".render",
                    fs::copy_options::overwrite_existing);
    }
    EXPECT_EQ(nBad, 0) << "pixels of the window differ from its headless render";
  }

  // Record, then stop: a WMV with video and sound of about the time between. The camera shows
  // by now, so the record button takes the first click.
  ASSERT_TRUE(ClickOnce(window, u"IDR_STD_LARGE_BTN_CAPTURE", [] {
    return !FilesIn(CaptureFolder(), ".wmv").empty();
  })) << "no recording started";
  const auto started = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(5s);
  const std::vector<fs::path> videos = FilesIn(CaptureFolder(), ".wmv");
  ASSERT_EQ(videos.size(), 1u);
  EXPECT_EQ(videos[0].filename().string().rfind("Capture_", 0), 0u) << videos[0];
  // The stop button lies where the record button was; a stopped file has its length.
  const CRect stop = SkinRect(u"IDR_STD_LARGE_BTN_CAPTURE");
  txtest::ClickAt(m_server.Display(), window.x + stop.CenterPoint().x, window.y + stop.CenterPoint().y);
  WaitUntilFinished(videos[0]);
  auto duration = [&] { return VideoLength(videos[0]); };
  const double dRecorded = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  const std::string streams = Probe(videos[0], "stream=codec_type");
  EXPECT_NE(streams.find("video"), std::string::npos) << streams;
  EXPECT_NE(streams.find("audio"), std::string::npos) << streams;
  const double dDuration = duration();
  EXPECT_GT(dDuration, 2.0) << "recorded for " << dRecorded << " s; "
                            << Probe(videos[0], "format=duration,size") << " bytes "
                            << fs::file_size(videos[0]) << " files "
                            << FilesIn(CaptureFolder(), ".wmv").size();
  EXPECT_LT(dDuration, dRecorded + 3.0);
  // The sound runs to the last picture, by the packets' own times: "stream,time,duration" each.
  double dVideoEnd = 0, dAudioEnd = 0, dAudioPacket = 0;
  std::istringstream packets(Probe(videos[0], "stream=index:packet=stream_index,pts_time,duration_time"));
  for (std::string line; std::getline(packets, line);) {
    int nStream = -1;
    double dTime = 0, dLength = 0;
    if (std::sscanf(line.c_str(), "%d,%lf,%lf", &nStream, &dTime, &dLength) < 2) continue;
    double& dEnd = streams.find("video") < streams.find("audio") ? (nStream == 0 ? dVideoEnd : dAudioEnd)
                                                                 : (nStream == 0 ? dAudioEnd : dVideoEnd);
    dEnd = std::max(dEnd, dTime + dLength);
    if (&dEnd == &dAudioEnd) dAudioPacket = dLength;
  }
  EXPECT_GE(dAudioEnd, dVideoEnd - dAudioPacket) << "the sound stops before the picture";

  EXPECT_TRUE(Close(window, pid)) << "the close button ends the program";
}

// The camera goes while it records: what was recorded stays in the capture folder, finished so
// that it plays.
TEST_F(MainProgramE2E, ACameraUnpluggedWhileRecordingLeavesAPlayableFile) {
  const fs::path unplug = txtest::SandboxDir() / "unplug-camera";
  for (auto& [name, value] : m_env) {
    if (name == "TX_SYNTHETIC_CAMERAS") value = "Synthetic Camera 1,unplug=" + unplug.string();
  }
  Start();
  txtest::XTopLevel window;
  ASSERT_TRUE(WaitForMainWindow(&window)) << "the main window did not appear";
  ASSERT_TRUE(WaitUntilReady());
  // The camera shows once the program is ready: the record button takes the first click.
  ASSERT_TRUE(ClickOnce(window, u"IDR_STD_LARGE_BTN_CAPTURE", [] {
    const std::vector<fs::path> videos = FilesIn(CaptureFolder(), ".wmv");
    return !videos.empty() && fs::file_size(videos[0]) > 100000;
  })) << "no recording started";
  const std::vector<fs::path> videos = FilesIn(CaptureFolder(), ".wmv");
  ASSERT_EQ(videos.size(), 1u);
  ASSERT_EQ(txtest::ReadFile(m_trace).find("__StopRecord"), std::string::npos) << "stopped before the unplug";
  txtest::WriteFile(unplug, "");
  // The frame stops the recording before it tells of the lost camera.
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  auto told = [&] { return txtest::ReadFile(m_trace).find("[UI]Device lost received") != std::string::npos; };
  while (std::chrono::steady_clock::now() < deadline && !told()) std::this_thread::sleep_for(100ms);
  ASSERT_TRUE(told()) << "the camera's loss was not handled";
  ASSERT_TRUE(fs::exists(videos[0])) << "the recording was deleted";
  const wmtest::Probe probe = wmtest::ProbeFile(videos[0].string());
  ASSERT_TRUE(probe.ok) << "the file does not play: " << probe.errors;
  ASSERT_TRUE(probe.Video() && probe.Audio());
  EXPECT_GT(probe.duration, 0.5);
  EXPECT_EQ(FilesIn(CaptureFolder(), ".wmv").size(), 1u);
}

TEST_F(MainProgramE2E, ASecondStartRaisesTheFirstAndADraggedWindowIsWhereTheNextStartFindsIt) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "screenshots and pointer steps too slow for their waits under ThreadSanitizer";
#endif
  const pid_t first = Start();
  txtest::XTopLevel window;
  ASSERT_TRUE(WaitForMainWindow(&window));

  const pid_t second = Start();
  EXPECT_EQ(txtest::WaitChild(second, 60000), 0) << "the second start leaves at once";
  EXPECT_EQ(txtest::WaitChild(first, 0), -1) << "the first keeps running";
  const std::vector<txtest::XTopLevel> shown = txtest::MappedTopLevels(m_server.Display());
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.back().id, window.id) << "the first window is on top";

  // Drag by the caption band, left of the title.
  const int nDx = -10;
  const int nDy = -20;
  txtest::XTopLevel moved = window;
  for (int attempt = 0; attempt < 20 && moved.x == window.x; ++attempt) {
    txtest::DragFromTo(m_server.Display(), window.x + 150, window.y + 40, window.x + 150 + nDx,
                       window.y + 40 + nDy);
    std::this_thread::sleep_for(200ms);
    ASSERT_TRUE(WaitForMainWindow(&moved));
  }
  // A slow program can still be working through the drag's queued moves when the window seems
  // at rest: it is done when it reaches the end of the drag, or never moves again.
  for (auto deadline = std::chrono::steady_clock::now() + 30s;
       (moved.x != window.x + nDx || moved.y != window.y + nDy) &&
       std::chrono::steady_clock::now() < deadline;) {
    std::this_thread::sleep_for(200ms);
    ASSERT_TRUE(WaitForMainWindow(&moved));
  }
  EXPECT_EQ(moved.x, window.x + nDx);
  EXPECT_EQ(moved.y, window.y + nDy);
  ASSERT_TRUE(Close(moved, first));

  const pid_t again = Start();
  txtest::XTopLevel reopened;
  ASSERT_TRUE(WaitForMainWindow(&reopened));
  EXPECT_EQ(reopened.x, moved.x) << "the saved corner";
  EXPECT_EQ(reopened.y, moved.y);
  EXPECT_TRUE(Close(reopened, again));
}

// With the count-down switched on in the settings, the burst button shows the count-down in the
// live picture and then takes the configured number of pictures, each a later camera frame.
TEST_F(MainProgramE2E, ABurstAfterTheCountDownTakesTheConfiguredPicturesOfRisingFrames) {
  SetBurstCount(3);
  SetShutterSpeed(0);
  SetCountDownEnable(TRUE);
  const pid_t pid = Start();
  txtest::XTopLevel window;
  ASSERT_TRUE(WaitForMainWindow(&window)) << "the main window did not appear";
  ASSERT_TRUE(WaitUntilReady()) << "the program never finished its start";
  // One click: a second one would start another burst.
  ASSERT_TRUE(ClickOnce(
      window, u"IDR_STD_LARGE_BTN_BURST", [] { return !FilesIn(CaptureFolder(), ".jpg").empty(); }, 120s))
      << "no burst was taken";
  // The rest of the burst follows on its timer.
  // (A sanitizer build on a loaded machine can take many seconds for each.)
  for (int i = 0; i < 1200 && FilesIn(CaptureFolder(), ".jpg").size() < 3; ++i)
    std::this_thread::sleep_for(50ms);
  std::this_thread::sleep_for(1s);
  std::vector<fs::path> pictures = FilesIn(CaptureFolder(), ".jpg");
  ASSERT_EQ(pictures.size(), 3u) << "the configured count, and no more";
  std::sort(pictures.begin(), pictures.end(), [](const fs::path& a, const fs::path& b) {
    return a.filename().string().size() != b.filename().string().size()
               ? a.filename().string().size() < b.filename().string().size()
               : a.filename().string() < b.filename().string();
  });
  const std::string strStem = pictures[0].stem().string();
  EXPECT_EQ(strStem.rfind("Snapshot_", 0), 0u) << strStem;
  EXPECT_EQ(pictures[1].filename().string(), strStem + "_1.jpg");
  EXPECT_EQ(pictures[2].filename().string(), strStem + "_2.jpg");
  StartupGdiplus();
  int64_t nLast = -1;
  for (const fs::path& picture : pictures) {
    EXPECT_EQ(Probe(picture, "stream=width,height"), "640,480\n") << picture;
    const int64_t nNumber = txtest::FrameNumberIn(picture);
    EXPECT_GT(nNumber, nLast) << picture << ": the camera's picture, not the count-down's";
    nLast = nNumber;
  }
  EXPECT_TRUE(Close(window, pid)) << "the close button ends the program";
}

using txtest::CameraPicture;

// The mean difference per pixel between the screen's preview, at its place, and a picture.
double Distance(const txtest::Screenshot& shot, int nLeft, int nTop, const fx::Image& picture,
                const fx::Rect& part = {}) {
  return txtest::Distance(
      [&](int x, int y, uint32_t* pPixel) {
        const int sx = nLeft + x;
        const int sy = nTop + y;
        if (sx < 0 || sy < 0 || sx >= shot.width || sy >= shot.height) return false;
        *pPixel = shot.rgb[static_cast<size_t>(sy) * shot.width + sx];
        return true;
      },
      picture, part);
}

// A frame and an emotion picked in the lists show in the live picture as their own render shows
// them over the camera's; a second click on the frame takes it off again.
TEST_F(MainProgramE2E, EffectsPickedInTheListsShowInThePreviewAndASecondClickClears) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "screenshots and pointer steps too slow for their waits under ThreadSanitizer";
#endif
  txtest::Env renderEnv = {{"DISPLAY", ""},
                           {"TX_DISPLAY_BACKEND", "headless"},
                           {"TX_SYNTHETIC_CAMERAS", "1"},
                           {"TX_SCREEN_SIZE", "1280x1024"}};
  ASSERT_EQ(txtest::WaitChild(txtest::StartChild("MainFrameRender", "WriteEffectPlaces", renderEnv), 120000),
            0);
  struct Place {
    int x = 0;
    int y = 0;
    std::string path;
  };
  std::map<std::string, Place> places;
  CRect preview;
  {
    std::istringstream in(txtest::ReadFile(txtest::SandboxDir() / "places.txt"));
    std::string strName;
    while (in >> strName) {
      if (strName == "preview") {
        in >> preview.left >> preview.top >> preview.right >> preview.bottom;
        continue;
      }
      Place place;
      in >> place.x >> place.y;
      std::getline(in, place.path);
      place.path.erase(0, place.path.find_first_not_of(' '));
      places[strName] = place;
    }
  }
  ASSERT_EQ(places.count("frame"), 1u);
  ASSERT_EQ(places.count("emotion"), 1u);
  ASSERT_EQ(preview.Width(), 640);
  ASSERT_EQ(preview.Height(), 480);

  const fx::Image plain = CameraPicture(640, 480);
  fx::Image framed = plain;
  std::optional<fx::LoadedEffect> frame = fx::LoadEffect(places["frame"].path, 0);
  ASSERT_TRUE(frame) << places["frame"].path;
  fx::Apply(*frame, framed, 0);

  const pid_t pid = Start();
  txtest::XTopLevel window;
  ASSERT_TRUE(WaitForMainWindow(&window)) << "the main window did not appear";
  const std::string shotFile = (txtest::SandboxDir() / "effects.xwd").string();
  // Waits until the preview, within part, is where it should be: showing the effect (nearer to
  // the nearest of its renders than half its distance to the plain camera), or plain again.
  enum class Shows { kEffect, kCamera };
  std::string strLastSeen;  // the last screenshot's distances, for a failure's message
  auto waitUntil = [&](Shows shows, const std::vector<fx::Image>& renders, const fx::Rect& part = {},
                       std::chrono::milliseconds limit = 60s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      txtest::Screenshot shot;
      if (txtest::TakeScreenshot(shotFile, &shot)) {
        const double dPlain = Distance(shot, window.x + preview.left, window.y + preview.top, plain, part);
        double dEffect = 1e9;
        for (const fx::Image& render : renders)
          dEffect = std::min(dEffect,
                             Distance(shot, window.x + preview.left, window.y + preview.top, render, part));
        strLastSeen = "last seen: " + std::to_string(dPlain) + " from the camera's picture, " +
                      std::to_string(dEffect) + " from the effect's";
        if (shows == Shows::kEffect ? dEffect < 12 && dEffect * 2 < dPlain
                                    : dPlain < 12 && dPlain * 2 < dEffect)
          return true;
      }
      std::this_thread::sleep_for(50ms);
    }
    return false;
  };
  ASSERT_TRUE(waitUntil(Shows::kCamera, {})) << "the camera never showed";

  // Clicks an item twice: on, then off. The second click comes after the double-click time: within
  // it, it would be a double click, which the list does not take as a click.
  auto onAndOff = [&](const Place& item, const std::vector<fx::Image>& renders, const char* szName) {
    txtest::ClickAt(m_server.Display(), window.x + item.x, window.y + item.y);
    const auto firstClick = std::chrono::steady_clock::now();
    EXPECT_TRUE(waitUntil(Shows::kEffect, renders)) << szName << " did not show as its own render does; "
                                                    << strLastSeen << "\n"
                                                    << EffectTrace();
    std::this_thread::sleep_until(firstClick + 1s);
    txtest::ClickAt(m_server.Display(), window.x + item.x, window.y + item.y);
    EXPECT_TRUE(waitUntil(Shows::kCamera, renders)) << "the second click did not take " << szName << " off; "
                                                    << strLastSeen << "\n"
                                                    << EffectTrace();
  };
  onAndOff(places["frame"], {framed}, "the frame");

  // A distortion from its tab, as its own render bends the camera's picture.
  ASSERT_EQ(places.count("distortion"), 1u);
  fx::Image distorted = plain;
  std::optional<fx::LoadedEffect> distortion = fx::LoadEffect(places["distortion"].path, 0);
  ASSERT_TRUE(distortion) << places["distortion"].path;
  fx::Apply(*distortion, distorted, 0);
  // The list changes with the tabs' faces: once the Frame tab looks as the render shows it
  // unchosen, a click lands in the distortion list. A click lost on a loaded machine is given again.
  struct Face {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
    uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
  } frameTabOff;
  {
    std::istringstream in(txtest::ReadFile(txtest::SandboxDir() / "frame-tab-off.txt"));
    in >> frameTabOff.left >> frameTabOff.top >> frameTabOff.width >> frameTabOff.height;
    for (uint32_t pixel = 0; in >> pixel;) frameTabOff.pixels.push_back(pixel);
  }
  ASSERT_GT(frameTabOff.width, 0);
  ASSERT_EQ(frameTabOff.pixels.size(), static_cast<size_t>(frameTabOff.width) * frameTabOff.height);
  const CRect tab = SkinRect(u"IDR_STD_LARGE_BTN_TAB_DISTORTION");
  const auto tabDeadline = std::chrono::steady_clock::now() + 60s;
  bool bTabChosen = false;
  while (!bTabChosen && std::chrono::steady_clock::now() < tabDeadline) {
    txtest::ClickAt(m_server.Display(), window.x + tab.CenterPoint().x, window.y + tab.CenterPoint().y);
    for (int i = 0; i < 100 && !bTabChosen; ++i) {
      txtest::Screenshot shot;
      bTabChosen = txtest::TakeScreenshot(shotFile, &shot) &&
                   txtest::Differences(shot, frameTabOff, window.x + frameTabOff.left,
                                       window.y + frameTabOff.top) == 0;
      if (!bTabChosen) std::this_thread::sleep_for(50ms);
    }
  }
  ASSERT_TRUE(bTabChosen) << "the Distortion tab was not chosen";
  onAndOff(places["distortion"], {distorted}, "the distortion");

  // The emotion plays for its time in its place over the camera, one of its pictures at a time;
  // then the plain picture is back.
  std::optional<fx::LoadedEffect> emotion = fx::LoadEffect(places["emotion"].path, 0);
  ASSERT_TRUE(emotion) << places["emotion"].path;
  std::vector<fx::Image> played;
  for (const fx::Image& picture : emotion->pictures) {
    played.push_back(plain);
    fx::DrawInto(played.back(), picture, emotion->spec.place, true);
  }
  // It plays for three seconds only: a loaded machine may take no screenshot in that time, so
  // the click is given again.
  bool bShown = false;
  for (int attempt = 0; attempt < 10 && !bShown; ++attempt) {
    txtest::ClickAt(m_server.Display(), window.x + places["emotion"].x, window.y + places["emotion"].y);
    bShown = waitUntil(Shows::kEffect, played, emotion->spec.place,
                       std::chrono::milliseconds(emotion->spec.duration + 1000));
  }
  EXPECT_TRUE(bShown) << "the emotion did not show as its own render does";
  EXPECT_TRUE(waitUntil(Shows::kCamera, played, emotion->spec.place)) << "the emotion did not end";

  EXPECT_TRUE(Close(window, pid)) << "the close button ends the program";
}

// On a machine the black list names, an avatar at the large capture size asks first.
TEST_F(MainProgramE2E, AnAvatarOnABlackListedMachineShowsTheWarning) {
  txtest::Env renderEnv = {{"DISPLAY", ""},
                           {"TX_DISPLAY_BACKEND", "headless"},
                           {"TX_SYNTHETIC_CAMERAS", "1"},
                           {"TX_SCREEN_SIZE", "1280x1024"}};
  ASSERT_EQ(txtest::WaitChild(txtest::StartChild("MainFrameRender", "WriteEffectPlaces", renderEnv), 120000),
            0);
  int nAvatarX = -1;
  int nAvatarY = -1;
  {
    std::istringstream in(txtest::ReadFile(txtest::SandboxDir() / "places.txt"));
    std::string strLine;
    while (std::getline(in, strLine)) {
      if (strLine.rfind("avatar ", 0) == 0)
        std::sscanf(strLine.c_str(), "avatar %d %d", &nAvatarX, &nAvatarY);
    }
  }
  ASSERT_GE(nAvatarX, 0) << "no avatar is listed";

  // The program's folder: the build's files, and a black list naming this machine.
  const fs::path folder = txtest::ProgramFolderLikeTheBuild("blacklisted-program");
  txtest::WriteFile(folder / "black_list.ini", txtest::BlackListNamingThisMachine());
  for (auto& variable : m_env) {
    if (variable.first == "TX_PROGRAM_DIR") variable.second = folder.string();
  }

  const pid_t pid = Start();
  txtest::XTopLevel window;
  ASSERT_TRUE(WaitForMainWindow(&window)) << "the main window did not appear";
  // The avatar tab, then the avatar, until the question shows: the tab waits for the camera.
  auto question = [&] {
    for (const txtest::XTopLevel& w : txtest::MappedTopLevels(m_server.Display())) {
      // Its template's size with its frame; tooltips are smaller.
      if (w.id != window.id && w.width >= 340 && w.height >= 130 && w.width < kWindowWidth) return w;
    }
    return txtest::XTopLevel{};
  };
  ASSERT_TRUE(WaitUntilReady()) << "the program never finished its start";
  // The avatar tab, once, until the Frame tab, chosen at the start, no longer shows as chosen
  // (the pointer resting on the avatar tab lights it), so that the avatar's click lands in the
  // avatar list; then the avatar, once: a second click would ask again.
  const std::string shotFile = (txtest::SandboxDir() / "avatar.xwd").string();
  auto faceAt = [&](LPCWSTR szTag) -> uint32_t {
    const CRect rect = SkinRect(szTag);
    txtest::Screenshot shot;
    if (!txtest::TakeScreenshot(shotFile, &shot)) return 0xFFFFFFFF;
    const int x = window.x + rect.left + 3, y = window.y + rect.CenterPoint().y;
    if (x < 0 || y < 0 || x >= shot.width || y >= shot.height) return 0xFFFFFFFF;
    return shot.rgb[static_cast<size_t>(y) * shot.width + x];
  };
  const uint32_t chosen = faceAt(u"IDR_STD_LARGE_BTN_TAB_FRAME");
  const CRect tab = SkinRect(u"IDR_STD_LARGE_BTN_TAB_AVATAR");
  txtest::ClickAt(m_server.Display(), window.x + tab.CenterPoint().x, window.y + tab.CenterPoint().y);
  bool bChosen = false;
  for (int i = 0; i < 1200 && !bChosen; ++i) {
    bChosen = faceAt(u"IDR_STD_LARGE_BTN_TAB_FRAME") != chosen;
    if (!bChosen) std::this_thread::sleep_for(100ms);
  }
  ASSERT_TRUE(bChosen) << "the Frame tab still showed as chosen";
  // A press can still be lost while the tab's work goes on in a slow build (the list hears only
  // the release); the list traces each click it takes, and only a click it did not take is
  // given again, so the question is never asked twice.
  auto clicksTaken = [&] {
    const std::string text = fs::exists(m_trace) ? txtest::ReadFile(m_trace) : std::string();
    size_t nCount = 0;
    for (size_t at = text.find("CLibListCtrl::OnClick"); at != std::string::npos;
         at = text.find("CLibListCtrl::OnClick", at + 1))
      ++nCount;
    return nCount;
  };
  txtest::XTopLevel shown;
  for (int attempt = 0; attempt < 5 && !shown.id; ++attempt) {
    const size_t nBefore = clicksTaken();
    txtest::ClickAt(m_server.Display(), window.x + nAvatarX, window.y + nAvatarY);
    bool bTaken = false;
    for (int i = 0; i < 1200 && !shown.id; ++i) {
      std::this_thread::sleep_for(100ms);
      shown = question();
      bTaken = bTaken || clicksTaken() > nBefore;
      // Untaken after twenty seconds: lost.
      if (!bTaken && i >= 200) break;
    }
  }
  ASSERT_NE(shown.id, 0u) << "the avatar warning did not show";
  // A slow build may not have given the new dialog the keyboard yet when the key comes: it is
  // pressed again until the question goes.
  for (int i = 0; i < 300 && question().id; ++i) {
    if (i % 20 == 0) {
      EXPECT_TRUE(txtest::PressKeyAt(m_server.Display(), shown.x + shown.width / 2,
                                     shown.y + shown.height / 2, "Escape"));
    }
    std::this_thread::sleep_for(100ms);
  }
  EXPECT_EQ(question().id, 0u) << "Escape ends the question";
  EXPECT_TRUE(Close(window, pid)) << "the close button ends the program";
}

using txtest::ExpectPrintedNothing;

// On a desktop with a window manager: the taskbar names the window as the window does; a click on
// a list prints nothing; the elapsed time of a recording shows and runs; the minimise button puts
// the window on the taskbar, and its entry brings it back.
TEST_F(MainProgramE2E, OnADesktopItIsTitledQuietShowsTheRecordingTimeAndMinimisesToTheTaskbar) {
  if (!txtest::Installed("openbox")) GTEST_SKIP() << "openbox is not installed";
  txtest::WindowManager manager;
  ASSERT_TRUE(manager.Start(m_server.Display()));
  const std::string output = (txtest::SandboxDir() / "program-output.txt").string();
  const pid_t pid = txtest::StartProgramLogged({m_program.string()}, output, m_env);
  m_started.push_back(pid);
  const std::string& display = m_server.Display();
  txtest::XTopLevel window;
  ASSERT_TRUE(txtest::WaitFor(
      [&] {
        for (unsigned long id : txtest::ClientWindows(display)) {
          txtest::XTopLevel place;
          if (txtest::WindowTitle(display, id) == "Lumisk Webcam" &&
              txtest::ShownClient(display, id, &place) && place.width == kWindowWidth &&
              place.height == kWindowHeight)
            window = place;
        }
        return window.id != 0;
      },
      90s))
      << "no main window titled for the taskbar";
  EXPECT_EQ(txtest::WindowClass(display, window.id).rfind("TXVendaloWebcam", 0), 0u)
      << txtest::WindowClass(display, window.id);
  ASSERT_TRUE(WaitUntilReady()) << "the program never finished its start";

  // A click in the effect room reaches its list, which tells only the trace.
  const CRect room = SkinRect(u"IDR_EFFECT_640x480_ROOM");
  auto traced = [&](const char* szLine) {
    return fs::exists(m_trace) && txtest::ReadFile(m_trace).find(szLine) != std::string::npos;
  };
  ASSERT_TRUE(
      ClickUntil(window, u"IDR_EFFECT_640x480_ROOM", [&] { return traced("CLibListCtrl::OnLButtonUp"); }))
      << "the list never heard the click at " << room.CenterPoint().x << "," << room.CenterPoint().y;
  ExpectPrintedNothing(output);

  // While recording, the label shows white digits on the window's ground, and they change; the
  // live picture, were it over the label, would show its colours there.
  const CRect label = SkinRect(u"IDR_STD_LARGE_CAPTURE_TIME");
  const std::string shotFile = (txtest::SandboxDir() / "elapsed.xwd").string();
  struct Seen {
    std::vector<uint32_t> pixels;
    int nDigits = 0;   // white or nearly so where smoothed
    int nForeign = 0;  // neither the ground nor white over it
  };
  auto look = [&] {
    Seen seen;
    txtest::Screenshot shot;
    if (!txtest::TakeScreenshot(shotFile, &shot)) return seen;
    auto at = [&](int x, int y) {
      return shot.rgb[static_cast<size_t>(window.y + y) * shot.width + window.x + x];
    };
    const uint32_t ground = at(label.left - 3, label.CenterPoint().y);
    for (int y = label.top; y < label.bottom; ++y) {
      for (int x = label.left; x < label.right; ++x) {
        const uint32_t p = at(x, y);
        seen.pixels.push_back(p);
        double lo = 1, hi = 0;
        for (int shift : {16, 8, 0}) {
          const int g = (ground >> shift) & 0xFF, c = (p >> shift) & 0xFF;
          const double t = g == 255 ? 1 : static_cast<double>(c - g) / (255 - g);
          lo = std::min(lo, t);
          hi = std::max(hi, t);
        }
        if (lo > 0.8) ++seen.nDigits;
        if (hi - lo > 0.2 || lo < -0.1) ++seen.nForeign;
      }
    }
    return seen;
  };
  ASSERT_TRUE(ClickOnce(window, u"IDR_STD_LARGE_BTN_CAPTURE", [] {
    return !FilesIn(CaptureFolder(), ".wmv").empty();
  })) << "no recording started";
  Seen first;
  EXPECT_TRUE(txtest::WaitFor([&] { return (first = look()).nDigits > 20 && first.nForeign == 0; }, 60s))
      << "the elapsed time does not show: " << first.nDigits << " digit pixels, " << first.nForeign
      << " of something else";
  if (const char* szKeep = std::getenv("TX_KEEP_SCREENSHOT"))
    fs::copy_file(shotFile, szKeep, fs::copy_options::overwrite_existing);
  EXPECT_TRUE(txtest::WaitFor(
      [&] {
        const Seen now = look();
        return now.nDigits > 20 && now.nForeign == 0 && now.pixels != first.pixels;
      },
      60s))
      << "the elapsed time stands still";
  const CRect stop = SkinRect(u"IDR_STD_LARGE_BTN_CAPTURE");
  txtest::ClickAt(display, window.x + stop.CenterPoint().x, window.y + stop.CenterPoint().y);
  EXPECT_TRUE(txtest::WaitFor([&] { return look().nDigits == 0; }, 60s))
      << "the elapsed time stays after the recording";

  // Minimised: on the taskbar only; the taskbar's entry restores it where it was.
  const CRect mini = SkinRect(u"IDR_STD_LARGE_BTN_MINI");
  txtest::ClickAt(display, window.x + mini.CenterPoint().x, window.y + mini.CenterPoint().y);
  EXPECT_TRUE(txtest::WaitFor([&] { return txtest::IsIconified(display, window.id); }, 60s))
      << "the window is not minimised to the taskbar";
  const std::vector<unsigned long> clients = txtest::ClientWindows(display);
  EXPECT_NE(std::find(clients.begin(), clients.end(), window.id), clients.end()) << "the taskbar lost it";
  ASSERT_TRUE(txtest::ActivateFromTaskbar(display, window.id));
  txtest::XTopLevel restored;
  EXPECT_TRUE(txtest::WaitFor([&] { return txtest::ShownClient(display, window.id, &restored); }, 60s))
      << "the taskbar did not bring it back";
  EXPECT_FALSE(txtest::IsIconified(display, window.id));
  EXPECT_EQ(restored.x, window.x);
  EXPECT_EQ(restored.y, window.y);
  ExpectPrintedNothing(output);
  EXPECT_TRUE(Close(window, pid)) << "the close button ends the program";
}

// The pointer resting on a command button shows the button's tip on the screen after the hover
// delay: a pop-up the window manager knows as a tip, titled by its text, the button's caption.
TEST_F(MainProgramE2E, APointerRestingOnTheBurstButtonShowsItsTipOnTheScreen) {
  if (!txtest::Installed("openbox")) GTEST_SKIP() << "openbox is not installed";
  txtest::WindowManager manager;
  ASSERT_TRUE(manager.Start(m_server.Display()));
  Start();
  txtest::XTopLevel window;
  ASSERT_TRUE(WaitForMainWindow(&window)) << "the main window did not appear";
  ASSERT_TRUE(WaitUntilReady()) << "the program never finished its start";
  const std::string& display = m_server.Display();
  const CPoint burst = SkinRect(u"IDR_STD_LARGE_BTN_BURST").CenterPoint();
  auto tipShown = [&] {
    for (unsigned long id : txtest::ClientWindows(display)) {
      const std::vector<std::string> types = txtest::WindowTypes(display, id);
      txtest::XTopLevel place;
      if (!types.empty() && types.front() == "_NET_WM_WINDOW_TYPE_TOOLTIP" &&
          txtest::ShownClient(display, id, &place))
        return txtest::NetWmName(display, id);
    }
    return std::string();
  };
  std::string tip;
  // Onto the button and a step within it, then at rest; again only if no tip came in a while.
  ASSERT_TRUE(txtest::WaitFor(
      [&] {
        txtest::MovePointerTo(display, window.x + burst.x - 1, window.y + burst.y);
        txtest::MovePointerTo(display, window.x + burst.x, window.y + burst.y);
        return txtest::WaitFor([&] { return !(tip = tipShown()).empty(); }, 20s);
      },
      90s))
      << "no tip over the burst button";
  EXPECT_EQ(tip, "Burst");
}

// The file room as a user meets it: the capture folder's recordings and snapshots at the start,
// a new snapshot at once, everything again after a restart, and Delete moving the chosen file to
// the Trash after the question.
TEST_F(MainProgramE2E, TheFileRoomListsCapturesAtOnceAfterARestartAndDeletesToTheTrash) {
  const std::string source = "ffmpeg -loglevel error -y -f lavfi -i testsrc=size=320x240:rate=15 ";
  ASSERT_EQ(std::system((source + "-t 1 -c:v wmv2 -f asf '" +
                         (CaptureFolder() / "Capture_20260101.wmv").string() + "'")
                            .c_str()),
            0);
  ASSERT_EQ(
      std::system(
          (source + "-frames:v 1 '" + (CaptureFolder() / "Snapshot_20260101.jpg").string() + "'").c_str()),
      0);
  txtest::WriteFile(CaptureFolder() / "notes.txt", "not a capture");
  // How often the program traced the room holding that many files.
  auto listings = [&](int nFiles) {
    return Traced("FillFileListView: " + std::to_string(nFiles) + " of " + std::to_string(nFiles));
  };
  auto waitFor = [](auto done, std::chrono::seconds limit = 90s) { return WaitFor(done, limit); };

  pid_t pid = Start();
  txtest::XTopLevel window;
  ASSERT_TRUE(WaitForMainWindow(&window)) << "the main window did not appear";
  ASSERT_TRUE(WaitUntilReady()) << "the program never finished its start";
  EXPECT_TRUE(waitFor([&] { return listings(2) > 0; }))
      << "the room did not list the recording and the snapshot";
  ASSERT_TRUE(Snapshot(window, u"IDR_STD_LARGE_BTN_SNAPSHOT", [] {
    return FilesIn(CaptureFolder(), ".jpg").size() == 2;
  })) << "no snapshot was written";
  EXPECT_TRUE(waitFor([&] { return listings(3) > 0; })) << "the new snapshot was not listed";
  ASSERT_TRUE(Close(window, pid));

  // Where the room shows each file, from the headless render of the same folder.
  txtest::Env renderEnv = {{"DISPLAY", ""},
                           {"TX_DISPLAY_BACKEND", "headless"},
                           {"TX_SYNTHETIC_CAMERAS", "1"},
                           {"TX_SCREEN_SIZE", "1280x1024"}};
  ASSERT_EQ(txtest::WaitChild(txtest::StartChild("MainFrameRender", "WriteFilePlaces", renderEnv), 120000),
            0);
  int nX = -1, nY = -1;
  {
    std::istringstream in(txtest::ReadFile(txtest::SandboxDir() / "file-places.txt"));
    for (std::string strLine; std::getline(in, strLine);) {
      int x = 0, y = 0;
      char szPath[1024] = {};
      if (std::sscanf(strLine.c_str(), "file %d %d %1023[^\n]", &x, &y, szPath) == 3 &&
          fs::path(szPath).filename() == "Snapshot_20260101.jpg") {
        nX = x;
        nY = y;
      }
    }
  }
  ASSERT_GE(nX, 0) << txtest::ReadFile(txtest::SandboxDir() / "file-places.txt");

  const size_t nBefore = listings(3);
  pid = Start();
  ASSERT_TRUE(WaitForMainWindow(&window)) << "the main window did not appear again";
  ASSERT_TRUE(WaitUntilReady()) << "the program never finished its second start";
  EXPECT_TRUE(waitFor([&] { return listings(3) > nBefore; }))
      << "after a restart the room did not list all three";

  // The snapshot chosen, then Delete; the question is answered with its default button.
  auto messageBox = [&] {
    for (const txtest::XTopLevel& w : txtest::MappedTopLevels(m_server.Display())) {
      if (w.id != window.id && w.width >= 200 && w.height >= 80 && w.width < kWindowWidth) return w;
    }
    return txtest::XTopLevel{};
  };
  txtest::ClickAt(m_server.Display(), window.x + nX, window.y + nY);
  for (int attempt = 0; attempt < 10 && !messageBox().id; ++attempt) {
    txtest::PressKeyAt(m_server.Display(), window.x + nX, window.y + nY, "Delete");
    waitFor([&] { return messageBox().id != 0; }, 5s);
  }
  ASSERT_NE(messageBox().id, 0u) << "Delete asked nothing";
  txtest::AnswerWithReturn(m_server.Display(), messageBox);
  const fs::path trash = Trash();
  EXPECT_TRUE(waitFor([&] { return !fs::exists(CaptureFolder() / "Snapshot_20260101.jpg"); }))
      << "the chosen snapshot is still in the capture folder";
  EXPECT_TRUE(fs::exists(trash / "files" / "Snapshot_20260101.jpg")) << "the snapshot is not in the Trash";
  EXPECT_TRUE(fs::exists(CaptureFolder() / "Capture_20260101.wmv")) << "only the chosen file goes";
  EXPECT_TRUE(waitFor([&] { return listings(2) > 1; })) << "the room still lists the deleted snapshot";
  EXPECT_TRUE(Close(window, pid));
}

// A recording of about three seconds made by the program, then a snapshot; a click on the
// recording in the file room opens the playback dialog, which plays it to its end, seeks where
// its slider is dragged, mutes and unmutes, shows the snapshot when its row is clicked, and deletes
// it to the Trash after asking. The room then looks as its headless render does.
TEST_F(MainProgramE2E, APlaybackDialogPlaysARecordingToItsEndSeeksMutesShowsASnapshotAndDeletesIt) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "screenshots and pointer steps too slow for their waits under ThreadSanitizer";
#endif
  m_env.push_back({"TX_AUDIO_MIXER", "fake"});
  auto traced = [&](const std::string& line) { return Traced(line); };
  auto waitFor = [](auto done, std::chrono::seconds limit = 90s) { return WaitFor(done, limit); };
  auto listed = [&](int nFiles) {
    return traced("FillFileListView: " + std::to_string(nFiles) + " of " + std::to_string(nFiles));
  };
  // The render of a child over the capture folder as it is now.
  auto renderChild = [&] {
    const txtest::Env renderEnv = {{"DISPLAY", ""},
                                   {"TX_DISPLAY_BACKEND", "headless"},
                                   {"TX_SYNTHETIC_CAMERAS", "1"},
                                   {"TX_AUDIO_MIXER", "fake"},
                                   {"TX_SCREEN_SIZE", "1280x1024"}};
    fs::remove(txtest::SandboxDir() / "playback.txt");
    return txtest::WaitChild(txtest::StartChild("MainFrameRender", "WritePlaybackRender", renderEnv), 120000);
  };
  const std::string shotFile = (txtest::SandboxDir() / "screen.xwd").string();
  auto differences = [&](const SavedRender& render, int x, int y) {
    int nBad = -1;
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (nBad != 0 && std::chrono::steady_clock::now() < deadline) {
      txtest::Screenshot shot;
      if (!txtest::TakeScreenshot(shotFile, &shot)) return -1;
      nBad = txtest::Differences(shot, render, x, y);
      std::this_thread::sleep_for(100ms);
    }
    return nBad;
  };

  const pid_t pid = Start();
  txtest::XTopLevel window;
  ASSERT_TRUE(WaitForMainWindow(&window)) << "the main window did not appear";
  ASSERT_TRUE(WaitUntilReady()) << "the program never finished its start";
  ASSERT_TRUE(ClickOnce(window, u"IDR_STD_LARGE_BTN_CAPTURE", [] {
    return !FilesIn(CaptureFolder(), ".wmv").empty();
  })) << "no recording started";
  std::this_thread::sleep_for(3s);  // the length of the recording, not a wait
  const CRect stop = SkinRect(u"IDR_STD_LARGE_BTN_CAPTURE");
  txtest::ClickAt(m_server.Display(), window.x + stop.CenterPoint().x, window.y + stop.CenterPoint().y);
  const fs::path video = FilesIn(CaptureFolder(), ".wmv").at(0);
  WaitUntilFinished(video);
  ASSERT_GT(VideoLength(video), 1.0) << "the recording is too short to seek in";
  ASSERT_TRUE(Snapshot(window, u"IDR_STD_LARGE_BTN_SNAPSHOT", [] {
    return !FilesIn(CaptureFolder(), ".jpg").empty();
  })) << "no snapshot was written";
  const fs::path photo = FilesIn(CaptureFolder(), ".jpg").at(0);
  ASSERT_TRUE(waitFor([&] { return listed(2) > 0; })) << "the room did not list both";

  // Where the room and the dialog show each file, from the headless render of the same folder.
  ASSERT_EQ(renderChild(), 0);
  std::map<std::string, CPoint> roomAt, rowAt;
  {
    std::istringstream rows(txtest::ReadFile(txtest::SandboxDir() / "playback.txt"));
    for (std::string strLine; std::getline(rows, strLine);) {
      int x = 0, y = 0;
      char szPath[1024] = {};
      if (std::sscanf(strLine.c_str(), "row %d %d %1023[^\n]", &x, &y, szPath) == 3)
        rowAt[szPath] = CPoint(x, y);
    }
  }
  ASSERT_EQ(txtest::WaitChild(txtest::StartChild("MainFrameRender", "WriteFilePlaces",
                                                 {{"DISPLAY", ""},
                                                  {"TX_DISPLAY_BACKEND", "headless"},
                                                  {"TX_SYNTHETIC_CAMERAS", "1"},
                                                  {"TX_SCREEN_SIZE", "1280x1024"}}),
                              120000),
            0);
  {
    std::istringstream in(txtest::ReadFile(txtest::SandboxDir() / "file-places.txt"));
    for (std::string strLine; std::getline(in, strLine);) {
      int x = 0, y = 0;
      char szPath[1024] = {};
      if (std::sscanf(strLine.c_str(), "file %d %d %1023[^\n]", &x, &y, szPath) == 3)
        roomAt[szPath] = CPoint(x, y);
    }
  }
  ASSERT_EQ(roomAt.count(video.string()), 1u) << txtest::ReadFile(txtest::SandboxDir() / "file-places.txt");
  ASSERT_EQ(rowAt.count(photo.string()), 1u) << txtest::ReadFile(txtest::SandboxDir() / "playback.txt");
  ASSERT_EQ(rowAt.count(video.string()), 1u) << txtest::ReadFile(txtest::SandboxDir() / "playback.txt");

  // A first click chooses the recording, a second on it opens the dialog, which plays it.
  auto dialog = [&] {
    for (const txtest::XTopLevel& w : txtest::MappedTopLevels(m_server.Display())) {
      if (w.width == 980 && w.height == 640) return w;
    }
    return txtest::XTopLevel{};
  };
  const CPoint recording = roomAt[video.string()];
  for (int attempt = 0; attempt < 10 && !dialog().id; ++attempt) {
    txtest::ClickAt(m_server.Display(), window.x + recording.x, window.y + recording.y);
    waitFor([&] { return dialog().id != 0; }, 3s);
  }
  const txtest::XTopLevel dlg = dialog();
  ASSERT_NE(dlg.id, 0u) << "no playback dialog opened";
  EXPECT_TRUE(waitFor([&] { return traced("CPlaybackDlg : shows " + video.string()) > 0; }));
  EXPECT_TRUE(waitFor([&] { return traced("CPlaybackDlg : played to the end") > 0; }, 120s))
      << "the recording did not play to its end";

  // The seek slider dragged from its start to two thirds of its length.
  const CPoint from(110 + 10, 578 + 12), to(110 + 460 * 2 / 3, 578 + 12);
  txtest::DragFromTo(m_server.Display(), dlg.x + from.x, dlg.y + from.y, dlg.x + to.x, dlg.y + to.y);
  ASSERT_TRUE(waitFor([&] { return traced("CPlaybackDlg : seek to ") > 0; })) << "the drag did not seek";
  {
    const std::string text = txtest::ReadFile(m_trace);
    const size_t at = text.rfind("CPlaybackDlg : seek to ");
    const std::string strTime = text.substr(at + 23, 5);
    EXPECT_NE(strTime, "00:00") << "the time did not move";
  }

  // Mute, then unmute, as the mixer reads back.
  const CPoint mute(20 + 12, 604 + 12);
  txtest::ClickAt(m_server.Display(), dlg.x + mute.x, dlg.y + mute.y);
  EXPECT_TRUE(waitFor([&] { return traced("CPlaybackDlg : mute 1") > 0; })) << "not muted";
  txtest::ClickAt(m_server.Display(), dlg.x + mute.x, dlg.y + mute.y);
  EXPECT_TRUE(waitFor([&] { return traced("CPlaybackDlg : mute 0") > 0; })) << "not unmuted";

  // Play again, then pause: the play button gives way to pause while it plays. A click that
  // comes after the end plays again, and the next one pauses; each is given once it was heard.
  const CPoint play(72 + 22, 538 + 18);
  for (int attempt = 0; attempt < 10 && traced("pause click") == 0; ++attempt) {
    const size_t nPlays = traced("CPlaybackDlg : plays");
    txtest::ClickAt(m_server.Display(), dlg.x + play.x, dlg.y + play.y);
    waitFor([&] { return traced("pause click") > 0 || traced("CPlaybackDlg : plays") > nPlays; }, 30s);
  }
  EXPECT_GT(traced("pause click"), 0u) << "the recording was not paused";

  // Next or previous, by where the list has the snapshot, shows it, as the headless render does.
  const CPoint photoRow = rowAt[photo.string()];
  const CPoint videoRow = rowAt[video.string()];
  const bool bPhotoAfter = photoRow.y > videoRow.y || (photoRow.y == videoRow.y && photoRow.x > videoRow.x);
  const CPoint step = bPhotoAfter ? CPoint(124 + 22, 538 + 18) : CPoint(20 + 22, 538 + 18);
  txtest::ClickAt(m_server.Display(), dlg.x + step.x, dlg.y + step.y);
  EXPECT_TRUE(waitFor([&] { return traced("CPlaybackDlg : shows " + photo.string()) > 0; }))
      << "the snapshot was not shown";
  {
    SavedRender render;
    ASSERT_TRUE(render.Read(txtest::SandboxDir() / "playback.bin"));
    // The button under the pointer shows its hover face, which the render has not.
    render.masked.push_back(CRect(step.x - 22, step.y - 18, step.x + 22, step.y + 18));
    EXPECT_EQ(differences(render, dlg.x, dlg.y), 0) << "the dialog differs from its headless render";
    if (const char* szKeep = std::getenv("TX_KEEP_SCREENSHOTS"))
      fs::copy_file(shotFile, fs::path(szKeep) / "playback.xwd", fs::copy_options::overwrite_existing);
  }
  // Delete, confirmed with the question's default button.
  auto messageBox = [&] {
    for (const txtest::XTopLevel& w : txtest::MappedTopLevels(m_server.Display())) {
      if (w.id != window.id && w.id != dlg.id && w.width >= 200 && w.height >= 80 && w.width < 980) return w;
    }
    return txtest::XTopLevel{};
  };
  const CPoint remove(176 + 50, 538 + 18);
  txtest::ClickAt(m_server.Display(), dlg.x + remove.x, dlg.y + remove.y);
  ASSERT_TRUE(waitFor([&] { return messageBox().id != 0; }, 30s)) << "Delete asked nothing";
  txtest::AnswerWithReturn(m_server.Display(), messageBox);
  const fs::path trash = Trash();
  EXPECT_TRUE(waitFor([&] { return !fs::exists(photo); })) << "the snapshot is still in the capture folder";
  EXPECT_TRUE(fs::exists(trash / "files" / photo.filename())) << "the snapshot is not in the Trash";
  EXPECT_TRUE(fs::exists(video)) << "only the shown file goes";

  // Closed, the dialog leaves the room listing the recording alone, as its render shows it.
  const size_t nOnce = listed(1);
  const CRect close(876, 7, 876 + 92, 7 + 26);
  for (int attempt = 0; attempt < 10 && dialog().id; ++attempt) {
    txtest::ClickAt(m_server.Display(), dlg.x + close.CenterPoint().x, dlg.y + close.CenterPoint().y);
    waitFor([&] { return dialog().id == 0; }, 3s);
  }
  ASSERT_EQ(dialog().id, 0u) << "the dialog did not close";
  EXPECT_TRUE(waitFor([&] { return listed(1) > nOnce; })) << "the room still lists the snapshot";
  ASSERT_EQ(renderChild(), 0);
  {
    SavedRender render;
    ASSERT_TRUE(render.Read(txtest::SandboxDir() / "frame.bin"));
    std::istringstream in(txtest::ReadFile(txtest::SandboxDir() / "room.txt"));
    in >> render.only.left >> render.only.top >> render.only.right >> render.only.bottom;
    ASSERT_FALSE(render.only.IsRectEmpty());
    // The pointer leaves the room's rows for its empty bottom.
    txtest::ClickAt(m_server.Display(), window.x + render.only.CenterPoint().x,
                    window.y + render.only.bottom - 8);
    EXPECT_EQ(differences(render, window.x, window.y), 0) << "the file room differs from its headless render";
  }
  EXPECT_TRUE(Close(window, pid));
}

// The files of the runtime and temporary folders that a process of the suite makes and that nobody
// holds any more: its window-directory entries, temporary names, named objects no process keeps.
std::vector<std::string> Leftovers(pid_t pid) {
  const fs::path tmp = txtest::SandboxDir() / "tmp";
  std::vector<std::string> found;
  std::error_code ec;
  const std::string own = std::to_string(pid) + "-";
  for (const auto& entry : fs::directory_iterator(tmp / ("tx-user-" + std::to_string(getuid())), ec)) {
    if (entry.path().filename().string().rfind(own, 0) == 0) found.push_back(entry.path().string());
  }
  for (const auto& entry : fs::directory_iterator(tmp, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".TMP") == 0) found.push_back(entry.path().string());
  }
  for (const auto& entry : fs::directory_iterator(tmp / ("tx-kernel-" + std::to_string(getuid())), ec)) {
    if (entry.path().filename().string().rfind("o.", 0) != 0) continue;
    const int fd = open(entry.path().c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0) found.push_back(entry.path().string());
    if (fd >= 0) close(fd);
  }
  return found;
}

TEST_F(MainProgramE2E, AProgramThatEndsLeavesNothingInTheRuntimeAndTemporaryFolders) {
  const pid_t pid = Start();
  txtest::XTopLevel window;
  ASSERT_TRUE(WaitForMainWindow(&window)) << "the main window did not appear";
  ASSERT_TRUE(WaitUntilReady());
  ASSERT_TRUE(Close(window, pid));
  EXPECT_EQ(Leftovers(pid), std::vector<std::string>());
}

}  // namespace
