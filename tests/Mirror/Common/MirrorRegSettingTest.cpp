// The mirror's own settings: the window corner as one packed number and the first-launch answer
// that a process keeps.
#include "Mirror/Common/MirrorRegSetting.h"

#include <gtest/gtest.h>

#include "Mirror/Definition/MirrorProfile.h"
#include "Program/Common/CRegValueBinary.h"
#include "Program/Common/RegSetting.h"
#include "Program/Common/PathAux.h"
#include "Program/Definition/Definition.h"
#include "platform/registry/registry.h"
#include "tests/support/sandbox.h"

namespace {

TEST(MirrorRegSetting, TheCornerIsStoredInSixteenBitsWithNegativesAsZero) {
  // This read has to come before the loop stores anything: with no value present, the caller's
  // numbers must survive unchanged.
  POINT pt = {7, 9};
  GetMirrorTopLeft(&pt);
  EXPECT_EQ(pt.x, 7) << "no stored corner leaves the point";
  EXPECT_EQ(pt.y, 9);
  struct Case {
    RECT rect;
    LONG x, y;
  };
  // x goes into the low word and y into the high one: {-5, 20} gives 0 | 20 << 16 = 1310720, while
  // 65539 keeps just its low 16 bits, 3. No case packs to 0, so the initial dwStored cannot pass
  // for a stored corner.
  for (const Case& c : {Case{{-5, 20, 675, 590}, 0, 20}, Case{{100, -1, 780, 569}, 100, 0},
                        Case{{65535, 65535, 0, 0}, 65535, 65535}, Case{{65536 + 3, 4, 0, 0}, 3, 4}}) {
    SetMirrorTopLeft(&c.rect);
    DWORD dwStored = 0;
    EXPECT_FALSE(GetRegSettingDWORD(&dwStored, u"MirrorUI_TopLeft", 0));
    EXPECT_EQ(dwStored, static_cast<DWORD>(c.x) | static_cast<DWORD>(c.y) << 16) << c.rect.left << "," << c.rect.top;
    pt = POINT{-1, -1};
    GetMirrorTopLeft(&pt);
    EXPECT_EQ(pt.x, c.x);
    EXPECT_EQ(pt.y, c.y);
  }
}

// Skipped in an ordinary run. The next test starts it by name in a second process, once the
// first-launch answer has been written.
TEST(MirrorRegSetting, DISABLED_NextProcessSeesNoFirstLaunch) {
  SetProgramProfile(GetMirrorProfile());
  EXPECT_FALSE(IsFirstLaunchMirror());
}

TEST(MirrorRegSetting, FirstLaunchHoldsForTheProcessAndNotTheNext) {
  SetProgramProfile(GetMirrorProfile());
  EXPECT_TRUE(IsFirstLaunchMirror());
  // Reading the registry directly bypasses the answer kept in memory, which shows that the first
  // call stored FALSE while returning TRUE.
  CRegValueBinary value(HKEY_CURRENT_USER, GetWebcamRegKey(), u"IsFirstLaunchTXMirror", FALSE);
  ASSERT_TRUE(value.Read()) << "the answer is written at once";
  EXPECT_FALSE(value.GetValue());
  EXPECT_TRUE(IsFirstLaunchMirror()) << "a later call in the process keeps the answer";
  EXPECT_EQ(txtest::RunSelf("MirrorRegSetting.DISABLED_NextProcessSeesNoFirstLaunch", "--gtest_also_run_disabled_tests"),
            0);
}

TEST(MirrorRegSetting, WithoutAPhotoFolderTheDefaultWorkFolderIsUsed) {
  CString strFolder;
  // Must precede SetPhotoWorkFolder, after which the default no longer applies.
  GetPhotoWorkFolder(&strFolder);
  EXPECT_EQ(strFolder, GetDefaultWorkFolder());
  SetPhotoWorkFolder(u"/tmp/photos");
  GetPhotoWorkFolder(&strFolder);
  EXPECT_EQ(strFolder, CString(u"/tmp/photos"));
  CString strVideo;
  GetVideoWorkFolder(&strVideo);
  EXPECT_EQ(strVideo, GetDefaultWorkFolder()) << "the main program's folder is another value";
}

}  // namespace
