// The extractor as the main program meets it: a process of its own that reports to the main
// window by copy-data, here a window of this test under the main window's class.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Interfaces/ExtractorCopyData.h"
#include "Program/Common/PathAux.h"
#include "platform/base/wstr.h"
#include "platform/shell/shell.h"
#include "platform/user/user.h"
#include "tests/support/child_process.h"
#include "tests/support/sandbox.h"
#include "tests/tools/Pellicant/pack_fixture.h"

namespace {

namespace fs = std::filesystem;

// A copy of one copy-data message. The sender's buffer may be read only while the message is being
// handled, so the text is taken out; bytes keeps the raw length for the check of the NUL.
struct Report {
  ULONG_PTR code;
  std::u16string path;
  DWORD bytes;
};
std::vector<Report> g_reports;

// Records reports in g_reports, which is global because a window procedure has no test object at
// hand. Returning 1 tells the sender that the message was handled.
LRESULT MainWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COPYDATA) {
    const auto* record = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    Report report{record->dwData, {}, record->cbData};
    // The count includes the closing NUL: 12 bytes are 6 units and give 5 characters. The size
    // check keeps a shorter record from wrapping the subtraction.
    if (record->lpData && record->cbData >= sizeof(char16_t))
      report.path.assign(static_cast<const char16_t*>(record->lpData), record->cbData / sizeof(char16_t) - 1);
    g_reports.push_back(report);
    return 1;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

class PellicantE2ETest : public ::testing::Test {
 protected:
  void SetUp() override {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = MainWindowProc;
    wc.lpszClassName = u"TXVendaloWebcam";
    ASSERT_NE(RegisterClassW(&wc), 0);
    m_hMain = CreateWindowExW(0, u"TXVendaloWebcam", u"Lumisk Webcam", WS_POPUP, 0, 0, 200, 100, nullptr, nullptr,
                              nullptr, nullptr);
    ASSERT_NE(m_hMain, nullptr);
    g_reports.clear();
  }
  void TearDown() override { DestroyWindow(m_hMain); }

  // The extractor where the main program looks for it, below the common program files of the
  // program folder.
  static std::string ExtractorPath() {
    // Set only for this lookup and removed again before the extractor starts.
    setenv("TX_PROGRAM_DIR", txtest::ProgramBuildDir().c_str(), 1);
    WCHAR szFolder[MAX_PATH] = {};
    EXPECT_EQ(SHGetFolderPathW(nullptr, CSIDL_PROGRAM_FILES_COMMON, nullptr, SHGFP_TYPE_CURRENT, szFolder), S_OK);
    unsetenv("TX_PROGRAM_DIR");
    return tx::ToUtf8(szFolder) + "/Korvane/Shared Files/Pellicant";
  }
  // Runs the extractor on a pack while this thread answers the main window's messages.
  int RunExtractor(const std::vector<txtest::PackEntry>& entries) {
    fs::path pack = txtest::MakeDir("packs") / "My pack.dzp";
    txtest::WritePack(pack, entries);
    pid_t child = txtest::StartProgram({ExtractorPath(), pack.string()});
    int nExit = -1;
    // A copy-data send blocks until this thread handles it, so waiting for the exit without
    // pumping messages would lock up both sides. PeekMessageW also delivers such sent messages. Up
    // to 6000 rounds with waits of at most 10 ms give about a minute; after that the child is
    // killed and -1 is returned.
    for (int i = 0; i < 6000 && nExit == -1; ++i) {
      MSG msg;
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
      nExit = txtest::WaitChild(child, 0);
    }
    if (nExit == -1) txtest::KillChild(child);
    return nExit;
  }
  HWND m_hMain = nullptr;
};

TEST_F(PellicantE2ETest, ReportsEachInstalledFolderToTheMainWindow) {
  std::vector<txtest::PackEntry> entries = txtest::EmotionFolder("Wink");
  for (const auto& e : txtest::FrameFolder("Lace")) entries.push_back(e);
  ASSERT_EQ(RunExtractor(entries), 0);
  ASSERT_EQ(g_reports.size(), 2u);
  // The expected paths come from the program's own folder functions, so the test fails if
  // extractor and program disagree on where effects live.
  const CString strWink = GetEmotionEffectsFolder() + u"Wink/";
  const CString strLace = GetFrameEffectsFolder() + u"Lace/";
  EXPECT_EQ(g_reports[0].code, COPYDATA_EXTRACTOR_OP_SUCCESS);
  EXPECT_EQ(g_reports[0].path, std::u16string(strWink.GetString()));
  EXPECT_EQ(g_reports[0].bytes, (strWink.GetLength() + 1) * sizeof(char16_t)) << "the path with its NUL";
  EXPECT_EQ(g_reports[1].code, COPYDATA_EXTRACTOR_OP_SUCCESS);
  EXPECT_EQ(g_reports[1].path, std::u16string(strLace.GetString()));
  EXPECT_TRUE(fs::is_regular_file(tx::ToUtf8(strWink.GetString()) + "Wink.fx"));
  EXPECT_TRUE(fs::is_regular_file(tx::ToUtf8(strLace.GetString()) + "frame.png"));
}

TEST_F(PellicantE2ETest, ReportsARefusedPackOnceAndInstallsNothing) {
  std::vector<txtest::PackEntry> entries = txtest::FrameFolder("Lace");
  // The bad entry stands last, behind a complete good effect, so the absence of Lace shows that
  // the pack is refused as a whole.
  entries.push_back({"../../Evil.fx", "kind = frame\n"});
  ASSERT_EQ(RunExtractor(entries), 1);
  ASSERT_EQ(g_reports.size(), 1u);
  EXPECT_EQ(g_reports[0].code, COPYDATA_EXTRACTOR_OP_FAIL);
  EXPECT_FALSE(fs::exists(tx::ToUtf8(GetFrameEffectsFolder().GetString()) + "Lace"));
}

}  // namespace
