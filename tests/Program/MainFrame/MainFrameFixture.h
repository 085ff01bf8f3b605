// The main window as the program opens it, in the test's own process: the application's style
// layout, the frame created at 800 x 545 and its first switch to stand-alone mode, run until
// nothing is due. Message boxes are answered and remembered.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Program/CFileItem.h"
#include "Program/CMainFrame.h"
#include "Program/CStandAloneMode.h"
#include "Program/Common/RegSetting.h"
#include "Program/Common/SkinPath.h"
#include "Program/Component/IListView.h"
#include "Program/Helper/ImageHelper.h"
#include "Program/Resource.h"
#include "outside/UILayoutMgr/UILayoutMgr.h"
#include "platform/base/wstr.h"
#include "platform/user/controls_dialog.h"
#include "platform/user/metrics.h"
#include "platform/user/testing.h"
#include "platform/user/window.h"
#include "tests/support/resource_library.h"
#include "tests/support/sandbox.h"
#include "tests/support/volume_space.h"

namespace txtest {

// Registers the engine, the filters it builds its graphs of, and the player and media-information
// components that make the file thumbnails, as the installer does.
inline void RegisterModules() {
  for (const char* szModule : {"KVWebCameraSource.so", "KVWMVDump.so", "KVFxRec.so", "KVFrameProcessor.so",
                               "KVVideoRegulator.so", "KVTrackFilter.so", "KVEVRWindow.so", "KVPlayer.so",
                               "KVMediaInfo.so"}) {
    const std::string command = "'" + (ProgramBuildDir() / "TXRegSvr").string() + "' '" +
                                (ProgramBuildDir() / szModule).string() + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << szModule;
  }
}

class MainFrameTest : public ResourceLibraryTest {
 protected:
  void SetUp() override {
    ResourceLibraryTest::SetUp();
    setenv("TX_PROGRAM_DIR", ProgramBuildDir().c_str(), 1);
    StartupGdiplus();
    tx::SetDialogScript([this](const tx::DialogRequest& request) -> std::optional<tx::DialogAnswer> {
      if (request.kind != tx::DialogKind::kMessageBox) return std::nullopt;
      m_messages.push_back(request.text);
      m_overlayDuringMessage.push_back(m_pFrame && m_pFrame->GetDlgItem(CMainFrame::kOverlayId) != nullptr);
      return tx::DialogAnswer{m_nMessageAnswer, {}};
    });
  }

  void TearDown() override {
    Close();
    tx::SetDialogScript(nullptr);
    ResourceLibraryTest::TearDown();
  }

  // Opens the frame on a screen of that size and lets its first switch finish.
  CMainFrame* Open(int nScreenWidth, int nScreenHeight) {
    if (!Create(nScreenWidth, nScreenHeight)) return m_pFrame;
    m_pFrame->SwitchMode(CMainFrame::kModeStandAloneSmall, nullptr);
    POINT saved = {-1, -1};
    if (GetStandaloneTopLeft(&saved)) m_pFrame->CenterWindow();
    m_pFrame->ShowWindowEx(SW_SHOW);
    RunUntilSwitched();
    return m_pFrame;
  }

  // The frame's window alone, before its first switch.
  bool Create(int nScreenWidth, int nScreenHeight) {
    tx::SetVirtualScreenSize(nScreenWidth, nScreenHeight);
    WCHAR szLayoutFolder[MAX_PATH] = {};
    WCHAR szSkinFolder[MAX_PATH] = {};
    GetSkinLayoutFolder(szLayoutFolder);
    GetSkinFolder(szSkinFolder);
    m_pHolder = std::make_unique<CUILayoutMgr>(
        szLayoutFolder, (CString(szSkinFolder) + u"DefaultStyle.xml").GetString(), nullptr, nullptr);
    WNDCLASSW wc = {};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"TXVendaloWebcam";
    RegisterClassW(&wc);
    m_pFrame = new CMainFrame;
    m_pFrame->SetLayoutHolder(m_pHolder.get());
    if (!m_pFrame->CreateEx(0, u"TXVendaloWebcam", u"Lumisk Webcam", WS_POPUP | WS_CLIPCHILDREN | WS_SYSMENU,
                            0, 0, CMainFrame::kLayoutWidth, CMainFrame::kLayoutHeight, nullptr, nullptr)) {
      ADD_FAILURE() << "the frame's window was not made";
      return false;
    }
    return true;
  }

  // Runs the frame's messages until done answers true or the seconds have passed; false then.
  bool WaitFor(const std::function<bool()>& done, int nSeconds = 30) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(nSeconds);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      tx::RunMessagesFor(20);
    }
    return true;
  }

  // The staged updates run by posted messages and the first unchanged paint.
  void RunUntilSwitched() {
    for (int i = 0; i < 200 && m_pFrame && (m_pFrame->IsSwitching() || m_pFrame->IsFirstPaintPending());
         ++i) {
      tx::RunMessagesFor(10);
    }
    tx::RunUntilIdle();
  }

  void Close() {
    if (!m_pFrame) return;
    if (m_pFrame->GetSafeHwnd()) m_pFrame->DestroyWindow();
    delete m_pFrame;
    m_pFrame = nullptr;
    CMainFrame::ReleaseModeRegions();
    m_pHolder.reset();
    tx::RunUntilIdle();
  }

  // The full paths the recorded-file list shows, in its order.
  std::vector<CString> ListedFiles() const {
    std::vector<CString> paths;
    IListView* pList = m_pFrame ? m_pFrame->GetList(CMainFrame::kListFiles) : nullptr;
    for (int i = 0, nCount = pList ? pList->GetItemCount() : 0; i < nCount; ++i) {
      DWORD_PTR dwData = 0;
      if (!pList->GetItemData(i, &dwData)) continue;
      if (const auto* pItem = dynamic_cast<const CFileItem*>(reinterpret_cast<const CThumbItem*>(dwData)))
        paths.push_back(pItem->GetFullPath());
    }
    return paths;
  }

  std::unique_ptr<CUILayoutMgr> m_pHolder;
  CMainFrame* m_pFrame = nullptr;
  std::vector<std::u16string> m_messages;
  // The button every message box is answered with.
  int m_nMessageAnswer = IDOK;
  std::vector<bool> m_overlayDuringMessage;
};

// The frame over a synthetic camera, with the installed modules, a capture folder of the test's
// own, no count-down and a disk with room to spare.
class CameraFrameTest : public MainFrameTest {
 protected:
  // The synthetic cameras as TX_SYNTHETIC_CAMERAS lists them.
  explicit CameraFrameTest(const char* szCameras = "1") : m_szCameras(szCameras) {}

  void SetUp() override {
    // A child keeps the cameras its parent gave it.
    setenv("TX_SYNTHETIC_CAMERAS", m_szCameras, 0);
    MainFrameTest::SetUp();
    RegisterModules();
    m_folder =
        MakeDir("captures-" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
    SetVideoWorkFolder(tx::FromUtf8(m_folder.string()).c_str());
    SetCountDownEnable(FALSE);
    SetUserFreeSpace(1ULL << 40);
  }

  void TearDown() override {
    MainFrameTest::TearDown();
    RestoreFreeSpace();
  }

  bool Enabled(UINT nId) const {
    CWnd* pWnd = m_pFrame->GetDlgItem(static_cast<int>(nId));
    return pWnd && pWnd->IsWindowEnabled();
  }
  bool SnapshotEnabled() const { return Enabled(IDC_BUTTON_SNAPSHOT); }

  // The window with its camera showing and the capture buttons on.
  CMainFrame* OpenWithCamera() {
    CMainFrame* pFrame = Open(1024, 768);
    EXPECT_TRUE(pFrame && pFrame->GetStandAloneMode() && pFrame->GetStandAloneMode()->HasCurrentDevice());
    EXPECT_TRUE(WaitFor([this] { return SnapshotEnabled(); })) << "the capture buttons stayed off";
    return pFrame;
  }

  std::filesystem::path m_folder;

 private:
  const char* m_szCameras;
};

}  // namespace txtest
