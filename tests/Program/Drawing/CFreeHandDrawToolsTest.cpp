// The drawing vocabulary and what a drawing window hands its drawer: the colour table as the
// drawers take it, the widths times the window's scale, the remembered choices with their
// defaults and range rule, and stamps whose picture cannot be used.
#include "Program/CFreeHandDrawTools.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <algorithm>
#include <fstream>

#include "Program/Common/RegSetting.h"
#include "Program/Definition/Definition.h"
#include "platform/gdi/gdiplus.h"
#include "platform/registry/registry.h"
#include "tests/Program/Drawing/FakeDrawControl.h"
#include "tests/support/sandbox.h"

namespace fs = std::filesystem;

namespace {

// A picture of one pixel.
constexpr unsigned char kPng[] = {
    0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00,
    0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00, 0x00, 0x1F, 0x15, 0xC4, 0x89, 0x00, 0x00, 0x00,
    0x0D, 0x49, 0x44, 0x41, 0x54, 0x78, 0xDA, 0x63, 0x64, 0x60, 0xF8, 0x5F, 0x0F, 0x00, 0x02, 0x87, 0x01, 0x80,
    0xEB, 0x47, 0xBA, 0x92, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};

// The registry values in which the tools keep their choices between runs. SetUp deletes them
// before each test, because a choice saved by one test would otherwise stand in for the defaults
// that the next one expects.
constexpr LPCWSTR kValues[] = {u"PenColorIndex", u"PenWidthIndex", u"StampStyleIndex", u"EraserWidthIndex"};

class FreeHandDrawTools : public ::testing::Test {
 protected:
  void SetUp() override {
    // The program folder of this process: every stamp is a picture but the second (missing) and
    // the third (not a picture).
    const fs::path folder = txtest::SandboxDir() / "program";
    // Set before a test sends any stamp command, so that stamp pictures are looked for in the
    // sandbox and not in an installed program folder.
    setenv("TX_PROGRAM_DIR", folder.c_str(), 1);
    fs::create_directories(folder / "Cute_Stamp");
    // Files count from 1 while stamp indexes count from 0, so index 3 is shape4.png.
    for (int n = 1; n <= CFreeHandDrawTools::kStampCount; ++n) {
      const fs::path file = folder / "Cute_Stamp" / ("shape" + std::to_string(n) + ".png");
      if (n == 2) continue;
      std::ofstream out(file, std::ios::binary);
      if (n == 3)
        out << "not a picture";
      else
        out.write(reinterpret_cast<const char*>(kPng), sizeof kPng);
    }
    Gdiplus::GdiplusStartupInput input;
    // GDI+ has to run before a stamp file can be tried as a picture. The token is kept because
    // TearDown needs it for the shutdown.
    Gdiplus::GdiplusStartup(&m_token, &input, nullptr);
    for (LPCWSTR szValue : kValues) DeleteSetting(szValue);
  }
  void TearDown() override { Gdiplus::GdiplusShutdown(m_token); }

  // A key that cannot be opened is passed over, and the result of the delete is ignored: a value
  // that was not there is already in the wanted state.
  static void DeleteSetting(LPCWSTR szValue) {
    HKEY hKey = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, GetWebcamRegKey(), 0, KEY_ALL_ACCESS, &hKey) == ERROR_SUCCESS) {
      RegDeleteValueW(hKey, szValue);
      RegCloseKey(hKey);
    }
  }

  // Tools as a window makes them, with a drawer that writes its calls down.
  CFreeHandDrawTools& Tools(float fScale = 1.0f) {
    // The tools own the drawer. Calling Tools again in one test therefore deletes the previous
    // fake and puts a new one on the same log, which the loop over the stored indexes relies on.
    m_tools.SetDrawer(new txtest::FakeDrawControl(&m_calls));
    // Neither setting the drawer nor the scale leaves a line in the log at this point; the tests
    // that compare the whole log right after Tools depend on that.
    m_tools.SetScale(fScale);
    return m_tools;
  }

  ULONG_PTR m_token = 0;
  // Declared before m_tools and so destroyed after it: the drawer that m_tools still owns keeps a
  // valid log to write to until the end.
  std::vector<std::string> m_calls;
  CFreeHandDrawTools m_tools{1, 1, 1, 1};
};

// A COLORREF has red in its lowest byte, ARGB has blue there, so ToArgb must swap the two and set
// the alpha to FF. Entry 0 is red: the pen gets it as 000000FF, and here it becomes FFFF0000.
TEST_F(FreeHandDrawTools, TheColourTableReachesTheDrawersAsOpaqueARGB) {
  struct Case {
    int nIndex;
    DWORD dwArgb;
  };
  for (const Case& c : {Case{0, 0xFFFF0000}, Case{1, 0xFFFF7D00}, Case{3, 0xFF06FF00}, Case{5, 0xFF0000FF},
                        Case{7, 0xFFFFFFFF}, Case{16, 0xFFA70101}, Case{23, 0xFF000000},
                        // Outside the table: its first entry.
                        Case{-1, 0xFFFF0000}, Case{24, 0xFFFF0000}}) {
    // The index is printed on failure, since all cases share this one line.
    EXPECT_EQ(CFreeHandDrawTools::ToArgb(CFreeHandDrawTools::GetColor(c.nIndex)), c.dwArgb) << c.nIndex;
  }
}

TEST_F(FreeHandDrawTools, CommandsOfTheToolButtonsRunInTwoBlocks) {
  struct Case {
    UINT (*pfnCommand)(int);
    int n;
    UINT nId;
  };
  // The commands count from 1, and the cases sit at the ends of the blocks. Colours 1 to 9 end at
  // 1078, then colour 10 starts again at 1461, so colour 24 is 1461 + 14 = 1475. The second stamp
  // block follows directly: stamp 10 is 1476 and stamp 32 is 1476 + 22 = 1498. A number outside
  // the range, such as pen 0 or colour 25, gives 0, which stands for no command.
  for (const Case& c : {Case{&CFreeHandDrawTools::GetColorCommand, 1, 1070},
                        Case{&CFreeHandDrawTools::GetColorCommand, 9, 1078},
                        Case{&CFreeHandDrawTools::GetColorCommand, 10, 1461},
                        Case{&CFreeHandDrawTools::GetColorCommand, 24, 1475},
                        Case{&CFreeHandDrawTools::GetColorCommand, 25, 0},
                        Case{&CFreeHandDrawTools::GetStampCommand, 9, 1108},
                        Case{&CFreeHandDrawTools::GetStampCommand, 10, 1476},
                        Case{&CFreeHandDrawTools::GetStampCommand, 32, 1498},
                        Case{&CFreeHandDrawTools::GetPenCommand, 7, 1127},
                        Case{&CFreeHandDrawTools::GetPenCommand, 0, 0},
                        Case{&CFreeHandDrawTools::GetEraserCommand, 10, 1137}}) {
    EXPECT_EQ(c.pfnCommand(c.n), c.nId) << c.n;
  }
}

// Showing hands the drawer the remembered choices in their order, the widths times the scale;
// hiding writes them back and keeps the canvas.
TEST_F(FreeHandDrawTools, ShowingAppliesTheDefaultsScaledAndHidingRemembersTheChoices) {
  // With a scale of 2 the default pen width of 14 reaches the drawer as 28 and the default eraser
  // width of 10 as 20.
  CFreeHandDrawTools& tools = Tools(2.0f);
  tools.ApplyRemembered();
  // Choosing the pen page adds just SetTool 0 to the log; the stamp page also sends a scale.
  tools.SelectPage(CFreeHandDrawTools::kToolPen);
  EXPECT_EQ(m_calls, (std::vector<std::string>{"EnableDrawing 1", "SetDrawingFlag 1", "SetPenColor 000000FF",
                                                "SetPenWidth 28", "SetStampImage shape1.png",
                                                "SetEraserWidth 20", "SetTool 0"}));
  m_calls.clear();
  // A colour, a pen, a stamp and an eraser of the second block.
  for (UINT nId : {1475u, 1127u, 1498u, 1137u}) EXPECT_TRUE(tools.OnToolCommand(nId)) << nId;
  EXPECT_FALSE(tools.OnToolCommand(1054)) << "a page button is no tool";
  EXPECT_EQ(m_calls, (std::vector<std::string>{"SetPenColor 00000000", "SetPenWidth 60",
                                                "SetStampImage shape32.png", "SetEraserWidth 320"}));
  m_calls.clear();
  // Stores the four choices for the object made below. The drawer hears only that drawing stops;
  // an EnableDrawing 0 here would break the rule that the canvas is kept.
  tools.SaveRemembered();
  EXPECT_EQ(m_calls, (std::vector<std::string>{"SetDrawingFlag 0"})) << "the drawing stays on the picture";

  // The next showing, as after a new start of the program, brings the choices back.
  CFreeHandDrawTools again(1, 1, 1, 1);
  // This object never gets a scale, and the widths arrive as 30 and 160, not 60 and 320. What is
  // remembered must therefore be the index and not the scaled width, or a window of another size
  // would start with wrong widths.
  again.SetDrawer(new txtest::FakeDrawControl(&m_calls));
  m_calls.clear();
  again.ApplyRemembered();
  EXPECT_EQ(m_calls, (std::vector<std::string>{"EnableDrawing 1", "SetDrawingFlag 1", "SetPenColor 00000000",
                                                "SetPenWidth 30", "SetStampImage shape32.png",
                                                "SetEraserWidth 160"}));
}

TEST_F(FreeHandDrawTools, RememberedIndexesOutsideTheirRangeCountAsZero) {
  struct Case {
    LPCWSTR szValue;
    DWORD dwStored;
    const char* szCall;
  };
  // Pairs the last valid index with the first one beyond it: pens end at 6, erasers at 9, colours
  // at 23, stamps at 31. 0xFFFFFFFF would be -1 as a signed number and has to be caught as well.
  // Falling back to index 0 is not the same as using the default: a bad pen index gives width 6,
  // while no stored value gives 14.
  for (const Case& c : {Case{u"PenWidthIndex", 9, "SetPenWidth 6"}, Case{u"PenWidthIndex", 6, "SetPenWidth 30"},
                        Case{u"PenColorIndex", 24, "SetPenColor 000000FF"},
                        Case{u"PenColorIndex", 0xFFFFFFFF, "SetPenColor 000000FF"},
                        Case{u"StampStyleIndex", 32, "SetStampImage shape1.png"},
                        Case{u"EraserWidthIndex", 10, "SetEraserWidth 1"},
                        Case{u"EraserWidthIndex", 9, "SetEraserWidth 160"}}) {
    SetRegSettingDWORD(c.dwStored, c.szValue);
    m_calls.clear();
    Tools().ApplyRemembered();
    // Looks for the one call that the stored value decides, since the other calls carry defaults
    // that do not matter here.
    EXPECT_NE(std::find(m_calls.begin(), m_calls.end(), c.szCall), m_calls.end())
        << tx::ToUtf8(c.szValue) << " " << c.dwStored;
    // Removed at once so that the next case starts without a stored value.
    DeleteSetting(c.szValue);
  }
}

TEST_F(FreeHandDrawTools, TheStampPageSendsTheScaleAndAStampThatCannotBeDrawnTakesTheLastOff) {
  CFreeHandDrawTools& tools = Tools(1.5f);
  tools.SelectPage(CFreeHandDrawTools::kToolStamp);
  // The scale follows the tool and is the window's own factor, not multiplied by a width.
  EXPECT_EQ(m_calls, (std::vector<std::string>{"SetTool 1", "SetStampScale 1.5"}));
  EXPECT_EQ(tools.GetPage(), CFreeHandDrawTools::kToolStamp);
  m_calls.clear();
  // Stamp 2 is missing, stamp 3 is not a picture: either leaves no stamp to draw.
  tools.OnToolCommand(CFreeHandDrawTools::GetStampCommand(2));
  tools.OnToolCommand(CFreeHandDrawTools::GetStampCommand(3));
  tools.OnToolCommand(CFreeHandDrawTools::GetStampCommand(4));
  // A stamp that cannot be used is still sent on, as an empty path, so that the drawer drops the
  // previous stamp instead of drawing it under the new choice.
  EXPECT_EQ(m_calls,
            (std::vector<std::string>{"SetStampImage ", "SetStampImage ", "SetStampImage shape4.png"}));
  // The index counts from 0, so the command of stamp 4 gives 3.
  EXPECT_EQ(tools.GetStampIndex(), 3);
}

TEST_F(FreeHandDrawTools, PointsBecomeFractionsOfTheAreaAndLeaveItAsTheyAre) {
  CFreeHandDrawTools& tools = Tools();
  // x is divided by the width and y by the height: 160 / 320 and 120 / 240 are both 0.5. Points
  // outside the area are not clamped, so -32 / 320 gives -0.1 and 640 / 320 gives 2.
  EXPECT_EQ(tools.MouseDown(POINT{160, 120}, 320, 240), S_OK);
  tools.MouseMove(POINT{-32, 360}, 320, 240);
  tools.MouseUp(POINT{640, 0}, 320, 240);
  EXPECT_EQ(m_calls, (std::vector<std::string>{"Down 0.5,0.5", "Move -0.1,1.5", "Up 2,0"}));
  m_calls.clear();
  // A width of 0 has to be refused before the division, and the drawer must not see the point.
  EXPECT_EQ(tools.MouseDown(POINT{1, 1}, 0, 240), E_FAIL) << "an area without pixels";
  EXPECT_TRUE(m_calls.empty());
}

TEST_F(FreeHandDrawTools, ANewDrawerReplacesAndDeletesTheOld) {
  // Both flags are declared outside the inner block because the drawers write to them from their
  // destructors, the second one when the tools leave that block.
  bool bFirstDeleted = false, bSecondDeleted = false;
  {
    CFreeHandDrawTools tools(0, 0, 0, 0);
    tools.SetDrawer(new txtest::FakeDrawControl(&m_calls, &bFirstDeleted));
    tools.SetDrawer(new txtest::FakeDrawControl(&m_calls, &bSecondDeleted));
    EXPECT_TRUE(bFirstDeleted);
    EXPECT_FALSE(bSecondDeleted);
  }
  EXPECT_TRUE(bSecondDeleted);
}

}  // namespace
