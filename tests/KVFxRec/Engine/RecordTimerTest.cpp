// The recording timer's split, over the writer of the test's own and files of the sizes each case
// needs: when a file splits, the name it moves on to, and a switch that fails.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/base/wstr.h"
#include "tests/KVFxRec/Engine/EngineFixture.h"
#include "tests/support/sandbox.h"

namespace kvtest {
namespace {

namespace fs = std::filesystem;

std::vector<std::u16string> g_splits;
std::vector<HRESULT> g_failures;  // told by WM_KVFXREC_RECORDFAILED

LRESULT SplitProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  if (uMsg == WM_KVFXREC_FILESPLIT) g_splits.push_back(reinterpret_cast<const WCHAR*>(wParam));
  if (uMsg == WM_KVFXREC_RECORDFAILED) g_failures.push_back(static_cast<HRESULT>(wParam));
  return DefWindowProcW(hWnd, uMsg, wParam, lParam);
}

class RecordTimerTest : public KVFxRecTest {
 protected:
  void SetUp() override {
    KVFxRecTest::SetUp();
    Make();
    ASSERT_EQ(S_OK, m_pRec->Initialize());
    WNDCLASSW wc = {};
    wc.lpfnWndProc = SplitProc;
    wc.lpszClassName = u"RecordTimerTestWindow";
    RegisterClassW(&wc);
    m_hNotify = CreateWindowExW(0, wc.lpszClassName, u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(m_hNotify);
    m_pRec->SetNotifyWindow(m_hNotify);
    m_pRec->SetBoundarySize(0);
    g_splits.clear();
    g_failures.clear();
    m_dir = txtest::MakeDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
  }
  void TearDown() override {
    DestroyWindow(m_hNotify);
    KVFxRecTest::TearDown();
  }

  // A seamless recording to base, as the timer sees it.
  void Recording(const std::string& base) {
    KVWMVDumpProfile profile{};
    lstrcpynW(profile.wszOutputFileName, Wide(base).c_str(), 260);
    profile.dwProfileKind = 1;
    profile.dwVBitrate = 123;
    ASSERT_EQ(S_OK, m_pRec->SetProfile(&profile));
    ASSERT_EQ(S_OK, m_pRec->SetSplitSize(10000000));
    m_pEngine->m_nStatus = 2;
    m_pEngine->m_nMode = 2;
  }
  std::u16string Wide(const std::string& name) { return tx::FromUtf8((m_dir / name).string()); }
  // A file of that many bytes, without writing them.
  void Sized(const std::string& name, uintmax_t size) {
    txtest::WriteFile(m_dir / name, "");
    fs::resize_file(m_dir / name, size);
  }
  std::u16string Current() { return m_pEngine->m_szCurrentOutputFile; }

  HWND m_hNotify = nullptr;
  fs::path m_dir;
};

TEST_F(RecordTimerTest, AFileSplitsOnceItComesWithinAMegabyteOfTheSplitSize) {
  Recording("clip.wmv");
  // 10,000,000 - 1,048,576 bytes is still a whole megabyte away.
  Sized("clip.wmv", 8951424);
  m_pEngine->OnRecordTimer();
  EXPECT_TRUE(g_splits.empty());
  EXPECT_EQ(Wide("clip.wmv"), Current());
  Sized("clip.wmv", 8951425);
  m_pEngine->OnRecordTimer();
  ASSERT_EQ(1u, g_splits.size());
  EXPECT_EQ(Wide("clip0.wmv"), g_splits[0]);
  EXPECT_EQ(Wide("clip0.wmv"), Current());
  // The writer finished the file, took the new name with the old encoder settings, and went on.
  CFakeWriter* pWriter = LastWriter();
  ASSERT_TRUE(pWriter);
  EXPECT_EQ((std::vector<DWORD>{KWMD_BLOCK, KWMD_SEND}), pWriter->m_Policies);
  EXPECT_EQ(Wide("clip0.wmv"), std::u16string(pWriter->m_Profiles.back().wszOutputFileName));
  EXPECT_EQ(123u, pWriter->m_Profiles.back().dwVBitrate);
}

TEST_F(RecordTimerTest, TheNextNameNumbersOnFromTheBasePassingOverNamesThatExist) {
  struct Case {
    const char* szBase;
    std::vector<const char*> existing;
    const char* szNext;
  };
  const Case cases[] = {
      {"clip.wmv", {}, "clip0.wmv"},
      {"clip.wmv", {"clip0.wmv"}, "clip1.wmv"},
      {"clip.wmv", {"clip0.wmv", "clip1.wmv", "clip3.wmv"}, "clip2.wmv"},
      {"clip.wmv", {"clip0.wmv/"}, "clip1.wmv"},  // a folder takes the name as a file does
      {"clip", {}, "clip0"},
      {"my.clip.wmv", {}, "my.clip0.wmv"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szBase);
    m_dir = txtest::MakeDir("names");
    for (const std::string name : c.existing) {
      if (name.back() == '/')
        fs::create_directory(m_dir / name.substr(0, name.size() - 1));
      else
        txtest::WriteFile(m_dir / name, "x");
    }
    g_splits.clear();
    Recording(c.szBase);
    Sized(c.szBase, 9500000);
    m_pEngine->OnRecordTimer();
    ASSERT_EQ(1u, g_splits.size());
    EXPECT_EQ(Wide(c.szNext), g_splits[0]);
  }
}

// The old file was finished and the writer takes no new one: nothing would be written while the
// recording seemed to go on, so it stops and the client is told.
TEST_F(RecordTimerTest, AFailedSwitchStopsTheRecordingAndSaysSo) {
  Recording("clip.wmv");
  Sized("clip.wmv", 9500000);
  LastWriter()->m_dwFailingPolicy = KWMD_SEND;
  TakeTrace();
  m_pEngine->OnRecordTimer();
  EXPECT_TRUE(g_splits.empty());
  EXPECT_TRUE(Traced("SetDeliveryPolicy KWMD_SEND Failed with code 0x80004005"));
  EXPECT_EQ((std::vector<HRESULT>{E_FAIL}), g_failures);
  int nStatus = -1, nMode = -1;
  m_pRec->GetCurrentState(&nStatus);
  m_pRec->GetCurrentMode(&nMode);
  EXPECT_EQ(1, nStatus) << "seamless preview goes on";
  EXPECT_EQ(2, nMode);
  EXPECT_EQ((std::vector<DWORD>{KWMD_BLOCK, KWMD_SEND, KWMD_BLOCK}), LastWriter()->m_Policies);
  m_pEngine->OnRecordTimer();
  EXPECT_EQ(1u, g_failures.size()) << "told once";
}

TEST_F(RecordTimerTest, ANextFileThatCannotBeCreatedLeavesTheWriterOnTheOldOne) {
  Recording("clip.wmv");
  Sized("clip.wmv", 9500000);
  // A link into a folder that is not there: the name is free, yet no file can be made under it.
  fs::create_symlink(m_dir / "gone" / "clip0.wmv", m_dir / "clip0.wmv");
  TakeTrace();
  m_pEngine->OnRecordTimer();
  EXPECT_TRUE(g_splits.empty());
  bool bLogged = false;
  for (const std::string& line : TakeTrace()) bLogged |= line.rfind("CreateFile Failed with code 0x8007", 0) == 0;
  EXPECT_TRUE(bLogged);
  EXPECT_TRUE(LastWriter()->m_Policies.empty()) << "the old file is not finished";
  EXPECT_EQ(Wide("clip0.wmv"), Current());
  EXPECT_FALSE(fs::exists(m_dir / "gone"));
}

TEST_F(RecordTimerTest, WithoutASplitSizeAFileNeverSplits) {
  Recording("clip.wmv");
  m_pEngine->m_llSplitSize = 0;
  Sized("clip.wmv", 20000000);
  m_pEngine->OnRecordTimer();
  EXPECT_TRUE(g_splits.empty());
  EXPECT_TRUE(LastWriter()->m_Policies.empty());
}

}  // namespace
}  // namespace kvtest
