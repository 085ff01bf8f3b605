/*
 * Checks shared helpers for product names, screen limits, time arithmetic, file times, fonts and
 * window points. Text and font sizes come from a small string table that UseStrings installs, so a
 * test depending on them calls it first. Several helpers remember their first answer, such as the
 * screen decision, and two tests expect opposite first answers from it. Each of those tests
 * therefore needs a fresh process, and the screen size must be set before the first question.
 */
#include "Program/Definition/Definition.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "Program/Definition/BrandFont.h"
#include "Program/Definition/CBrandFontTable.h"
#include "Program/Definition/CFontHolder.h"
#include "platform/kernel/date_time.h"
#include "platform/registry/registry.h"
#include "platform/user/metrics.h"
#include "platform/user/window.h"
#include "tests/support/sandbox.h"

namespace fs = std::filesystem;

namespace {

// Serves strings by number and answers false for a number it does not know. The two fallback faces
// differ, so a test can tell which one was taken. String 143 is deliberately no number, for the
// font size that cannot be parsed.
bool Strings(UINT id, std::u16string& out) {
  switch (id) {
    case 130:
      out = u"9";
      return true;
    case 1531:
      out = u"12";
      return true;
    case 143:
      out = u"big";
      return true;
    case 155:
      out = u"Fallback Vista Face";
      return true;
    case 158:
      out = u"Fallback Face";
      return true;
    case 160:
      out = u"TX Vendalo Webcam";
      return true;
    default:
      return false;
  }
}

void UseStrings() {
  // The handle is a bare number and no module is loaded. It only has to be the same in both calls,
  // so that a string lookup reaches the table registered under it.
  HINSTANCE module = reinterpret_cast<HINSTANCE>(0x4000);
  tx::RegisterStringTable(module, Strings);
  AfxSetResourceHandle(module);
}

// Uses EXPECT because the fatal ASSERT forms cannot be used in a function that returns a value. A
// null font is reported as a failure and gives an all-zero LOGFONT.
LOGFONTW LogFontOf(CFont* font) {
  LOGFONTW lf = {};
  EXPECT_NE(font, nullptr);
  if (font) {
    EXPECT_EQ(font->GetLogFont(&lf), static_cast<int>(sizeof lf));
  }
  return lf;
}

TEST(DefinitionTest, ProductNameFromTheMachineOrLumisk) {
  EXPECT_EQ(GetProductName(), CString(u"Lumisk"));
  EXPECT_EQ(CString(GetWebcamRegKey()), CString(u"Software\\Tolvex\\Media\\Webcam"));
}

TEST(DefinitionTest, ProductNameIsReadBelowTheMachineRoot) {
  HKEY h = nullptr;
  ASSERT_EQ(
      RegCreateKeyExW(HKEY_LOCAL_MACHINE, GetUserRegKey(), 0, nullptr, 0, KEY_WRITE, nullptr, &h, nullptr),
      ERROR_SUCCESS);
  const char16_t name[] = u"Lumisk Pro";
  // The size is in bytes and includes the terminating zero, as REG_SZ data should.
  RegSetValueExW(h, u"Prod_Name", 0, REG_SZ, reinterpret_cast<const BYTE*>(name), sizeof name);
  RegCloseKey(h);
  EXPECT_EQ(GetProductName(), CString(u"Lumisk Pro"));
}

// A screen of 1280 x 800 is wide enough but too low. The second size would qualify, as the next
// test shows, yet the answer stays FALSE because the first call settled it.
TEST(DefinitionTest, HighResolutionNeedsBothLimits) {
  tx::SetVirtualScreenSize(1280, 800);
  EXPECT_FALSE(IsHighResolutionScreen());
  tx::SetVirtualScreenSize(1280, 1024);
  EXPECT_FALSE(IsHighResolutionScreen());  // decided on the first call
}

TEST(DefinitionTest, HighResolutionScreen) {
  tx::SetVirtualScreenSize(1280, 1024);
  EXPECT_TRUE(IsHighResolutionScreen());
}

TEST(DefinitionTest, ClampKeepsTheRectangleOnScreen) {
  tx::SetVirtualScreenSize(1024, 768);
  // Only the right and bottom edges limit the rectangle: 500 + 800 passes 1024, so left becomes
  // 224, and 400 + 545 passes 768, so top becomes 223. A negative corner is kept. The incoming
  // right and bottom are ignored and rebuilt from the size.
  struct {
    RECT in;
    int w, h;
    RECT want;
  } cases[] = {
      {{10, 20, 0, 0}, 800, 545, {10, 20, 810, 565}},
      {{500, 400, 0, 0}, 800, 545, {224, 223, 1024, 768}},
      {{-50, -10, 0, 0}, 100, 100, {-50, -10, 50, 90}},
  };
  for (auto& c : cases) {
    RECT r = c.in;
    ClampRectToScreen(&r, c.w, c.h);
    EXPECT_EQ(r.left, c.want.left);
    EXPECT_EQ(r.top, c.want.top);
    EXPECT_EQ(r.right, c.want.right);
    EXPECT_EQ(r.bottom, c.want.bottom);
  }
}

TEST(DefinitionTest, ModeNamesAndTimes) {
  EXPECT_EQ(GetModeName(1), CString(u"Capture"));
  EXPECT_EQ(GetModeName(0), CString(u"Snapshot"));
  EXPECT_EQ(GetModeName(2), CString(u"Snapshot"));
  int h = -1, m = -1, s = -1;
  // The time counts units of 100 ns: 36610000000 / 10000000 = 3661 seconds, which is 1 hour, 1
  // minute and 1 second.
  SplitHMS(36610000000LL, &h, &m, &s);
  EXPECT_EQ(h, 1);
  EXPECT_EQ(m, 1);
  EXPECT_EQ(s, 1);
  EXPECT_EQ(Int64TimesMillion(-3), -3000000);
  // Division drops the fraction towards zero; rounding down would give -3.
  EXPECT_EQ(Int64DivMillion(-2999999), -2);
}

TEST(DefinitionTest, FileTimesOfAMissingFileAreLeftAlone) {
  FILETIME c = {1, 2}, a = {3, 4}, w = {5, 6};
  GetFileTimes(u"/no/such/file", &c, &a, &w);
  EXPECT_EQ(c.dwLowDateTime, 1u);
  EXPECT_EQ(w.dwHighDateTime, 6u);
  fs::path file = txtest::SandboxDir() / "timed.txt";
  txtest::WriteFile(file, "x");
  GetFileTimes(CString(file.string().c_str()), &c, &a, &w);
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  int64_t age = tx::FileTimeToInt64(now) - tx::FileTimeToInt64(w);
  EXPECT_GE(age, 0);
  // File times count 100 ns units, so the limit is 600 seconds.
  EXPECT_LT(age, 600LL * 10000000);
}

TEST(DefinitionTest, AppTitleComesFromTheResourceLibrary) {
  UseStrings();
  EXPECT_EQ(GetAppTitle(), CString(u"TX Vendalo Webcam"));
}

TEST(FontTest, HolderHeightFollowsThePointSize) {
  UseStrings();
  // The heights fit 96 dots per inch: 9 x 96 / 72 = 12, 10 points give 13.3 and become 13, 12
  // points give 16. The minus sign makes GDI take the value as character height, not cell height.
  struct {
    int points;
    LONG height;
  } cases[] = {{9, -12}, {10, -13}, {12, -16}};
  for (auto c : cases) {
    CFontHolder holder;
    ASSERT_TRUE(holder.Create(u"Arial", c.points, 400));
    LOGFONTW lf = LogFontOf(holder.GetFont());
    EXPECT_EQ(lf.lfHeight, c.height) << c.points;
    EXPECT_EQ(lf.lfWeight, 400);
    EXPECT_EQ(lf.lfCharSet, DEFAULT_CHARSET);
    EXPECT_EQ(lf.lfItalic, 0);
  }
  CFontHolder fromString;
  ASSERT_TRUE(fromString.CreateFromSizeString(u"Arial", 1531, 700));
  EXPECT_EQ(LogFontOf(fromString.GetFont()).lfHeight, -16);
  CFontHolder notANumber;
  ASSERT_TRUE(notANumber.CreateFromSizeString(u"Arial", 143, 400));
  // The text "big" yields size 0; the font is still created, with height 0.
  EXPECT_EQ(LogFontOf(notANumber.GetFont()).lfHeight, 0);
}

TEST(FontTest, BrandFacesFallBackWithoutTheirFiles) {
  UseStrings();
  CBrandFontTable& table = CBrandFontTable::Instance();
  EXPECT_EQ(table.IsBrandFace(u"Orbeline-Book"), 1);
  // The comparison minds case: the lower-case spelling gets 2, the same answer as a foreign face.
  EXPECT_EQ(table.IsBrandFace(u"orbeline-book"), 2);
  EXPECT_EQ(table.IsBrandFace(u"Arial"), 2);
  for (int i = 0; i < CBrandFontTable::kEntryCount; ++i) {
    EXPECT_EQ(table.GetFaceName(i), CString(u"Fallback Vista Face")) << i;
  }
  EXPECT_EQ(GetBrandFontPath(table.GetEntry(9)).Right(18), CString(u"/fonts/ORBTXBIT.kc"));
}

TEST(FontTest, CachedFontsPickTheirSizeByScreen) {
  UseStrings();
  tx::SetVirtualScreenSize(1024, 768);
  LOGFONTW def = LogFontOf(GetBrandFontDefault());
  EXPECT_EQ(def.lfHeight, -12);
  EXPECT_EQ(std::u16string(def.lfFaceName), u"Fallback Vista Face");
  EXPECT_EQ(LogFontOf(GetBrandFont1()).lfHeight, -12);  // string 130
  // Equal pointers mean one shared cached font. On this small screen the plain and the small
  // variant are the same object.
  EXPECT_EQ(GetBrandFont1(), GetBrandFont1Small());
  EXPECT_EQ(GetBrandFont1(), GetBrandFont1());
}

TEST(DefinitionTest, PointsConvertThroughTheWindow) {
  WNDCLASSEXW wc = {};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = u"TXPointTest";
  ASSERT_NE(RegisterClassExW(&wc), 0);
  HWND hWnd = CreateWindowExW(0, u"TXPointTest", u"", WS_POPUP, 100, 50, 200, 100, nullptr, nullptr, nullptr,
                              nullptr);
  ASSERT_NE(hWnd, nullptr);
  // A popup without a border has its client area at the window's corner, so (5, 6) becomes (100 +
  // 5, 50 + 6).
  CPointPair screen = PointClientToScreen(POINT{5, 6}, hWnd);
  EXPECT_EQ(screen.x, 105);
  EXPECT_EQ(screen.y, 56);
  CPointPair client = PointScreenToClient(POINT{105, 56}, hWnd);
  EXPECT_EQ(client.x, 5);
  EXPECT_EQ(client.y, 6);
  CPointPair copy;
  copy.Assign(screen);
  EXPECT_EQ(copy.x, 105);
  DestroyWindow(hWnd);
}

}  // namespace

#include "Program/Helper/SystemUtility.h"

namespace {

// The first call reports a change because nothing has been remembered yet, so no earlier call may
// have been made in the same process.
TEST(SystemUtilityMonitorTest, OnlyTheFirstLookSeesAChange) {
  EXPECT_TRUE(HasMonitorChanged(nullptr));
  EXPECT_FALSE(HasMonitorChanged(nullptr));
  MONITORINFO info = {};
  info.cbSize = sizeof info;
  ASSERT_TRUE(GetMonitorInfoW(MonitorFromWindow(nullptr, MONITOR_DEFAULTTONEAREST), &info));
  EXPECT_EQ(info.dwFlags, MONITORINFOF_PRIMARY);
  // The point lies left of the primary monitor, which starts at the origin; this flag asks for
  // null there instead of a nearest monitor.
  EXPECT_EQ(MonitorFromPoint(POINT{-5, 5}, MONITOR_DEFAULTTONULL), nullptr);
}

}  // namespace
