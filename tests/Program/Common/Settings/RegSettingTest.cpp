#include "Program/Common/RegSetting.h"

#include <gtest/gtest.h>

#include "Program/Common/PathAux.h"
#include "tests/Program/Common/Settings/RegTestUtil.h"

namespace {

const char16_t kKey[] = u"Software\\Tolvex\\Media\\Webcam";

TEST(RegSettingTest, EmptyRegistryGivesTheDefaults) {
  struct {
    void (*get)(BOOL*);
    BOOL want;
    const char* name;
  } flags[] = {
      {GetShowAnimationSplash, TRUE, "ShowAnimationSplash"},
      {GetCaptureWithAudio, TRUE, "IsCaptureWithAudio"},
      {GetCountDownEnable, TRUE, "IsCountDownEnable"},
      {GetLoadAfterLaunch, TRUE, "IsLoadAfterLaunch"},
      {GetConnectForUpdate, TRUE, "ConnectForUpdate"},
      {GetDisableBannerAndRunningText, FALSE, "Disable"},
  };
  for (auto& f : flags) {
    BOOL b = 7;
    f.get(&b);
    EXPECT_EQ(b, f.want) << f.name;
  }
  DWORD quality = 9, speed = 9;
  GetCaptureQuality(&quality);
  GetShutterSpeed(&speed);
  EXPECT_EQ(quality, 0u);
  EXPECT_EQ(speed, 0u);
  CString text(u"x");
  GetCaptureDevice(&text);
  EXPECT_TRUE(text.IsEmpty());
  GetSkypeRecentUser(&text);
  EXPECT_TRUE(text.IsEmpty());
  ULONGLONG burst = ~0ull;
  GetBurstCount(&burst);
  EXPECT_EQ(burst, 3ull);
  EXPECT_FALSE(GetHideOnHoldPicture());
  CString folder;
  GetVideoWorkFolder(&folder);
  EXPECT_EQ(folder, GetDefaultWorkFolder());

  DWORD pen = 0;
  EXPECT_TRUE(GetRegSettingDWORD(&pen, u"PenWidthIndex", 2));
  EXPECT_EQ(pen, 2u);
  POINT pt = {5, 5};
  EXPECT_TRUE(GetStandaloneTopLeft(&pt));
  EXPECT_EQ(pt.x, -1);
  EXPECT_EQ(pt.y, -1);
  pt = {5, 6};
  GetIMTopLeft(&pt);
  EXPECT_EQ(pt.x, 5);
  EXPECT_EQ(pt.y, 6);
}

TEST(RegSettingTest, TopLeftIsPackedWithNegativesAsZero) {
  POINT in = {-20, 35};
  SetStandaloneTopLeft(&in);
  std::vector<BYTE> bytes;
  DWORD type = 0;
  ASSERT_TRUE(txtest::GetRaw(HKEY_CURRENT_USER, kKey, u"StandaloneTopLeft", bytes, type));
  DWORD stored = 0;
  memcpy(&stored, bytes.data(), 4);
  EXPECT_EQ(type, REG_DWORD);
  EXPECT_EQ(stored, 2293760u);
  POINT out = {};
  EXPECT_FALSE(GetStandaloneTopLeft(&out));
  EXPECT_EQ(out.x, 0);
  EXPECT_EQ(out.y, 35);

  POINT im = {70000, 12};  // cut to 16 bits
  SetIMTopLeft(&im);
  GetIMTopLeft(&out);
  EXPECT_EQ(out.x, 70000 & 0xFFFF);
  EXPECT_EQ(out.y, 12);
}

TEST(RegSettingTest, FirstLaunchIsAnsweredOncePerProcess) {
  EXPECT_TRUE(IsFirstLaunch());
  std::vector<BYTE> bytes;
  DWORD type = 0;
  ASSERT_TRUE(txtest::GetRaw(HKEY_CURRENT_USER, kKey, u"IsFirstLaunchLumisk", bytes, type));
  EXPECT_EQ(type, REG_BINARY);
  EXPECT_EQ(bytes, (std::vector<BYTE>{0, 0, 0, 0}));
  DWORD one = 1;
  txtest::PutValue(HKEY_CURRENT_USER, kKey, u"IsFirstLaunchLumisk", REG_BINARY, &one, 4);
  EXPECT_TRUE(IsFirstLaunch());  // kept, not read again
}

TEST(RegSettingTest, FirstLaunchOnlyForOneOrAbsence) {
  DWORD two = 2;
  txtest::PutValue(HKEY_CURRENT_USER, kKey, u"IsFirstLaunchLumisk", REG_BINARY, &two, 4);
  EXPECT_FALSE(IsFirstLaunch());
  std::vector<BYTE> bytes;
  DWORD type = 0;
  ASSERT_TRUE(txtest::GetRaw(HKEY_CURRENT_USER, kKey, u"IsFirstLaunchLumisk", bytes, type));
  EXPECT_EQ(bytes, (std::vector<BYTE>{0, 0, 0, 0}));
}

TEST(RegSettingTest, MachineValueIsReadUntilTheUserWritesOne) {
  txtest::PutString(HKEY_LOCAL_MACHINE, kKey, u"CaptureDevice", u"Machine Cam");
  CString device;
  GetCaptureDevice(&device);
  EXPECT_EQ(device, CString(u"Machine Cam"));
  SetCaptureDevice(CString(u"User Cam"));
  GetCaptureDevice(&device);
  EXPECT_EQ(device, CString(u"User Cam"));
  std::vector<BYTE> bytes;
  DWORD type = 0;
  ASSERT_TRUE(txtest::GetRaw(HKEY_LOCAL_MACHINE, kKey, u"CaptureDevice", bytes, type));
  EXPECT_EQ(tx::ToUtf8(reinterpret_cast<const char16_t*>(bytes.data())), "Machine Cam");
}

TEST(RegSettingTest, StoredValuesWinOverDefaults) {
  SetVideoWorkFolder(CString(u""));
  CString folder(u"x");
  GetVideoWorkFolder(&folder);
  EXPECT_TRUE(folder.IsEmpty());  // an empty folder is kept, not replaced by the default

  SetBurstCount(5);
  ULONGLONG burst = ~0ull;
  GetBurstCount(&burst);
  EXPECT_EQ(burst, 5ull);

  SetCountDownEnable(FALSE);
  BOOL b = TRUE;
  GetCountDownEnable(&b);
  EXPECT_EQ(b, FALSE);
  EXPECT_FALSE(GetRegSettingBool(&b, u"IsCountDownEnable", TRUE));

  // A yes/no value stored as a 4-byte number reads the same.
  txtest::PutDword(HKEY_CURRENT_USER, kKey, u"IsLoadAfterLaunch", 0);
  GetLoadAfterLaunch(&b);
  EXPECT_EQ(b, FALSE);

  txtest::PutDword(HKEY_CURRENT_USER, kKey, u"HideOnHoldPicture", 4);
  EXPECT_TRUE(GetHideOnHoldPicture());
}

TEST(RegSettingTest, UpdateSwitchIsAskedOfTheMachineTooAndBannerOnlyThere) {
  DWORD zero = 0;
  txtest::PutValue(HKEY_LOCAL_MACHINE, kKey, u"ConnectForUpdate", REG_BINARY, &zero, 4);
  BOOL b = TRUE;
  GetConnectForUpdate(&b);
  EXPECT_EQ(b, FALSE);

  DWORD one = 1;
  txtest::PutValue(HKEY_CURRENT_USER, kKey, u"DisableBannerAndRunningText", REG_BINARY, &one, 4);
  GetDisableBannerAndRunningText(&b);
  EXPECT_EQ(b, FALSE);  // a per-user value does not count
  txtest::PutValue(HKEY_LOCAL_MACHINE, kKey, u"DisableBannerAndRunningText", REG_BINARY, &one, 4);
  GetDisableBannerAndRunningText(&b);
  EXPECT_EQ(b, TRUE);
}

TEST(RegSettingTest, VirtualCameraBecomesTheMessengerDevice) {
  SetRtcTermVideoCapture();
  std::vector<BYTE> bytes;
  DWORD type = 0;
  ASSERT_TRUE(txtest::GetRaw(HKEY_CURRENT_USER,
                             u"Software\\Microsoft\\RTC\\{A5B45060-354F-4097-A928-5125436C46F1}",
                             u"TermVideoCapture", bytes, type));
  EXPECT_EQ(type, REG_SZ);
  EXPECT_EQ(tx::ToUtf8(reinterpret_cast<const char16_t*>(bytes.data())), "TX web camera filter");

  txtest::PutString(HKEY_LOCAL_MACHINE, u"Software\\Skype\\PluginManager", u"RecentUsr", u"alice");
  CString user;
  GetSkypeRecentUser(&user);
  EXPECT_EQ(user, CString(u"alice"));
}

}  // namespace
