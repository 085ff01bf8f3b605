// The effect rooms as the window shows them: once the camera's pictures arrive, every room
// draws its items' thumbnails, not just its background.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>

#include "Program/CMainFrame.h"
#include "Program/CStandAloneMode.h"
#include "Program/Component/IListView.h"
#include "Program/Resource.h"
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

  template <class Done>
  bool RunUntil(Done done, int nSeconds = 30) {
    for (int i = 0; i < nSeconds * 50 && !done(); ++i) tx::RunMessagesFor(20);
    return done();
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
  ASSERT_TRUE(RunUntil([&] { return m_pFrame->IsThumbnailSourceReady() != FALSE; }));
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

// While a modal phase holds the lists busy they draw no item: a list being refilled never shows
// an item that is going away.
TEST_F(MainFrameListsTest, ABusyListDrawsNoItem) {
  Open(1280, 1024);
  ASSERT_TRUE(RunUntil([&] { return m_pFrame->IsThumbnailSourceReady() != FALSE; }));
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

}  // namespace
