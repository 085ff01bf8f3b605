// The capture-size handler over capability tables of a fake camera: which formats become sizes,
// how a saved size is brought to the engine, and the fall-backs for sizes that are gone.
#include "Program/Setting/Functions/VideoSizeHandler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Program/Common/RegSetting.h"
#include "outside/CtrlFactory/CGComboBox.h"
#include "tests/Program/Setting/Functions/EngineFixture.h"

using kvtest::FakeCap;
using settingstest::kMJPG;
using settingstest::kYUY2;

namespace {

// A plain copy of one VideoSize. nIndex is the format's place in the table of its own pin, so a
// video size and a still size can both carry 0 and bStill is needed to tell them apart.
struct Entry {
  UINT nWidth;
  UINT nHeight;
  int nIndex;
  BOOL bStill;
};

std::vector<Entry> EntriesOf(const CVideoSizeHandler& handler) {
  std::vector<Entry> entries;
  for (const VideoSize& size : handler.GetSizes()) {
    entries.push_back({size.m_nWidth, size.m_nHeight, size.m_nFormatIndex, size.m_bStill});
  }
  return entries;
}

// Turns the entries into one text, so that a failed comparison prints both lists readably. A 640 x
// 480 video size at format 1 gives "640x480#1 ", a 1280 x 1024 still size at format 0
// "1280x1024#0s ".
std::string Describe(const std::vector<Entry>& entries) {
  std::string text;
  for (const Entry& e : entries) {
    text += std::to_string(e.nWidth) + "x" + std::to_string(e.nHeight) + "#" + std::to_string(e.nIndex) +
            (e.bStill ? "s " : " ");
  }
  return text;
}

// Wraps a getter that fills an out-parameter, so that the saved value can stand directly inside an
// expectation. A getter that leaves its argument alone gives the empty string.
CString Registry(void (*get)(CString*)) {
  CString strValue;
  get(&strValue);
  return strValue;
}

// A size combo box on a window of its own, as the capture page holds it.
struct PageWithCombo {
  // The parent window has to exist before its child; if it can't be made, the && skips the combo
  // box and Create fails as a whole.
  bool Create() {
    return parent.CreateEx(0, nullptr, u"page", WS_POPUP, 0, 0, 200, 200, nullptr, nullptr) &&
           combo.Create(WS_CHILD | CBS_DROPDOWNLIST, {0, 0, 100, 100}, &parent, 1);
  }
  // Destroying the parent takes the combo's window with it. This runs before the members are
  // destroyed, so both C++ objects are still alive while their windows go.
  ~PageWithCombo() {
    if (parent.GetSafeHwnd()) parent.DestroyWindow();
  }
  CWnd parent;
  CGComboBox combo;
};

class VideoSizeHandlerTest : public settingstest::EngineTest {
 protected:
  void SetUp() override {
    // The small window's screen, which keeps every video size in the list (the large window's
    // list is the sheet's test).
    setenv("TX_SCREEN_SIZE", "1024x768", 1);
    settingstest::EngineTest::SetUp();
    // Both saved sizes start empty, so that a size saved by another test cannot decide a result
    // here.
    SetDeviceResolution(CString());
    SetDeviceStillResolution(CString());
  }
  // A camera with a capture pin of 320 x 240 and 640 x 480 and a still pin of 1280 x 1024.
  void UseStillCamera(int nCurrentVideo) {
    // Index 0 is 320 x 240 and index 1 is 640 x 480; the index expectations of the tests that use
    // this camera rest on this order.
    m_engine.videoCaps = {{320, 240, kYUY2}, {640, 480, kYUY2}};
    m_engine.stillCaps = {{1280, 1024, kYUY2}};
    m_engine.nVideoCap = nCurrentVideo;
    m_engine.nStillCap = 0;
  }
};

// Each row gives the two pin tables and the list wanted from them. In the first row MJPG at index
// 0 is passed over and YUY2 at index 1 stands for 640 x 480; in the second both formats are usable
// and the earlier index, 0, is kept.
TEST_F(VideoSizeHandlerTest, EnumerationKeepsTheFirstUsableFormatOfEachSize) {
  struct Case {
    const char* szName;
    std::vector<FakeCap> video;
    std::vector<FakeCap> still;
    HRESULT hrStillPin;
    std::vector<Entry> want;
  };
  const Case cases[] = {
      {"MJPG before YUY2 at 640 x 480", {{640, 480, kMJPG}, {640, 480, kYUY2}}, {}, S_OK, {{640, 480, 1, FALSE}}},
      {"two YUY2 formats of 320 x 240", {{320, 240, kYUY2}, {320, 240, kYUY2}}, {}, S_OK, {{320, 240, 0, FALSE}}},
      {"uncompressed RGB kept, MJPG alone left out",
       {{160, 120, 0}, {352, 288, kMJPG}},
       {},
       S_OK,
       {{160, 120, 0, FALSE}}},
      {"video wider than 640 left out", {{800, 600, kYUY2}, {640, 480, kYUY2}}, {}, S_OK, {{640, 480, 1, FALSE}}},
      {"still sizes must be wider than 640",
       {{320, 240, kYUY2}},
       {{1280, 1024, kYUY2}, {640, 480, kYUY2}},
       S_OK,
       {{320, 240, 0, FALSE}, {1280, 1024, 0, TRUE}}},
      {"no still pin", {{320, 240, kYUY2}}, {{1280, 1024, kYUY2}}, E_FAIL, {{320, 240, 0, FALSE}}},
  };
  for (const Case& c : cases) {
    m_engine.videoCaps = c.video;
    m_engine.stillCaps = c.still;
    m_engine.hrEnumStillCap = c.hrStillPin;
    // Drops the last row's client, so that Wrapper() makes a new one over the tables just set.
    m_pWrapper.reset();
    // A still size is saved before each enumeration, so that the row whose still pin fails can
    // show that the enumeration clears it.
    SetDeviceStillResolution(u"1280 x 1024");
    CVideoSizeHandler handler(Wrapper());
    handler.EnumSizes();
    EXPECT_EQ(Describe(EntriesOf(handler)), Describe(c.want)) << c.szName;
    // Still sizes follow the video sizes in the wanted lists, so looking at the last entry is
    // enough; the empty check keeps back() off an empty list.
    EXPECT_EQ(handler.HasStillSizes(), !c.want.empty() && c.want.back().bStill) << c.szName;
    if (FAILED(c.hrStillPin)) {
      EXPECT_TRUE(Registry(GetDeviceStillResolution).IsEmpty()) << c.szName;
    }
  }
}

// nCurrentVideo is the format the engine starts on, and bWantChanged tells whether it had to leave
// it. With 640 x 480 saved and index 0 current, the engine goes to index 1 and the change is
// reported; with 320 x 240 saved it stays at 0 and nothing is reported.
TEST_F(VideoSizeHandlerTest, ApplyingTheSavedSizeSwitchesOnlyToSizesTheCameraOffers) {
  struct Case {
    const char* szName;
    const char16_t* szSaved;
    const char16_t* szSavedStill;
    int nCurrentVideo;
    int nWantVideo;
    int nWantStill;
    const char16_t* szWantSaved;
    const char16_t* szWantSavedStill;
    BOOL bWantChanged;
    BOOL bWantStillMode;
  };
  const Case cases[] = {
      {"saved video size offered", u"640 x 480", u"", 0, 1, 0, u"640 x 480", u"", TRUE, FALSE},
      {"saved video size is the current one", u"320 x 240", u"", 0, 0, 0, u"320 x 240", u"", FALSE, FALSE},
      {"unparsable text: the current size is saved", u"abc", u"", 1, 1, 0, u"640 x 480", u"", FALSE, FALSE},
      {"size no longer offered", u"352 x 288", u"", 0, 0, 0, u"320 x 240", u"", FALSE, FALSE},
      {"saved still size while previewing 320 x 240", u"320 x 240", u"1280 x 1024", 0, 1, 0, u"640 x 480",
       u"1280 x 1024", TRUE, TRUE},
      {"still size no longer offered: the video size rules", u"640 x 480", u"1600 x 1200", 0, 1, 0, u"640 x 480", u"",
       TRUE, FALSE},
  };
  for (const Case& c : cases) {
    UseStillCamera(c.nCurrentVideo);
    // Replaces the 0 that UseStillCamera sets. The wanted still index is 0 too, so only a start
    // from -1 shows whether the handler selected it.
    m_engine.nStillCap = -1;
    m_pWrapper.reset();
    SetDeviceResolution(c.szSaved);
    SetDeviceStillResolution(c.szSavedStill);
    CVideoSizeHandler handler(Wrapper());
    handler.EnumSizes();
    handler.ApplySavedSize();
    EXPECT_EQ(m_engine.nVideoCap, c.nWantVideo) << c.szName;
    // Outside still mode the still format must keep the -1 set above; nWantStill counts only in
    // the still row.
    EXPECT_EQ(m_engine.nStillCap, c.bWantStillMode ? c.nWantStill : -1) << c.szName;
    EXPECT_EQ(Registry(GetDeviceResolution), CString(c.szWantSaved)) << c.szName;
    // A still size the camera lacks is wiped from the registry: the 1600 x 1200 row expects an
    // empty text here, while its video size of 640 x 480 is applied.
    EXPECT_EQ(Registry(GetDeviceStillResolution), CString(c.szWantSavedStill)) << c.szName;
    EXPECT_EQ(handler.IsFormatChanged(), c.bWantChanged) << c.szName;
    EXPECT_EQ(handler.IsStillMode(), c.bWantStillMode) << c.szName;
  }
}

TEST_F(VideoSizeHandlerTest, AStillIndexThatCannotBeReadDropsTheSavedStillSize) {
  // Starts on 640 x 480 while 320 x 240 is saved, so that index 0 at the end can only come from a
  // switch to the saved video size.
  UseStillCamera(1);
  m_engine.hrGetStillCap = E_FAIL;
  SetDeviceResolution(u"320 x 240");
  SetDeviceStillResolution(u"1280 x 1024");
  CVideoSizeHandler handler(Wrapper());
  handler.EnumSizes();
  handler.ApplySavedSize();
  EXPECT_TRUE(Registry(GetDeviceStillResolution).IsEmpty());
  EXPECT_FALSE(handler.IsStillMode());
  EXPECT_EQ(m_engine.nVideoCap, 0) << "the saved video size applies in its place";
}

TEST_F(VideoSizeHandlerTest, TheComboBoxFindsASavedStillSizeByItsSizeText) {
  UseStillCamera(1);
  SetDeviceResolution(u"640 x 480");
  SetDeviceStillResolution(u"1280 x 1024");
  CVideoSizeHandler handler(Wrapper());
  handler.EnumSizes();
  PageWithCombo page;
  ASSERT_TRUE(page.Create());
  CGComboBox& combo = page.combo;
  EXPECT_TRUE(handler.InitComboBox(&combo));
  // The two video sizes come first, at 0 and 1, and the still size is at 2; the selections below
  // use these positions.
  ASSERT_EQ(combo.GetCount(), 3);
  CString strItem;
  combo.GetLBText(combo.GetCurSel(), strItem);
  // The item carries the suffix " (still)", but the registry holds the bare "1280 x 1024", so the
  // match cannot be on the whole item text.
  EXPECT_EQ(strItem, CString(u"1280 x 1024 (still)"));

  // Choosing 320 x 240 leaves still mode and switches the video format.
  combo.SetCurSel(0);
  handler.ApplyComboSelection(&combo);
  EXPECT_FALSE(handler.IsStillMode());
  EXPECT_TRUE(handler.IsFormatChanged());
  EXPECT_EQ(m_engine.nVideoCap, 0);
  EXPECT_EQ(Registry(GetDeviceResolution), CString(u"320 x 240"));
  EXPECT_TRUE(Registry(GetDeviceStillResolution).IsEmpty());

  // Choosing the still size again previews at the largest video size.
  combo.SetCurSel(2);
  handler.ApplyComboSelection(&combo);
  EXPECT_TRUE(handler.IsStillMode());
  // The engine was left on index 0 by the choice before, so index 1 shows that choosing a still
  // size moves the preview as well.
  EXPECT_EQ(m_engine.nVideoCap, 1);
  EXPECT_EQ(Registry(GetDeviceResolution), CString(u"640 x 480"));
  EXPECT_EQ(Registry(GetDeviceStillResolution), CString(u"1280 x 1024"));
}

// 352 x 288 is not in the table, so the selection goes to the engine's current format, index 1,
// and the registry is rewritten from the stale size to 640 x 480.
TEST_F(VideoSizeHandlerTest, ASavedSizeTheComboBoxLacksFallsBackToTheCurrentOne) {
  m_engine.videoCaps = {{160, 120, kYUY2}, {640, 480, kYUY2}};
  m_engine.nVideoCap = 1;
  SetDeviceResolution(u"352 x 288");
  CVideoSizeHandler handler(Wrapper());
  handler.EnumSizes();
  PageWithCombo page;
  ASSERT_TRUE(page.Create());
  CGComboBox& combo = page.combo;
  EXPECT_TRUE(handler.InitComboBox(&combo));
  EXPECT_EQ(combo.GetCurSel(), 1);
  EXPECT_EQ(Registry(GetDeviceResolution), CString(u"640 x 480"));
}

// From 640 x 360 a request for 640 x 480 changes nothing, because only the heights differ. From
// 320 x 240 both sides differ and the engine goes to index 2. 800 x 600 differs in both but is not
// in the table, so index 0 stays.
TEST_F(VideoSizeHandlerTest, ChangeSizeNeedsBothSidesToDifferAndTheSizeToExist) {
  struct Case {
    int nCurrentVideo;
    UINT nWidth;
    UINT nHeight;
    int nWantVideo;
    BOOL bWantChanged;
  };
  const Case cases[] = {
      {1, 640, 480, 1, FALSE},  // 640 x 360 now: the widths are equal
      {0, 640, 480, 2, TRUE},
      {0, 800, 600, 0, FALSE},  // not offered
  };
  for (const Case& c : cases) {
    m_engine.videoCaps = {{320, 240, kYUY2}, {640, 360, kYUY2}, {640, 480, kYUY2}};
    m_engine.nVideoCap = c.nCurrentVideo;
    SetDeviceResolution(CString());
    m_pWrapper.reset();
    CVideoSizeHandler handler(Wrapper());
    handler.EnumSizes();
    handler.ChangeSize(c.nWidth, c.nHeight);
    EXPECT_EQ(m_engine.nVideoCap, c.nWantVideo) << c.nWidth << "x" << c.nHeight << " from " << c.nCurrentVideo;
    EXPECT_EQ(handler.IsFormatChanged(), c.bWantChanged) << c.nWidth << "x" << c.nHeight;
  }
}

// With no client the handler answers 320 x 240 and also writes it over the saved 640 x 480. The
// outputs start at 0, so that the values read must have been written by the call.
TEST_F(VideoSizeHandlerTest, CaptureSizeWithoutACameraIsQvga) {
  SetDeviceResolution(u"640 x 480");
  CVideoSizeHandler handler(nullptr);
  UINT nWidth = 0;
  UINT nHeight = 0;
  handler.GetCaptureSize(FALSE, &nWidth, &nHeight);
  EXPECT_EQ(nWidth, 320u);
  EXPECT_EQ(nHeight, 240u);
  EXPECT_EQ(Registry(GetDeviceResolution), CString(u"320 x 240"));
}

}  // namespace
