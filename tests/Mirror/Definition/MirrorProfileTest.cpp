/*
 * Checks how the current program profile steers shared code: folders, registry names, language
 * files, bitmap regions and dialog placement. Tests that depend on a profile select it with
 * SetProgramProfile before calling anything else, because the functions under test take no profile
 * argument. Folder lookups are led to a scratch tree, or to the build folder, through
 * TX_PROGRAM_DIR. Two tests run the same input under the mirror's and the main program's profile
 * to pin down where they differ. The unit conversions and brand fonts are checked without choosing
 * a profile.
 */
#include "Mirror/Definition/MirrorProfile.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "Mirror/Definition/MirrorDefinition.h"
#include "Program/Common/CRegValueString.h"
#include "Program/Common/PathAux.h"
#include "Program/Common/RegSetting.h"
#include "Program/Common/SkinPath.h"
#include "Program/Component/CGBaseDialog.h"
#include "Program/Definition/BrandFont.h"
#include "Program/Definition/Definition.h"
#include "Program/Helper/ImageHelper.h"
#include "Program/Helper/SystemUtility.h"
#include "platform/base/resource.h"
#include "platform/registry/registry.h"
#include "tests/support/sandbox.h"

namespace fs = std::filesystem;

namespace {

std::string U8(const WCHAR* s) {
  return tx::ToUtf8(s);
}

// A program folder two levels below a root folder, both of this process alone.
struct ProgramTree {
  // Must stay declared before program, whose initializer reads it; members are initialized in
  // declaration order.
  fs::path root = txtest::MakeDir("tree");
  fs::path program = root / "build/bin";
  ProgramTree() {
    fs::create_directories(program);
    // The variable outlives this object, so a test that needs another program folder has to set
    // its own.
    setenv("TX_PROGRAM_DIR", program.c_str(), 1);
  }
};

}  // namespace

TEST(MirrorProfile, FoldersFilesAndKeysAreTheMirrors) {
  SetProgramProfile(GetMirrorProfile());
  ProgramTree tree;
  fs::create_directories(tree.program / "Skin");  // the main program's: not looked at
  // A marker text: a failed lookup must return E_FAIL and also leave the caller's buffer alone.
  WCHAR szPath[MAX_PATH] = u"untouched";
  EXPECT_EQ(GetSkinFolder(szPath), E_FAIL);
  EXPECT_EQ(U8(szPath), "untouched");
  EXPECT_EQ(GetResourceHeaderPath(szPath), E_FAIL);

  // The program folder is root/build/bin, so these folders lie two levels above it. They are
  // created only now, after the failing lookups, so the same calls can be seen to change from
  // E_FAIL to S_OK.
  fs::create_directories(tree.root / "SVSkin/1024x768");
  fs::create_directories(tree.root / "Program");
  txtest::WriteFile(tree.root / "Program/SVResource.h", "");
  ASSERT_EQ(GetSkinFolder(szPath), S_OK);
  EXPECT_EQ(fs::path(U8(szPath)), tree.root / "SVSkin/");
  ASSERT_EQ(GetSkinLayoutFolder(szPath), S_OK);
  EXPECT_EQ(fs::path(U8(szPath)), tree.root / "SVSkin/1024x768/");
  ASSERT_EQ(GetResourceHeaderPath(szPath), S_OK);
  EXPECT_EQ(fs::path(U8(szPath)), tree.root / "Program/SVResource.h");

  fs::path temp = fs::path(U8(GetTempFolder().GetString()));
  EXPECT_EQ(temp.filename(), "Webcam");
  EXPECT_FALSE(fs::exists(temp)) << "the temporary folder is not created";

  EXPECT_EQ(U8(GetUserRegKey()), "Software\\Tolvex\\Media\\Webcam\\UserReg");
  EXPECT_EQ(U8(GetBuildInfoRegKey()), "Software\\Tolvex\\Media\\Webcam\\BuildInfo");
  // The name is written to the machine hive under the same subkey text that GetUserRegKey
  // returned, and GetProductName must find it there.
  CRegValueString name(HKEY_LOCAL_MACHINE, u"Software\\Tolvex\\Media\\Webcam\\UserReg", u"Prod_Name", FALSE);
  name.SetValue(u"Mirror Product");
  ASSERT_TRUE(name.Write());
  EXPECT_EQ(U8(GetProductName().GetString()), "Mirror Product");
}

TEST(MirrorProfile, FirstLaunchLatchUsesTheMirrorsValue) {
  SetProgramProfile(GetMirrorProfile());
  // This call both answers TRUE and stores 0 under the mirror's value name, so it has to run
  // before the key is opened; the queries below look at what it left behind.
  EXPECT_TRUE(IsFirstLaunch());
  HKEY hKey = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, GetWebcamRegKey(), 0, KEY_READ, &hKey), ERROR_SUCCESS);
  DWORD dwValue = 1, cb = 4;
  EXPECT_EQ(RegQueryValueExW(hKey, u"IsFirstLaunchTXMirror", nullptr, nullptr, reinterpret_cast<BYTE*>(&dwValue),
                             &cb),
            ERROR_SUCCESS);
  EXPECT_EQ(dwValue, 0u);
  // With no data buffer this asks merely whether the value exists. Its absence shows that the
  // launch flag was not also stored under the other name.
  EXPECT_EQ(RegQueryValueExW(hKey, u"IsFirstLaunchLumisk", nullptr, nullptr, nullptr, &cb), ERROR_FILE_NOT_FOUND);
  RegCloseKey(hKey);
}

TEST(MirrorProfile, LanguageLayerReadsTheMirrorsFiles) {
  SetProgramProfile(GetMirrorProfile());
  ProgramTree tree;
  fs::path built = txtest::ProgramBuildDir();
  fs::create_directories(tree.program / "MUITransfer");
  // The library is linked and the start menu file copied, but the two SV files are held back. The
  // first InitMUITransfer therefore fails for want of those two alone, since adding them is all
  // that changes before the second call succeeds.
  fs::create_symlink(built / "MUITransfer/MUITransfer.so", tree.program / "MUITransfer/MUITransfer.so");
  fs::copy_file(built / "MUITransfer/MUIStartMenu.xml", tree.program / "MUITransfer/MUIStartMenu.xml");
  EXPECT_EQ(InitMUITransfer(), E_FAIL) << "the mirror's own files are missing";
  // Uninitializing after the failed attempt lets the second InitMUITransfer start afresh.
  UninitMUITransfer();
  for (const char* szName : {"SVMUIResource.xml", "SVMUIReference.xml"})
    fs::copy_file(built / "MUITransfer" / szName, tree.program / "MUITransfer" / szName);
  EXPECT_EQ(InitMUITransfer(), S_OK);
  WCHAR szCode[MAX_PATH] = {};
  EXPECT_EQ(GetMUILanguageCode(szCode), S_OK);
  UninitMUITransfer();
}

TEST(MirrorProfile, BorderStripsCutEveryKeyRunInTheMirrorAndOnlyTheOutsideInTheMain) {
  HBITMAP hBitmap = nullptr;
  void* pBits = nullptr;
  // The negative height makes the bitmap top-down, so pixel (x, y) is px[y * 80 + x]; index 3 * 80
  // + 10 = 250 is the point (10, 3).
  ASSERT_TRUE(CreateDIBSection32(80, -20, &hBitmap, &pBits));
  uint32_t* px = static_cast<uint32_t*>(pBits);
  std::fill(px, px + 80 * 20, 0x00123456u);
  // Red and blue are equal in this colour, so the pixel value and RGB(255, 0, 255) are the same
  // number despite their opposite byte orders.
  const uint32_t kKey = 0x00FF00FF;
  px[3 * 80 + 10] = kKey;                      // a dot enclosed in the top strip
  px[2 * 80 + 0] = px[2 * 80 + 1] = kKey;      // a run at a row's left end
  px[10 * 80 + 20] = kKey;                     // outside every strip
  struct Case {
    const CProgramProfile* pProfile;
    bool bDotIsHole;
  };
  // Both profiles cut the run that touches the left edge. They differ on the enclosed dot at (10,
  // 3), which becomes a hole in the mirror and stays part of the region in the main program.
  for (auto [pProfile, bDotIsHole] : {Case{&GetMainProgramProfile(), false}, Case{&GetMirrorProfile(), true}}) {
    SetProgramProfile(*pProfile);
    HRGN hRegion = CreateRegionFromBitmap(hBitmap, RGB(255, 0, 255));
    EXPECT_EQ(!PtInRegion(hRegion, 10, 3), bDotIsHole) << "mirror " << bDotIsHole;
    EXPECT_FALSE(PtInRegion(hRegion, 0, 2));
    EXPECT_FALSE(PtInRegion(hRegion, 1, 2));
    // The pixels just right of the run and of the dot must stay in the region, which catches a cut
    // that is one pixel too wide.
    EXPECT_TRUE(PtInRegion(hRegion, 2, 2));
    EXPECT_TRUE(PtInRegion(hRegion, 11, 3));
    EXPECT_TRUE(PtInRegion(hRegion, 20, 10)) << "only the border strips are cut";
    DeleteObject(hRegion);
  }
  DeleteObject(hBitmap);
}

TEST(MirrorProfile, TimeUnitsTruncateTowardZero) {
  EXPECT_EQ(DoubleTimes10Million(1.5), 15000000);
  // The product is -1.9, which truncates to -1 where rounding down would give -2. The integer
  // divisions follow the same rule: -25000 / 10000 is -2.
  EXPECT_EQ(DoubleTimes10Million(-0.00000019), -1);
  EXPECT_EQ(DoubleTimes10Thousand(0.00019), 1);
  EXPECT_EQ(DoubleTimesMillion(2.0000009), 2000000);
  EXPECT_EQ(Int64Times10Million(3), 30000000);
  EXPECT_EQ(Int64Times10Thousand(-3), -30000);
  EXPECT_EQ(Int64Div10Million(-19999999), -1);
  EXPECT_EQ(Int64Div10Thousand(-25000), -2);
  EXPECT_EQ(U8(GetVersionValueName()), "Version");
  EXPECT_EQ(U8(GetSharedFilesFolderName()), "Korvane/Shared Files");
}

TEST(MirrorProfile, BrandFontsOfTheMirrorKeepTheirSizeAndWeight) {
  // The resource DLL is looked up through the program folder and must be loaded and set as the
  // resource handle before the fonts are requested.
  setenv("TX_PROGRAM_DIR", txtest::ProgramBuildDir().c_str(), 1);
  HMODULE hResources = LoadResourceDll();
  ASSERT_NE(hResources, nullptr);
  AfxSetResourceHandle(hResources);
  struct Case {
    CFont* pFont;
    int nPoints;
    int nWeight;
  };
  for (auto [pFont, nPoints, nWeight] :
       {Case{GetBrandFont410Bold(), 12, 700}, Case{GetBrandFont130(), 9, 400}, Case{GetBrandFont147(), 10, 400}}) {
    ASSERT_NE(pFont, nullptr);
    LOGFONTW lf{};
    pFont->GetLogFont(&lf);
    // Points become pixels at 96 per inch with integer division: 12 gives 16, 9 gives 12, and 10
    // gives 960 / 72 = 13. A negative lfHeight asks for character height instead of cell height.
    EXPECT_EQ(lf.lfHeight, -(nPoints * 96 / 72)) << nPoints;
    EXPECT_EQ(lf.lfWeight, nWeight) << nPoints;
  }
  EXPECT_EQ(GetBrandFont130(), GetBrandFont1Small()) << "one font per size and weight";
  EXPECT_NE(GetBrandFont410Bold(), GetBrandFont130());
}

namespace {

HWND Popup(int x, int y, int cx, int cy) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = u"TxCentreTest";
  // Registration fails from the second call on because the class already exists. The result is
  // ignored, as CreateWindowExW needs just the class to be there.
  RegisterClassExW(&wc);
  return CreateWindowExW(0, u"TxCentreTest", u"", WS_POPUP, x, y, cx, cy, nullptr, nullptr, nullptr, nullptr);
}

}  // namespace

// Centring puts the dialog's left at the owner's left + 50 - 100. For an owner at nScreenX - 100
// that is nScreenX - 150, which overhangs the right edge by 50; the main program pulls it back to
// nScreenX - 200. An owner at 0 gives -50, clamped to 0. Both windows are 100 high, so the tops
// match unless clamped.
TEST(MirrorProfile, CenterOnOwnerClampsTheRightEdgeOnlyInTheMain) {
  int nScreenX = GetSystemMetrics(SM_CXFULLSCREEN);
  struct Case {
    const CProgramProfile* pProfile;
    POINT owner;
    POINT want;
  };
  // A 200 x 100 dialog over a 100 x 100 owner.
  for (auto [pProfile, owner, want] : {
           Case{&GetMirrorProfile(), {nScreenX - 100, 300}, {nScreenX - 150, 300}},  // partly off screen
           Case{&GetMainProgramProfile(), {nScreenX - 100, 300}, {nScreenX - 200, 300}},
           Case{&GetMirrorProfile(), {0, 0}, {0, 0}},  // the top-left clamp holds in both
           Case{&GetMirrorProfile(), {20, -40}, {0, 0}},
       }) {
    SetProgramProfile(*pProfile);
    CWnd ownerWnd;
    ASSERT_TRUE(ownerWnd.Attach(Popup(owner.x, owner.y, 100, 100)));
    CGBaseDialog dialog(nullptr, 0, nullptr, u"", nullptr);
    // The dialog starts at (5, 5), a position no case expects, so a call that moved nothing would
    // fail. Both windows are detached before being destroyed, leaving the wrappers' destructors no
    // handle to act on.
    ASSERT_TRUE(dialog.Attach(Popup(5, 5, 200, 100)));
    dialog.CenterOnOwner(&ownerWnd);
    CRect rc;
    dialog.GetWindowRect(&rc);
    EXPECT_EQ(rc.left, want.x) << owner.x << "," << owner.y;
    EXPECT_EQ(rc.top, want.y) << owner.x << "," << owner.y;
    EXPECT_EQ(rc.Width(), 200);
    dialog.CenterOnOwner(nullptr);
    dialog.GetWindowRect(&rc);
    EXPECT_EQ(rc.left, want.x) << "no owner, no move";
    ::DestroyWindow(dialog.Detach());
    ::DestroyWindow(ownerWnd.Detach());
  }
}
