// The effect rooms as the window shows them: once the camera's pictures arrive, every room
// draws its items' thumbnails, not just its background.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Program/CEffectItem.h"
#include "Program/CFileItem.h"
#include "Program/CMainFrame.h"
#include "Program/OnlineEffectsPage.h"
#include "Program/Component/CHyperLinkStatic.h"
#include "Program/CStandAloneMode.h"
#include "Program/Common/RegSetting.h"
#include "Program/Component/IListView.h"
#include "Program/Resource.h"
#include "platform/base/wstr.h"
#include "platform/user/controls_listview.h"
#include "platform/user/testing.h"
#include "tests/Program/MainFrame/MainFrameFixture.h"

namespace {

class MainFrameListsTest : public txtest::MainFrameTest {
 protected:
  void SetUp() override {
    MainFrameTest::SetUp();
    setenv("TX_SYNTHETIC_CAMERAS", "1", 1);
    txtest::RegisterModules();
  }

  // The colours the screen shows inside an item's picture, in the frame's coordinates.
  size_t ColoursOfItem(int nList, int nItem) {
    IListView* pList = m_pFrame->GetList(nList);
    RECT rcItem = {};
    if (!pList || !pList->GetItemRect(nItem, &rcItem, LVIR_BOUNDS)) return 0;
    RECT rcImage = {};
    pList->GetImageRect(&rcImage);
    CRect rc(rcItem.left + rcImage.left, rcItem.top + rcImage.top, rcItem.left + rcImage.right,
             rcItem.top + rcImage.bottom);
    ::MapWindowPoints(pList->GetSafeHwnd(), m_pFrame->GetSafeHwnd(), reinterpret_cast<POINT*>(&rc), 2);
    const tx::RenderedWindow render = tx::RenderWindow(m_pFrame->GetSafeHwnd());
    std::set<uint32_t> colours;
    for (int y = std::max<LONG>(rc.top, 0); y < std::min<LONG>(rc.bottom, render.height); ++y)
      for (int x = std::max<LONG>(rc.left, 0); x < std::min<LONG>(rc.right, render.width); ++x)
        colours.insert(render.At(x, y));
    return colours.size();
  }

  void ExpectItemsDrawn(int nList, const char* szList) {
    IListView* pList = m_pFrame->GetList(nList);
    ASSERT_NE(pList, nullptr) << szList;
    ASSERT_TRUE(pList->IsVisible()) << szList;
    const int nCount = pList->GetItemCount();
    ASSERT_GE(nCount, 1) << szList;
    // The room's background is one plain panel; a thumbnail has many colours. The first item
    // may be the more-effects entry: the first and the last effect are checked.
    for (int nItem : {nCount > 1 ? 1 : 0, nCount - 1}) {
      RECT rcItem = {};
      pList->GetItemRect(nItem, &rcItem, LVIR_BOUNDS);
      RECT rcClient = {};
      ::GetClientRect(pList->GetSafeHwnd(), &rcClient);
      if (rcItem.top >= rcClient.bottom || rcItem.left >= rcClient.right) continue;  // scrolled out of view
      EXPECT_GT(ColoursOfItem(nList, nItem), 16u) << szList << " item " << nItem << " shows no picture";
    }
  }
};

TEST_F(MainFrameListsTest, EveryRoomShowsItsItemsOnceThePicturesArrive) {
  Open(1280, 1024);
  ASSERT_EQ(m_pFrame->GetCurMode(), CMainFrame::kModeStandAloneLarge);
  ASSERT_TRUE(WaitFor([&] { return m_pFrame->IsThumbnailSourceReady() != FALSE; }));
  tx::RunUntilIdle();
  ExpectItemsDrawn(CMainFrame::kListEmotion, "Emotion");
  ExpectItemsDrawn(CMainFrame::kListFrame, "Frame");
  static constexpr struct {
    UINT nTab;
    int nList;
    const char* szName;
  } kTabs[] = {{IDC_BUTTON_TAB_EFFECT, CMainFrame::kListEffect, "Effect"},
               {IDC_BUTTON_TAB_DISTORTION, CMainFrame::kListDistortion, "Distortion"},
               {IDC_BUTTON_TAB_AVATAR, CMainFrame::kListAvatar, "Avatar"},
               {IDC_BUTTON_TAB_FRAME, CMainFrame::kListFrame, "Frame again"}};
  for (const auto& tab : kTabs) {
    m_pFrame->SendMessage(WM_COMMAND, tab.nTab, 0);
    tx::RunMessagesFor(300);
    tx::RunUntilIdle();
    ExpectItemsDrawn(tab.nList, tab.szName);
  }
}

// The file room shows a recording by its first frame and a snapshot by its picture; a file that
// is not media shows the skin's fallback picture or none.
TEST_F(MainFrameListsTest, TheFileRoomShowsRecordingsAndSnapshotsByTheirPictures) {
  const std::filesystem::path folder = txtest::MakeDir("room-pictures");
  const std::string source = "ffmpeg -loglevel error -y -f lavfi -i testsrc=size=320x240:rate=15 ";
  ASSERT_EQ(std::system((source + "-t 1 -c:v wmv2 -f asf '" + (folder / "Capture_20260101.wmv").string() + "'").c_str()),
            0);
  ASSERT_EQ(std::system((source + "-frames:v 1 '" + (folder / "Snapshot_20260101.jpg").string() + "'").c_str()), 0);
  txtest::WriteFile(folder / "broken.wmv", "not a recording");
  SetVideoWorkFolder(tx::FromUtf8(folder.string()).c_str());
  Open(1280, 1024);
  IListView* pFiles = m_pFrame->GetList(CMainFrame::kListFiles);
  ASSERT_TRUE(WaitFor([&] { return pFiles->GetItemCount() == 3 && !m_pFrame->IsListBusy(2); }));
  tx::RunUntilIdle();
  for (int nItem = 0; nItem < pFiles->GetItemCount(); ++nItem) {
    DWORD_PTR dwData = 0;
    ASSERT_TRUE(pFiles->GetItemData(nItem, &dwData));
    const auto* pItem = dynamic_cast<const CFileItem*>(reinterpret_cast<const CThumbItem*>(dwData));
    ASSERT_NE(pItem, nullptr);
    if (pItem->GetFileName() == CString(u"broken.wmv")) continue;
    EXPECT_GT(ColoursOfItem(CMainFrame::kListFiles, nItem), 16u) << tx::ToUtf8(pItem->GetFileName().str());
  }
}

// While a modal phase holds the lists busy they draw no item: a list being refilled never shows
// an item that is going away.
TEST_F(MainFrameListsTest, ABusyListDrawsNoItem) {
  Open(1280, 1024);
  ASSERT_TRUE(WaitFor([&] { return m_pFrame->IsThumbnailSourceReady() != FALSE; }));
  IListView* pFrames = m_pFrame->GetList(CMainFrame::kListFrame);
  ASSERT_GE(pFrames->GetItemCount(), 2);
  RECT rcItem = {};
  ASSERT_TRUE(pFrames->GetItemRect(1, &rcItem, LVIR_BOUNDS));
  RECT rcImage = {};
  pFrames->GetImageRect(&rcImage);
  const POINT inside = {rcItem.left + (rcImage.left + rcImage.right) / 2,
                        rcItem.top + (rcImage.top + rcImage.bottom) / 2};
  auto drawsItem = [&] {
    RECT rcClient = {};
    ::GetClientRect(pFrames->GetSafeHwnd(), &rcClient);
    constexpr COLORREF kMarker = RGB(1, 2, 3);
    HDC hScreen = ::GetDC(nullptr);
    HDC hDC = CreateCompatibleDC(hScreen);
    HBITMAP hBitmap = CreateCompatibleBitmap(hScreen, rcClient.right, rcClient.bottom);
    HGDIOBJ hOld = SelectObject(hDC, hBitmap);
    HBRUSH hBrush = CreateSolidBrush(kMarker);
    FillRect(hDC, &rcClient, hBrush);
    DeleteObject(hBrush);
    pFrames->DrawItems(0, pFrames->GetItemCount(), hDC);
    const bool bDrawn = (GetPixel(hDC, inside.x, inside.y) & 0xFFFFFF) != kMarker;
    SelectObject(hDC, hOld);
    DeleteObject(hBitmap);
    DeleteDC(hDC);
    ::ReleaseDC(nullptr, hScreen);
    return bDrawn;
  };
  EXPECT_TRUE(drawsItem());
  m_pFrame->BeginModal();
  ASSERT_TRUE(m_pFrame->IsListBusy(1));
  EXPECT_FALSE(drawsItem()) << "a busy list draws nothing";
  m_pFrame->EndModal();
  EXPECT_TRUE(drawsItem());
}

// A press on a list, a move with the button held and the release come back from the frame to the
// list's scrolling: the content follows the pointer.
TEST_F(MainFrameListsTest, DraggingAListScrollsIt) {
  Open(1280, 1024);
  IListView* pEmotions = m_pFrame->GetList(CMainFrame::kListEmotion);
  // More emotions than the room shows.
  HBITMAP hPicture = CreateSolidBitmap(RGB(0x20, 0x80, 0x40), 80, 60);
  std::vector<std::unique_ptr<CEffectItem>> extra;
  for (int i = 0; i < 24; ++i) {
    extra.push_back(std::make_unique<CEffectItem>(hPicture, u"extra"));
    pEmotions->InsertItem(reinterpret_cast<DWORD_PTR>(extra.back().get()), -1, FALSE);
  }
  tx::RunUntilIdle();
  RECT rcFirst = {};
  ASSERT_TRUE(pEmotions->GetItemRect(0, &rcFirst, LVIR_BOUNDS));
  RECT rcList = {};
  ::GetWindowRect(pEmotions->GetSafeHwnd(), &rcList);
  const POINT from = {rcList.left + rcFirst.right + 4, rcList.top + 200};
  tx::InjectMouse(WM_LBUTTONDOWN, from);
  tx::RunUntilIdle();
  for (int dy = 20; dy <= 120; dy += 20) {
    tx::InjectMouse(WM_MOUSEMOVE, POINT{from.x, from.y - dy});
    tx::RunUntilIdle();
  }
  RECT rcMoved = {};
  pEmotions->GetItemRect(0, &rcMoved, LVIR_BOUNDS);
  EXPECT_LT(rcMoved.top, rcFirst.top) << "the list did not follow the pointer";
  tx::InjectMouse(WM_LBUTTONUP, POINT{from.x, from.y - 120});
  tx::RunMessagesFor(500);
  tx::RunUntilIdle();
  for (int i = 0; i < 24; ++i) pEmotions->DeleteItem(pEmotions->GetItemCount() - 1);
  DeleteObject(hPicture);
}

// Every effect tile is tipped with its effect's name, the more-effects entries with where they
// lead, the recorded-file list each file with its name; a tip longer than the buffer is cut.
TEST_F(MainFrameListsTest, TheListsTipTheirEntriesByName) {
  const auto video = txtest::SandboxDir() / "Capture_20260101_1.wmv";
  std::ofstream(video) << "not a video";
  Open(1280, 1024);
  m_pFrame->OnAvatarTab();
  tx::RunUntilIdle();
  const CEffectItem* pMore = m_pFrame->GetListItem(CMainFrame::kListEmotion, 0);
  ASSERT_NE(pMore, nullptr);
  ASSERT_TRUE(pMore->IsFunctionItem()) << "the Emotion list begins with its more-effects entry";
  const std::u16string strMore = pMore->GetName();
  ASSERT_FALSE(strMore.empty());
  auto moreTip = [](const CEffectItem* pItem) {
    CString strFormat;
    strFormat.LoadString(1424);
    CString strTip;
    strTip.Format(strFormat, pItem->GetName());
    return strTip.str();
  };
  auto name = [this](int nList, int nItem) {
    const CEffectItem* pItem = m_pFrame->GetListItem(nList, nItem);
    return pItem ? std::u16string(pItem->GetName()) : std::u16string(u"(no item)");
  };
  IListView* pFiles = m_pFrame->GetList(CMainFrame::kListFiles);
  CFileItem recording(tx::FromUtf8(video.string()).c_str());
  const int nVideo = pFiles->InsertItem(reinterpret_cast<DWORD_PTR>(&recording), -1, FALSE);
  ASSERT_GE(nVideo, 0);

  auto tip = [&](int nList, int nItem, int nBuffer) {
    IListView* pList = m_pFrame->GetList(nList);
    std::vector<WCHAR> buffer(static_cast<size_t>(nBuffer), u'#');
    NMLVGETINFOTIPW nm = {};
    nm.hdr.hwndFrom = pList->GetSafeHwnd();
    nm.hdr.idFrom = static_cast<UINT_PTR>(::GetDlgCtrlID(pList->GetSafeHwnd()));
    nm.hdr.code = LVN_GETINFOTIPW;
    nm.pszText = buffer.data();
    nm.cchTextMax = nBuffer;
    nm.iItem = nItem;
    buffer[0] = 0;
    m_pFrame->SendMessage(WM_NOTIFY, nm.hdr.idFrom, reinterpret_cast<LPARAM>(&nm));
    return std::u16string(buffer.data());
  };
  struct Case {
    int nList;
    int nItem;
    int nBuffer;
    std::u16string want;
    const char* szWhat;
  };
  const Case kCases[] = {
      {CMainFrame::kListEmotion, 0, 260, moreTip(pMore), "the more-emotions entry"},
      {CMainFrame::kListEmotion, 1, 80, name(CMainFrame::kListEmotion, 1), "an emotion"},
      {CMainFrame::kListFrame, 0, 260, moreTip(m_pFrame->GetListItem(CMainFrame::kListFrame, 0)),
       "the more-frames entry"},
      {CMainFrame::kListFrame, 1, 80, name(CMainFrame::kListFrame, 1), "a frame"},
      {CMainFrame::kListAvatar, 0, 80, name(CMainFrame::kListAvatar, 0), "an avatar"},
      {CMainFrame::kListEffect, 0, 80, name(CMainFrame::kListEffect, 0), "an effect"},
      {CMainFrame::kListDistortion, 0, 80, name(CMainFrame::kListDistortion, 0), "a distortion"},
      {CMainFrame::kListFiles, nVideo, 260, u"Capture_20260101_1.wmv", "a recording"},
      {CMainFrame::kListFiles, nVideo, 8, u"Capture", "a recording, cut to the buffer"},
  };
  for (const Case& c : kCases) {
    EXPECT_FALSE(c.want.empty() || c.want == u"(no item)") << c.szWhat;
    EXPECT_EQ(tx::ToUtf8(tip(c.nList, c.nItem, c.nBuffer)), tx::ToUtf8(c.want)) << c.szWhat;
  }
  EXPECT_NE(moreTip(pMore).find(strMore), std::u16string::npos);
  // The lists ask for tips at all.
  for (int nList : {CMainFrame::kListEmotion, CMainFrame::kListAvatar, CMainFrame::kListFrame,
                    CMainFrame::kListEffect, CMainFrame::kListDistortion, CMainFrame::kListFiles}) {
    const auto dwStyle = static_cast<DWORD>(
        ::SendMessageW(m_pFrame->GetList(nList)->GetSafeHwnd(), LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0));
    EXPECT_TRUE(dwStyle & LVS_EX_INFOTIP) << "list " << nList;
  }
  pFiles->DeleteItem(nVideo);
}

// The more-effects tiles hand their page to the desktop's opener; when it finds no web browser
// for it, or there is no opener, the user is told and given the address.
TEST_F(MainFrameListsTest, AMoreEffectsTileThatFindsNoBrowserSaysSo) {
  const std::filesystem::path bin = txtest::MakeDir("opener-bin");
  const std::string strPath = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
  Open(1280, 1024);
  tx::RunUntilIdle();
  const struct {
    const char* szOpener;  // the stand-in's script; null: no opener at all
    bool bTold;
  } kCases[] = {
      {"#!/bin/sh\nexit 0\n", false},
      {"#!/bin/sh\necho 'xdg-open: no method available' >&2\nexit 3\n", true},
      {nullptr, true},
  };
  for (const auto& c : kCases) {
    std::filesystem::remove(bin / "xdg-open");
    if (c.szOpener) {
      txtest::WriteFile(bin / "xdg-open", c.szOpener);
      std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms::owner_all);
    }
    // Only the stand-in's folder: a real opener of the machine is never found.
    setenv("PATH", bin.c_str(), 1);
    for (int nList : {CMainFrame::kListEmotion, CMainFrame::kListFrame}) {
      m_messages.clear();
      m_pFrame->OnListItemClick(nList, 0);
      const std::string strWhat = std::string(c.szOpener ? c.szOpener : "no opener") + " list " + std::to_string(nList);
      ASSERT_EQ(m_messages.size(), c.bTold ? 1u : 0u) << strWhat;
      if (c.bTold) {
        EXPECT_NE(m_messages[0].find(GetOnlineEffectsLink().GetURL().str()), std::u16string::npos)
            << tx::ToUtf8(m_messages[0]);
        EXPECT_NE(m_messages[0].find(u"no web browser"), std::u16string::npos) << tx::ToUtf8(m_messages[0]);
      }
    }
  }
  setenv("PATH", strPath.c_str(), 1);
}

}  // namespace
