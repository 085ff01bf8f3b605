// What the main window answers to copy-data from the filter and the extractor, with the records
// built here by hand, and the import command that starts the extractor.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Interfaces/ExtractorCopyData.h"
#include "Interfaces/WCSShareMemory.h"
#include "Program/CEffectItem.h"
#include "Program/CMainFrame.h"
#include "Program/Common/PathAux.h"
#include "platform/base/wstr.h"
#include "platform/user/messages.h"
#include "tests/Program/MainFrame/MainFrameFixture.h"
#include "tests/support/child_process.h"

namespace fs = std::filesystem;

namespace {

// The record starts zeroed, so what remains after each copied name ends it. Both names must be
// shorter than their arrays, because std::copy does not check the room.
WCSHandOverRecord HandOver(const std::u16string& strInfo, const std::u16string& strInstance) {
  WCSHandOverRecord record = {};
  std::copy(strInfo.begin(), strInfo.end(), record.szInfoFilePath);
  std::copy(strInstance.begin(), strInstance.end(), record.szInstanceName);
  return record;
}

// SendMessageW returns only once the window has answered, so the data may live on the caller's
// stack. The answer is 1 for a record taken and 0 for one refused.
LRESULT SendCopyData(CWnd* pWnd, DWORD dwCode, const void* pData, DWORD cbData) {
  COPYDATASTRUCT cds = {};
  cds.dwData = dwCode;
  cds.cbData = cbData;
  cds.lpData = const_cast<void*>(pData);
  return ::SendMessageW(pWnd->GetSafeHwnd(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
}

LRESULT SendRecord(CWnd* pWnd, DWORD dwCode, const std::u16string& strInstance,
                   const std::u16string& strInfo = u"/tmp/KVWCS1.tmp") {
  const WCSHandOverRecord record = HandOver(strInfo, strInstance);
  return SendCopyData(pWnd, dwCode, &record, sizeof record);
}

// The length counts bytes and includes the ending zero: "/tmp/" has 5 characters and goes as 12
// bytes.
LRESULT SendFolder(CWnd* pWnd, const std::u16string& strFolder) {
  return SendCopyData(pWnd, COPYDATA_EXTRACTOR_OP_SUCCESS, strFolder.c_str(),
                      static_cast<DWORD>((strFolder.size() + 1) * sizeof(char16_t)));
}

// The mode changes waiting in the frame's queue, taken out.
std::vector<LPARAM> TakeQueuedModeChanges(CWnd* pWnd) {
  // Only WM_CHANGE_MODE is taken, so other messages stay queued. Once removed, the changes are
  // never carried out, which lets a test look at the request without the switch running.
  std::vector<LPARAM> targets;
  MSG msg;
  while (::PeekMessageW(&msg, pWnd->GetSafeHwnd(), WM_CHANGE_MODE, WM_CHANGE_MODE, PM_REMOVE))
    targets.push_back(msg.lParam);
  return targets;
}

class CopyDataTest : public txtest::MainFrameTest {
 protected:
  // The frame as started, with the start's own messages (no camera here) forgotten.
  CMainFrame* OpenStarted() {
    CMainFrame* pFrame = Open(1024, 768);
    // The two lists belong together by index, so they are emptied together.
    m_messages.clear();
    m_overlayDuringMessage.clear();
    return pFrame;
  }
};

TEST_F(CopyDataTest, TheFirstHandOverBindsItsInstanceAndOnlyThatOneIsHeardUntilItQuits) {
  CMainFrame* pFrame = OpenStarted();
  ASSERT_NE(pFrame, nullptr);
  // The answer comes at once, while the mode change itself is only queued, with 0 as its target.
  // Binding and path are set before the switch runs.
  EXPECT_EQ(SendRecord(pFrame, CHANGETOIMMODE, u"KVWebCamera", u"/tmp/KVWCS-A.tmp"), 1);
  EXPECT_EQ(pFrame->GetBoundInstanceName(), CString(u"KVWebCamera"));
  EXPECT_EQ(pFrame->GetIMInfoPath(), CString(u"/tmp/KVWCS-A.tmp"));
  EXPECT_EQ(TakeQueuedModeChanges(pFrame), std::vector<LPARAM>{0});

  // Another instance, also one differing only in case, changes nothing.
  for (const char16_t* szOther : {u"KVWebCamera_0", u"kvwebcamera"}) {
    EXPECT_EQ(SendRecord(pFrame, CHANGETOIMMODE, szOther, u"/tmp/KVWCS-B.tmp"), 0) << tx::ToUtf8(szOther);
  }
  EXPECT_EQ(pFrame->GetIMInfoPath(), CString(u"/tmp/KVWCS-A.tmp"));
  EXPECT_TRUE(TakeQueuedModeChanges(pFrame).empty());
  EXPECT_EQ(pFrame->GetBoundInstanceName(), CString(u"KVWebCamera"));
}

TEST_F(CopyDataTest, AQuitOutsideIMModeIsRefusedAndBindsNothing) {
  CMainFrame* pFrame = OpenStarted();
  ASSERT_NE(pFrame, nullptr);
  // No hand-over came before, so there is nothing to quit. If the refused quit bound its instance
  // all the same, the hand-over of KVWebCamera_1 below would be turned away.
  EXPECT_EQ(SendRecord(pFrame, QUITMSG, u"KVWebCamera"), 0);
  EXPECT_TRUE(pFrame->GetBoundInstanceName().IsEmpty());
  EXPECT_TRUE(TakeQueuedModeChanges(pFrame).empty());
  // A later hand-over of another instance is still heard.
  EXPECT_EQ(SendRecord(pFrame, CHANGETOIMMODE, u"KVWebCamera_1"), 1);
}

TEST_F(CopyDataTest, AQuitBeforeTheHandOverIsCarriedOutIsHeardAndFreesTheBinding) {
  CMainFrame* pFrame = OpenStarted();
  ASSERT_NE(pFrame, nullptr);
  EXPECT_EQ(SendRecord(pFrame, CHANGETOIMMODE, u"KVWebCamera"), 1);
  // Only the bound instance may end the session, even while its hand-over is still waiting in the
  // queue.
  EXPECT_EQ(SendRecord(pFrame, QUITMSG, u"KVWebCamera_0"), 0);
  EXPECT_EQ(SendRecord(pFrame, QUITMSG, u"KVWebCamera"), 1);
  EXPECT_TRUE(pFrame->GetBoundInstanceName().IsEmpty());
  // The quit is queued behind the hand-over and does not replace it, so the frame would carry out
  // both in turn and end in the small stand-alone mode.
  EXPECT_EQ(TakeQueuedModeChanges(pFrame), (std::vector<LPARAM>{0, CMainFrame::kModeStandAloneSmall}));
  EXPECT_EQ(SendRecord(pFrame, CHANGETOIMMODE, u"KVWebCamera_0"), 1);
}

TEST_F(CopyDataTest, AHandOverWhoseInformationFileCannotBeUsedEndsInStandAloneModeAndBindsNoLonger) {
  CMainFrame* pFrame = OpenStarted();
  ASSERT_NE(pFrame, nullptr);
  const fs::path truncated = txtest::SandboxDir() / "KVWCS-cut.tmp";
  // 100 bytes are too few for an information file. The hand-over is still answered with 1, because
  // the file's content only matters once the queued switch runs.
  txtest::WriteFile(truncated, std::string(100, '\x01'));
  EXPECT_EQ(SendRecord(pFrame, CHANGETOIMMODE, u"KVWebCamera", tx::FromUtf8(truncated.string())), 1);
  RunUntilSwitched();
  // The failed switch is followed by one back to stand-alone mode, so the end is awaited for up to
  // 200 rounds and not expected right after the first switch.
  for (int i = 0; i < 200 && (pFrame->IsSwitching() || !IsStandAloneMode(pFrame->GetCurMode())); ++i)
    tx::RunMessagesFor(10);
  EXPECT_TRUE(IsStandAloneMode(pFrame->GetCurMode())) << pFrame->GetCurMode();
  EXPECT_FALSE(pFrame->IsSwitching());
  EXPECT_TRUE(pFrame->GetBoundInstanceName().IsEmpty());
  // Another instance is accepted only because the failed hand-over gave its binding up.
  EXPECT_EQ(SendRecord(pFrame, CHANGETOIMMODE, u"KVWebCamera_0"), 1);
}

TEST_F(CopyDataTest, RecordsOfAnotherSizeOrWithUnendedNamesAreRefusedAndBindNothing) {
  CMainFrame* pFrame = OpenStarted();
  ASSERT_NE(pFrame, nullptr);
  // Each of these two records has one array filled to its last element, so no ending zero can be
  // found inside it. The other field is valid, which pins the refusal on the filled one.
  WCSHandOverRecord unendedInfo = HandOver(u"", u"KVWebCamera");
  std::fill(std::begin(unendedInfo.szInfoFilePath), std::end(unendedInfo.szInfoFilePath), u'a');
  WCSHandOverRecord unendedName = HandOver(u"/tmp/KVWCS1.tmp", u"");
  std::fill(std::begin(unendedName.szInstanceName), std::end(unendedName.szInstanceName), u'b');
  // All zeros and two bytes too long, so a size check that only asks for enough bytes would let it
  // through.
  std::vector<BYTE> longer(sizeof(WCSHandOverRecord) + 2, 0);
  const WCSHandOverRecord good = HandOver(u"/tmp/KVWCS1.tmp", u"KVWebCamera");
  const struct {
    const char* szCase;
    const void* pData;
    DWORD cbData;
  } kCases[] = {
      {"no data", nullptr, sizeof(WCSHandOverRecord)},
      {"empty", &good, 0},
      {"one byte short", &good, sizeof(WCSHandOverRecord) - 1},
      {"two bytes long", longer.data(), static_cast<DWORD>(longer.size())},
      {"information path without its end", &unendedInfo, sizeof unendedInfo},
      {"instance name without its end", &unendedName, sizeof unendedName},
  };
  // Both codes carry the same record and must check it alike, before any of its names is used.
  for (DWORD dwCode : {static_cast<DWORD>(CHANGETOIMMODE), static_cast<DWORD>(QUITMSG)}) {
    for (const auto& c : kCases) {
      EXPECT_EQ(SendCopyData(pFrame, dwCode, c.pData, c.cbData), 0) << c.szCase << " code " << dwCode;
      EXPECT_TRUE(pFrame->GetBoundInstanceName().IsEmpty()) << c.szCase;
    }
  }
  // Looked at after all the cases, so a path or a mode change left by any one of them would show.
  EXPECT_TRUE(pFrame->GetIMInfoPath().IsEmpty());
  EXPECT_TRUE(TakeQueuedModeChanges(pFrame).empty());
}

TEST_F(CopyDataTest, AHandOverDuringARunningSwitchStopsItAndLeavesOneModeChangeQueued) {
  CMainFrame* pFrame = OpenStarted();
  ASSERT_NE(pFrame, nullptr);
  // A stand-alone switch between its posted steps.
  ASSERT_EQ(pFrame->SwitchMode(CMainFrame::kModeStandAloneLarge, nullptr), 2);
  ASSERT_TRUE(pFrame->IsSwitching());
  EXPECT_EQ(SendRecord(pFrame, CHANGETOIMMODE, u"KVWebCamera"), 1);
  // The running switch is not cut off inside the message; it is only asked to stop and does so
  // when its next step comes up.
  EXPECT_TRUE(pFrame->IsAbortRequested());
  // A second request while the abort is still pending replaces the queued change.
  EXPECT_EQ(SendRecord(pFrame, CHANGETOIMMODE, u"KVWebCamera"), 1);
  const std::vector<LPARAM> queued = TakeQueuedModeChanges(pFrame);
  // Two accepted requests leave a single entry, unlike a quit after a hand-over, which adds a
  // second.
  EXPECT_EQ(queued, std::vector<LPARAM>{0});
  // The running switch stops at its next step.
  tx::RunUntilIdle();
  // The queued change was taken out above, so running the messages only lets the old switch stop
  // and clear its abort request.
  EXPECT_FALSE(pFrame->IsSwitching());
  EXPECT_FALSE(pFrame->IsAbortRequested());
}

TEST_F(CopyDataTest, ExtractorReportsBeforeTheFirstSwitchHasEndedAreDropped) {
  // Create leaves the frame before the end of its first switch, where OpenStarted would already be
  // past it.
  ASSERT_TRUE(Create(1024, 768));
  ASSERT_TRUE(m_pFrame->IsDuringInitialize());
  EXPECT_EQ(SendFolder(m_pFrame, u"/tmp/Emotion effects/Confetti/"), 0);
  // Dropped means that the user is not told of the failure either, hence the empty message list
  // below.
  EXPECT_EQ(SendCopyData(m_pFrame, COPYDATA_EXTRACTOR_OP_FAIL, nullptr, 0), 0);
  EXPECT_TRUE(m_pFrame->GetExtractorPath().IsEmpty());
  EXPECT_TRUE(m_messages.empty());
}

TEST_F(CopyDataTest, ExtractorReportsAreHandledOnceStartedAndMalformedFoldersRefused) {
  CMainFrame* pFrame = OpenStarted();
  ASSERT_NE(pFrame, nullptr);
  ASSERT_FALSE(pFrame->IsDuringInitialize());
  EXPECT_EQ(SendFolder(pFrame, u"/tmp/Emotion effects/Confetti/"), 1);
  EXPECT_EQ(pFrame->GetExtractorPath(), CString(u"/tmp/Emotion effects/Confetti/"));

  // Four characters without an ending zero, though the byte count is even and the pointer valid.
  const char16_t unended[] = {u'/', u't', u'm', u'p'};
  const char16_t empty[] = {0};
  // Seven characters and the zero take 16 bytes. Sent as 15, the data is not a whole number of
  // characters.
  const char16_t odd[] = u"/tmp/x/";
  const struct {
    const char* szCase;
    const void* pData;
    DWORD cbData;
  } kCases[] = {
      {"no data", nullptr, 8},
      {"no end", unended, sizeof unended},
      {"empty name", empty, sizeof empty},
      {"odd length", odd, sizeof odd - 1},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(SendCopyData(pFrame, COPYDATA_EXTRACTOR_OP_SUCCESS, c.pData, c.cbData), 0) << c.szCase;
  }
  // The refused reports must not overwrite the folder taken from the good one.
  EXPECT_EQ(pFrame->GetExtractorPath(), CString(u"/tmp/Emotion effects/Confetti/"));
  EXPECT_TRUE(m_messages.empty());

  // A failed unpacking is told to the user.
  EXPECT_EQ(SendCopyData(pFrame, COPYDATA_EXTRACTOR_OP_FAIL, nullptr, 0), 1);
  ASSERT_EQ(m_messages.size(), 1u);
  EXPECT_NE(tx::ToUtf8(m_messages[0]).find("could not be imported"), std::string::npos)
      << tx::ToUtf8(m_messages[0]);
  // The frame has to be covered by its overlay while the message box is open, not only afterwards.
  EXPECT_TRUE(m_overlayDuringMessage[0]);
}

// The import command with a stand-in extractor that writes down its arguments.
class ImportPackTest : public CopyDataTest {
 protected:
  void SetUp() override {
    CopyDataTest::SetUp();
    m_common = txtest::MakeDir("common");
    fs::create_directories(m_common / "Korvane" / "Shared Files");
    m_args = txtest::SandboxDir() / "extractor.args";
    // Arguments waits for this file to appear, so one left from before would be read as the new
    // result.
    fs::remove(m_args);
    const fs::path extractor = m_common / "Korvane" / "Shared Files" / "Pellicant";
    // Each argument is written in its own brackets, so a path split at a blank would show as
    // "[Party][emotions.DZP]". The text goes to a ".part" file that is then renamed, so a waiting
    // reader never finds it half written.
    txtest::WriteFile(extractor, "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]' \"$a\"; done > '" +
                                     m_args.string() + ".part'\nmv '" + m_args.string() + ".part' '" +
                                     m_args.string() + "'\n");
    // The script needs its execute bits, or it could not be started as a program.
    chmod(extractor.c_str(), 0755);
    setenv("TX_PROGRAM_FILES_COMMON_DIR", m_common.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("TX_PROGRAM_FILES_COMMON_DIR");
    CopyDataTest::TearDown();
  }

  // Answers the file dialog with the path, and, while it is open, hands over a camera.
  void ChoosePack(const std::u16string& strPath) {
    // Replaces the script in use until now, so messages shown from here on are collected by this
    // one, which does not record the overlay. The path is captured by value because the dialog
    // opens after ChoosePack has returned.
    tx::SetDialogScript([this, strPath](const tx::DialogRequest& request) -> std::optional<tx::DialogAnswer> {
      if (request.kind == tx::DialogKind::kOpenFile) {
        m_filter = request.text;
        m_handOverDuringDialog = SendRecord(m_pFrame, CHANGETOIMMODE, u"KVWebCamera");
        m_overlayDuringDialog = m_pFrame->IsModalOverlayShown();
        // An empty path plays the user pressing Cancel.
        return strPath.empty() ? tx::DialogAnswer{FALSE, {}} : tx::DialogAnswer{TRUE, strPath};
      }
      if (request.kind == tx::DialogKind::kMessageBox) m_messages.push_back(request.text);
      return tx::DialogAnswer{IDOK, {}};
    });
  }

  std::string Arguments() {
    // Messages keep running during the wait, for at most 1000 rounds. If the file never comes, the
    // comparison in the caller fails.
    for (int i = 0; i < 1000 && !fs::exists(m_args); ++i) tx::RunMessagesFor(10);
    return txtest::ReadFile(m_args);
  }

  fs::path m_common;
  fs::path m_args;
  std::u16string m_filter;
  // Starts at -1, which is neither accepted nor refused, so a dialog that never opened cannot pass
  // for a refusal.
  LRESULT m_handOverDuringDialog = -1;
  bool m_overlayDuringDialog = false;
};

TEST_F(ImportPackTest, AChosenPackGoesToTheExtractorAsOneArgumentAndHandOversWaitMeanwhile) {
  CMainFrame* pFrame = OpenStarted();
  ASSERT_NE(pFrame, nullptr);
  // A name with blanks, and one with quotes and backslashes, each arrive whole.
  for (const char* szName : {"Party emotions.DZP", "Say \"cheese\" \\ back\\\".dzp"}) {
    // Removes the arguments of the previous pack; otherwise the second round would read the first
    // one's. The first name ends in ".DZP", so the extension has to be accepted in capitals too.
    fs::remove(m_args);
    const fs::path pack = txtest::MakeDir("my packs") / szName;
    txtest::WriteFile(pack, "PK");
    ChoosePack(tx::FromUtf8(pack.string()));
    pFrame->ImportEffectPack();
    EXPECT_EQ(tx::ToUtf8(m_filter), "Lumisk effect pack (*.dzp)|*.dzp|");
    EXPECT_TRUE(m_overlayDuringDialog);
    // The import keeps the frame busy: the filter is refused and nothing is bound.
    EXPECT_EQ(m_handOverDuringDialog, 0);
    EXPECT_TRUE(pFrame->GetBoundInstanceName().IsEmpty());
    // Busy ends when ImportEffectPack returns, not when the extractor is done; its arguments are
    // only awaited on the next line.
    EXPECT_FALSE(pFrame->IsBusy());
    EXPECT_EQ(Arguments(), "[" + pack.string() + "]") << szName;
    EXPECT_TRUE(m_messages.empty());
  }
}

TEST_F(ImportPackTest, AnotherExtensionIsToldAndCancelDoesNothing) {
  CMainFrame* pFrame = OpenStarted();
  ASSERT_NE(pFrame, nullptr);
  const fs::path zip = txtest::MakeDir("packs") / "Party.zip";
  txtest::WriteFile(zip, "PK");
  ChoosePack(tx::FromUtf8(zip.string()));
  pFrame->ImportEffectPack();
  // The wrong extension is reported once. Cancel adds no message, so the count is still 1 further
  // down.
  ASSERT_EQ(m_messages.size(), 1u);
  EXPECT_NE(tx::ToUtf8(m_messages[0]).find(".dzp"), std::string::npos);
  ChoosePack(u"");
  pFrame->ImportEffectPack();
  EXPECT_EQ(m_messages.size(), 1u);
  // Gives an extractor started by mistake some time to write its arguments before their absence is
  // checked.
  tx::RunMessagesFor(50);
  EXPECT_FALSE(fs::exists(m_args));
  EXPECT_FALSE(pFrame->IsBusy());
}

TEST_F(CopyDataTest, APackTheExtractorUnpacksJoinsTheEmotionListAfterItsMoreEffectsItem) {
  CMainFrame* pFrame = OpenStarted();
  ASSERT_NE(pFrame, nullptr);
  const fs::path extractor =
      txtest::ProgramBuildDir() / "Common Files" / "Korvane" / "Shared Files" / "Pellicant";
  const fs::path pack = txtest::ProgramBuildDir() / "EffectPacks" / "Party emotions.dzp";
  ASSERT_TRUE(fs::exists(extractor) && fs::exists(pack));
  // The built extractor and pack are used here, not the script from ImportPackTest, so the reports
  // come from a separate process.
  const pid_t pid = txtest::StartProgram({extractor.string(), pack.string()});
  // The extractor's reports are sent to this window, which answers them between its messages.
  int nExit = -1;
  // The extractor waits inside its send until this window answers. Waiting for its exit without
  // running messages would block both sides, so the loop alternates the two; nExit stays -1 while
  // the child runs.
  for (int i = 0; i < 6000 && nExit == -1; ++i) {
    tx::RunMessagesFor(10);
    nExit = txtest::WaitChild(pid, 0);
  }
  EXPECT_EQ(nExit, 0);
  tx::RunUntilIdle();
  const CString strFolder = GetEmotionEffectsFolder();
  EXPECT_EQ(pFrame->GetExtractorPath().Left(strFolder.GetLength()), strFolder);
  std::vector<std::string> names;
  // Starts at 1 because item 0 is the "more effects" entry, and the new effects are placed after
  // it.
  for (int i = 1; i <= 2; ++i) {
    const CEffectItem* pItem = pFrame->GetListItem(CMainFrame::kListEmotion, i);
    ASSERT_NE(pItem, nullptr) << i;
    names.push_back(
        tx::ToUtf8(pItem->GetFolder().GetString()).substr(tx::ToUtf8(strFolder.GetString()).size()));
  }
  // Sorted because the order in which the two effects join the list is not part of what is
  // checked.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Confetti/", "Sparkles/"}));
}

}  // namespace
