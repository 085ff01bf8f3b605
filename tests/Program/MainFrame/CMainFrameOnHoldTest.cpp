// The on-hold pictures of IM mode: the list a switch fills, the click that sends one to the filter
// and the picture files that are left out; and the snapshot, which the filter takes.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Program/CFileItem.h"
#include "Program/CIMMode.h"
#include "Program/CMainFrame.h"
#include "Program/CFileBrowser.h"
#include "Program/Common/RegSetting.h"
#include "Program/Component/IListView.h"
#include "Program/FileKind.h"
#include "Program/Resource.h"
#include "platform/base/wstr.h"
#include "platform/gdi/gdiplus.h"
#include "platform/user/controls_listview.h"
#include "platform/user/messages.h"
#include "tests/Program/Channel/FakeFilterChannels.h"
#include "tests/Program/MainFrame/MainFrameFixture.h"

namespace {

using Bytes = std::vector<BYTE>;

// Serves both as the length of pixel data the fake keeps of a picture record and as the cap in
// LeadingPixels, so the two sides compare equal lengths.
constexpr DWORD kPixelBytes = 4096;

// The number is one-based and padded to two digits: 3 gives 03.jpg, which stands at list index 2.
std::filesystem::path OnHoldPicture(int n) {
  char szName[16];
  std::snprintf(szName, sizeof szName, "%02d.jpg", n);
  return txtest::ProgramBuildDir() / "OnHoldPics" / szName;
}

CString PathOf(const std::filesystem::path& path) {
  return CString(tx::FromUtf8(path.string()).c_str());
}

// The first bytes of a picture's rows, top-down, as the sharing request lays them out.
Bytes LeadingPixels(const std::filesystem::path& path) {
  Gdiplus::Bitmap bitmap(PathOf(path).GetString());
  const INT nWidth = static_cast<INT>(bitmap.GetWidth());
  const INT nHeight = static_cast<INT>(bitmap.GetHeight());
  Gdiplus::Rect rect(0, 0, nWidth, nHeight);
  Gdiplus::BitmapData data = {};
  // The bitmap's own pixel format is asked for, so the bytes come without conversion. A file that
  // did not load yields an empty vector, so two failed loads compare equal.
  if (nWidth <= 0 || bitmap.LockBits(&rect, Gdiplus::ImageLockModeRead, bitmap.GetPixelFormat(), &data) != Gdiplus::Ok)
    return {};
  const auto* pRows = static_cast<const BYTE*>(data.Scan0);
  // The cap also keeps the copy inside a picture smaller than 4096 bytes. A row of 640 pixels at
  // three bytes each takes 1920 bytes, so the sample reaches into the third row. The copy must be
  // made before UnlockBits, which ends the use of Scan0.
  Bytes pixels(pRows, pRows + std::min<size_t>(kPixelBytes, static_cast<size_t>(data.Stride) * nHeight));
  bitmap.UnlockBits(&data);
  return pixels;
}

class OnHoldPicturesTest : public txtest::MainFrameTest {
 protected:
  // The order matters: the setting and the running fake come before the window opens, and the info
  // file with the fake's channel names is written before the switch to IM mode. A fatal assertion
  // here keeps the test body from running.
  void SetUp() override {
    MainFrameTest::SetUp();
    SetRegSettingDWORD(0, u"HideOnHoldPicture");
    m_filter.tailBytes = kPixelBytes;
    m_filter.StartDispatcher();
    ASSERT_NE(Open(1024, 768), nullptr);
    const std::filesystem::path info = txtest::SandboxDir() / "KVWCS-IM.tmp";
    txtest::WriteFile(info, txtest::InfoFile(m_filter.names, {u"Cam A"}, 0));
    m_pFrame->SetIMInfoPath(PathOf(info).GetString());
    SwitchTo(kModeIMTwoRows);
    ASSERT_TRUE(IsIMMode(m_pFrame->GetCurMode()));
  }

  // The mode message is posted, so it takes effect only while messages are run here. The wait ends
  // after at most 300 rounds and reports no timeout itself, which is why SetUp and the tests check
  // the mode afterwards.
  void SwitchTo(int nMode) {
    m_pFrame->PostMessage(WM_CHANGE_MODE, 0, nMode);
    for (int i = 0; i < 300 && (m_pFrame->IsSwitching() || m_pFrame->IsFirstPaintPending() ||
                                m_pFrame->IsIMRelayoutRunning());
         ++i) {
      tx::RunMessagesFor(10);
    }
    tx::RunUntilIdle();
  }

  IListView* OnHoldList() const { return m_pFrame->GetList(CMainFrame::kListOnHold); }

  const CFileItem* ShownItem(int nIndex) const {
    DWORD_PTR dwData = 0;
    if (!OnHoldList()->GetItemData(nIndex, &dwData)) return nullptr;
    // The row data is read back as a CThumbItem pointer first, and dynamic_cast then finds the
    // CFileItem. The result is null for a row without data and for an item of another type.
    return dynamic_cast<const CFileItem*>(reinterpret_cast<const CThumbItem*>(dwData));
  }

  // Builds the notification by hand and sends it, so the frame has handled the click before this
  // returns. The list control itself gets no mouse input; a change of its selection has to come
  // from the frame's handler. The index goes through unchecked, which lets tests pass -1 or a row
  // past the end.
  void Click(int nIndex) {
    NMITEMACTIVATE nm = {};
    nm.hdr.hwndFrom = OnHoldList()->GetSafeHwnd();
    nm.hdr.idFrom = static_cast<UINT_PTR>(::GetDlgCtrlID(nm.hdr.hwndFrom));
    nm.hdr.code = NM_CLICK;
    nm.iItem = nIndex;
    m_pFrame->SendMessage(WM_NOTIFY, nm.hdr.idFrom, reinterpret_cast<LPARAM>(&nm));
  }

  // The filter takes requests by priority, not in the order made: the records of a click are
  // gathered by code, one list per code, until each code has come as often as asked. The switch
  // itself sends none of these codes.
  std::map<DWORD, std::vector<Bytes>> RecordsOfClick(const std::map<DWORD, size_t>& counts) {
    std::map<DWORD, std::vector<Bytes>> records;
    // The result of the wait is not used: after a timeout the lists are merely short, so callers
    // check their sizes before indexing.
    txtest::WaitFor([&] {
      const std::vector<Bytes> all = m_filter.Received();
      // The position is kept between calls, so each record is looked at once and a later call sees
      // only newer ones. Records with codes not asked for are passed over for good.
      for (; m_nSeen < all.size(); ++m_nSeen) {
        const DWORD dwCode = txtest::CodeOf(all[m_nSeen]);
        if (counts.count(dwCode)) records[dwCode].push_back(all[m_nSeen]);
      }
      for (const auto& [dwCode, nCount] : counts) {
        // Indexing the map creates an empty list for a code that never came, so the caller can
        // still ask for its size.
        if (records[dwCode].size() < nCount) return false;
      }
      return true;
    });
    return records;
  }
  static INT IntOf(const Bytes& record) {
    INT value = 0;
    // The payload starts after an 8-byte head. A record too short for it gives 0, which fails the
    // tests' comparison with 1.
    if (record.size() >= 8 + sizeof value) std::memcpy(&value, record.data() + 8, sizeof value);
    return value;
  }

  txtest::FakeFilterChannels m_filter{u"IMOnHold.tmp"};
  // Number of the fake's received records that RecordsOfClick has already gone through.
  size_t m_nSeen = 0;
};

TEST_F(OnHoldPicturesTest, ASwitchToIMListsTheTwelvePicturesInOrder) {
  ASSERT_NE(m_pFrame->GetOnHoldList(), nullptr);
  ASSERT_EQ(OnHoldList()->GetItemCount(), 12);
  for (int i = 0; i < 12; ++i) {
    const CFileItem* pItem = ShownItem(i);
    ASSERT_NE(pItem, nullptr) << i;
    EXPECT_EQ(pItem->GetFullPath(), PathOf(OnHoldPicture(i + 1))) << i;
    EXPECT_EQ(pItem->GetKind(), FILE_KIND_PHOTO) << i;
  }
  EXPECT_FALSE(m_pFrame->IsListBusy(2)) << "the list draws its pictures";

  // Back in IM after a stand-alone spell: the same list, refilled once, not appended to.
  const CFileBrowser* pList = m_pFrame->GetOnHoldList();
  SwitchTo(CMainFrame::kModeStandAloneSmall);
  SwitchTo(kModeIMTwoRows);
  ASSERT_TRUE(IsIMMode(m_pFrame->GetCurMode()));
  EXPECT_EQ(m_pFrame->GetOnHoldList(), pList);
  // Appending on the second switch would give 24 here.
  EXPECT_EQ(OnHoldList()->GetItemCount(), 12);
}

TEST_F(OnHoldPicturesTest, AClickSendsThatPictureAndASecondClickTakesItBack) {
  Click(2);
  auto sent = RecordsOfClick({{WCS_SET_EFFECT_KIND, 2}, {WCS_FS_SET_BUFFER, 1}, {WCS_FS_ENABLE, 1}});
  ASSERT_EQ(sent[WCS_SET_EFFECT_KIND].size(), 2u);
  for (const Bytes& kind : sent[WCS_SET_EFFECT_KIND]) EXPECT_EQ(IntOf(kind), 1) << "a picture for the camera";
  ASSERT_EQ(sent[WCS_FS_SET_BUFFER].size(), 1u);
  const Bytes& picture = sent[WCS_FS_SET_BUFFER][0];
  // An 8-byte head, four INTs in 16 bytes and 4096 bytes of pixels make 4120. The first two INTs
  // are the width and height, and the pixels start at offset 24.
  ASSERT_EQ(picture.size(), 8 + 16 + kPixelBytes);
  INT head[4] = {};
  std::memcpy(head, picture.data() + 8, sizeof head);
  EXPECT_EQ(head[0], 640);
  EXPECT_EQ(head[1], 480);
  const Bytes pixels(picture.begin() + 8 + 16, picture.end());
  const Bytes third = LeadingPixels(OnHoldPicture(3));
  // Without this guard the next check could pass for the wrong picture, if the files began alike
  // or neither could be read.
  ASSERT_NE(third, LeadingPixels(OnHoldPicture(1))) << "the pictures tell apart";
  EXPECT_EQ(pixels, third) << "the clicked picture, not another";
  ASSERT_EQ(sent[WCS_FS_ENABLE].size(), 1u);
  EXPECT_EQ(sent[WCS_FS_ENABLE][0].at(8), 1) << "sharing on";
  EXPECT_EQ(m_pFrame->GetSelectedEffectList(), CMainFrame::kListOnHold);
  EXPECT_EQ(m_pFrame->GetSelectedEffectIndex(), 2);

  // The same picture again takes it off; no picture goes.
  Click(2);
  auto back = RecordsOfClick({{WCS_SET_EFFECT_KIND, 1}, {WCS_FS_ENABLE, 1}});
  ASSERT_EQ(back[WCS_SET_EFFECT_KIND].size(), 1u);
  EXPECT_EQ(IntOf(back[WCS_SET_EFFECT_KIND][0]), 1);
  ASSERT_EQ(back[WCS_FS_ENABLE].size(), 1u);
  EXPECT_EQ(back[WCS_FS_ENABLE][0].at(8), 0) << "sharing off";
  EXPECT_EQ(m_pFrame->GetSelectedEffectList(), -1);

  // A click beside the items chooses nothing; the next picture goes alone.
  Click(-1);
  // The list has twelve rows, so 40 lies past the end.
  Click(40);
  EXPECT_EQ(m_pFrame->GetSelectedEffectList(), -1);
  Click(0);
  sent = RecordsOfClick({{WCS_SET_EFFECT_KIND, 2}, {WCS_FS_SET_BUFFER, 1}, {WCS_FS_ENABLE, 1}});
  // The two clicks beside the items had no wait of their own; a picture sent by either would be
  // gathered here as well and raise the count.
  ASSERT_EQ(sent[WCS_FS_SET_BUFFER].size(), 1u);
  EXPECT_EQ(Bytes(sent[WCS_FS_SET_BUFFER][0].begin() + 8 + 16, sent[WCS_FS_SET_BUFFER][0].end()),
            LeadingPixels(OnHoldPicture(1)));
  EXPECT_EQ(m_pFrame->GetSelectedEffectIndex(), 0);
}

// A picture the filter cannot share changes only the effect kind; a picture whose file went
// since it was listed changes nothing and is told: the shared picture stays chosen, and its second
// click still takes it off.
TEST_F(OnHoldPicturesTest, APictureThatCannotBeSharedOrIsGoneLeavesTheChosenOneAsItWas) {
  const std::filesystem::path video = txtest::SandboxDir() / "Capture_20260101.wmv";
  txtest::WriteFile(video, "not a video");
  const std::filesystem::path gone = txtest::SandboxDir() / "Gone.jpg";
  std::filesystem::copy_file(OnHoldPicture(4), gone, std::filesystem::copy_options::overwrite_existing);
  CFileItem videoItem(PathOf(video).GetString());
  CFileItem goneItem(PathOf(gone).GetString());
  ASSERT_NE(videoItem.GetKind(), FILE_KIND_PHOTO);
  // The rows hold the addresses of these local items, so they have to be deleted before the test
  // returns.
  const int nVideo = OnHoldList()->InsertItem(reinterpret_cast<DWORD_PTR>(&videoItem), -1, FALSE);
  const int nGone = OnHoldList()->InsertItem(reinterpret_cast<DWORD_PTR>(&goneItem), -1, FALSE);
  ASSERT_GE(nVideo, 0);
  ASSERT_GE(nGone, 0);
  auto chosen = [this] {
    return std::make_pair(m_pFrame->GetSelectedEffectList(), m_pFrame->GetSelectedEffectIndex());
  };
  // Asks the list control itself, so the visible mark is checked apart from the frame's own record
  // of the choice.
  auto marked = [this](int nIndex) {
    return (::SendMessageW(OnHoldList()->GetSafeHwnd(), LVM_GETITEMSTATE, static_cast<WPARAM>(nIndex), LVIS_SELECTED) &
            LVIS_SELECTED) != 0;
  };

  Click(nVideo);
  auto kind = RecordsOfClick({{WCS_SET_EFFECT_KIND, 1}});
  ASSERT_EQ(kind[WCS_SET_EFFECT_KIND].size(), 1u);
  EXPECT_EQ(IntOf(kind[WCS_SET_EFFECT_KIND][0]), 1);
  EXPECT_EQ(chosen(), std::make_pair(-1, -1)) << "a video is not the chosen picture";
  EXPECT_FALSE(marked(nVideo));

  Click(2);
  // The result is dropped, but the call is needed: it moves past this click's records. Otherwise
  // the later wait for WCS_FS_ENABLE could end on the "on" record, with 1 where 0 is expected.
  RecordsOfClick({{WCS_SET_EFFECT_KIND, 2}, {WCS_FS_SET_BUFFER, 1}, {WCS_FS_ENABLE, 1}});
  ASSERT_EQ(chosen(), std::make_pair(static_cast<int>(CMainFrame::kListOnHold), 2));
  // Removed only after it was listed, so the row is still there to click.
  std::filesystem::remove(gone);
  m_messages.clear();
  Click(nGone);
  ASSERT_EQ(m_messages.size(), 1u);
  CString strGone;
  strGone.LoadString(1421);
  EXPECT_EQ(m_messages[0], strGone.str());
  EXPECT_EQ(chosen(), std::make_pair(static_cast<int>(CMainFrame::kListOnHold), 2)) << "the shared picture stays";
  EXPECT_TRUE(marked(2));
  EXPECT_FALSE(marked(nGone));

  Click(2);
  auto back = RecordsOfClick({{WCS_FS_ENABLE, 1}});
  ASSERT_EQ(back[WCS_FS_ENABLE].size(), 1u);
  EXPECT_EQ(back[WCS_FS_ENABLE][0].at(8), 0) << "the second click takes the picture off";
  EXPECT_EQ(chosen(), std::make_pair(-1, -1));
  // The later row goes first, since deleting the earlier one would shift the index of the other.
  OnHoldList()->DeleteItem(nGone);
  OnHoldList()->DeleteItem(nVideo);
}

// With a camera: the snapshot button asks the filter for a dated picture in the capture folder,
// and the buttons come back with the filter's answer.
class IMSnapshotTest : public OnHoldPicturesTest {
 protected:
  // The cameras, modules and capture folder are set up before the base SetUp, which opens the
  // window and enters IM mode.
  void SetUp() override {
    setenv("TX_SYNTHETIC_CAMERAS", "1", 1);
    txtest::RegisterModules();
    m_folder = txtest::MakeDir("im-captures");
    SetVideoWorkFolder(PathOf(m_folder).GetString());
    OnHoldPicturesTest::SetUp();
  }
  std::filesystem::path m_folder;
};

// In IM mode a burst is one picture, as a snapshot is.
TEST_F(IMSnapshotTest, TheSnapshotIsAskedOfTheFilterAndItsAnswerGivesTheButtonsBack) {
  auto snapshotEnabled = [this] { return m_pFrame->GetDlgItem(IDC_BUTTON_SNAPSHOT)->IsWindowEnabled() != FALSE; };
  const struct {
    const char* szCommand;
    std::function<void()> run;
  } kCommands[] = {{"snapshot", [this] { m_pFrame->OnSnapshotButton(); }},
                   {"burst", [this] { m_pFrame->OnBurstButton(); }}};
  for (const auto& c : kCommands) {
    ASSERT_TRUE(snapshotEnabled()) << c.szCommand;
    c.run();
    // Checked before any wait: the buttons must be off by the time the command returns.
    EXPECT_FALSE(snapshotEnabled()) << c.szCommand << ": the buttons wait for the picture";
    auto sent = RecordsOfClick({{WCS_SNAPSHOT, 1}});
    ASSERT_EQ(sent[WCS_SNAPSHOT].size(), 1u) << c.szCommand;
    const Bytes& record = sent[WCS_SNAPSHOT][0];
    // 520 bytes hold 260 UTF-16 units, the length of MAX_PATH. The path is read from there up to
    // its terminating null.
    ASSERT_GE(record.size(), 8u + 520u);
    const std::u16string strPath(reinterpret_cast<const char16_t*>(record.data() + 8));
    const std::filesystem::path path = tx::ToUtf8(strPath);
    EXPECT_EQ(path.parent_path(), m_folder) << c.szCommand;
    EXPECT_EQ(path.filename().string().rfind("Snapshot_", 0), 0u) << path;
    EXPECT_EQ(path.extension(), ".jpg") << path;
    // The test itself plays the filter's answer. It is sent, not posted, so the buttons can be
    // checked at once, and the next command needs them enabled.
    m_pFrame->SendMessage(0xC36, 0, 0);
    EXPECT_TRUE(snapshotEnabled()) << c.szCommand << ": the filter's answer";
    EXPECT_FALSE(m_pFrame->IsBusy()) << c.szCommand;
  }
}

TEST(OnHoldPictureListTest, OnlyReadablePhotoFilesAreListedInTheOrderAdded) {
  StartupGdiplus();
  const std::filesystem::path folder = txtest::SandboxDir() / "OnHoldList";
  // A directory with a picture's extension, to show that the name alone does not get an entry
  // listed.
  std::filesystem::create_directories(folder / "folder.jpg");
  std::filesystem::copy_file(OnHoldPicture(1), folder / "a.jpg", std::filesystem::copy_options::overwrite_existing);
  std::filesystem::copy_file(OnHoldPicture(2), folder / "b.jpg", std::filesystem::copy_options::overwrite_existing);
  // A real picture under another extension, the opposite case to broken.jpg.
  std::filesystem::copy_file(OnHoldPicture(3), folder / "picture.txt",
                             std::filesystem::copy_options::overwrite_existing);
  txtest::WriteFile(folder / "broken.jpg", "not a picture at all");
  txtest::WriteFile(folder / "empty.jpg", "");
  const struct {
    const char* szName;
    // b.jpg is added before a.jpg, so a list sorted by name would fail the order checks below.
    BOOL bListed;
  } kCases[] = {{"b.jpg", TRUE},         {"missing.jpg", FALSE}, {"broken.jpg", FALSE}, {"empty.jpg", FALSE},
                {"folder.jpg", FALSE},   {"picture.txt", FALSE}, {"a.jpg", TRUE}};
  CFileBrowser list(nullptr, nullptr, nullptr, nullptr);
  for (const auto& c : kCases) {
    EXPECT_EQ(list.AddPhotoIfExists(PathOf(folder / c.szName).GetString()) != 0, c.bListed != FALSE) << c.szName;
  }
  EXPECT_EQ(list.AddPhotoIfExists(nullptr), 0);
  ASSERT_EQ(list.GetItemCount(), 2);
  auto name = [&list](int n) { return dynamic_cast<const CFileItem*>(list.GetItem(n))->GetFileName(); };
  EXPECT_EQ(name(0), CString(u"b.jpg"));
  EXPECT_EQ(name(1), CString(u"a.jpg"));
  // With two items the valid indexes are 0 and 1; one past the end and a negative index both give
  // null.
  EXPECT_EQ(list.GetItem(2), nullptr);
  EXPECT_EQ(list.GetItem(-1), nullptr);
  EXPECT_FALSE(list.IsChanged()) << "pictures listed as they are are no change to save";
}

}  // namespace
