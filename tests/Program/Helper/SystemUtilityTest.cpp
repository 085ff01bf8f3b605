/*
 * Checks the system helpers against a sandbox: version codes, the default sound in the registry,
 * the language layer, effect and device lists, session notification and the common controls
 * version. UseProgramFolder points TX_PROGRAM_DIR at a folder holding only the modules and files a
 * test asks for, so a test decides what is absent and which fallback must answer. Language tests
 * start the layer with InitMUITransfer, look things up, and release it with UninitMUITransfer. The
 * session tests register either a real window or fake library functions, and both report through
 * the same g_ variables.
 */
#include "Program/Helper/SystemUtility.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "Program/Common/CIniSection.h"
#include "Program/Common/CRegValueBinary.h"
#include "Program/Common/CRegValueString.h"
#include "Program/Common/PathAux.h"
#include "Program/Definition/Definition.h"
#include "platform/base/resource.h"
#include "platform/kernel/module.h"
#include "platform/registry/registry.h"
#include "platform/user/desktop.h"
#include "platform/user/window.h"
#include "tests/support/sandbox.h"

namespace fs = std::filesystem;

namespace {

std::string U8(const WCHAR* s) {
  return tx::ToUtf8(s);
}
std::string U8(const CString& s) {
  return tx::ToUtf8(s.str());
}

const WCHAR kSoundKey[] = u"AppEvents\\Schemes\\Apps\\.Default\\.Default\\.Current";

// A failed read gives "<absent>", so a missing value can be told from one that holds an empty
// string.
std::string DefaultSound() {
  CRegValueString sound(HKEY_CURRENT_USER, kSoundKey, u"", FALSE);
  return sound.Read() ? U8(sound.GetValue()) : "<absent>";
}

// ASSERT_TRUE leaves only this helper, so after a failed write the test is marked as failed but
// the caller still runs on.
void SetDefaultSound(LPCWSTR szPath) {
  CRegValueString sound(HKEY_CURRENT_USER, kSoundKey, u"", FALSE);
  sound.SetValue(szPath);
  ASSERT_TRUE(sound.Write());
}

// A program folder of its own for this process, with the built modules linked in as asked.
fs::path UseProgramFolder(bool withLanguageLayer, bool withFiles) {
  fs::path folder = txtest::MakeDir("program");
  setenv("TX_PROGRAM_DIR", folder.c_str(), 1);
  fs::path built = txtest::ProgramBuildDir();
  // MWRc is linked in whatever the flags say, because LoadResourceDll falls back to it when the
  // language layer is not usable. create_symlink throws if the name is already taken, so the
  // folder must not hold the link yet.
  fs::create_symlink(built / "MWRc.so", folder / "MWRc.so");
  fs::create_directories(folder / "MUITransfer");
  if (withLanguageLayer)
    fs::create_symlink(built / "MUITransfer/MUITransfer.so", folder / "MUITransfer/MUITransfer.so");
  if (withFiles) {
    // The XML files are copied, not linked, so writing to them in the program folder leaves the
    // built ones as they are.
    for (const char* name : {"MUIResource.xml", "MUIReference.xml", "MUIStartMenu.xml"}) {
      fs::copy_file(built / "MUITransfer" / name, folder / "MUITransfer" / name);
    }
  }
  return folder;
}

}  // namespace

// On platform 1 the minor number picks the code and an unlisted one such as 4.3 gives 0. On
// platform 2 unlisted majors do not all end alike: 1 and 2 give 0, while 0 and 10 give 7, the code
// of 5.1 and 5.2.
TEST(SystemUtility, OSVersionCodes) {
  struct Case {
    DWORD platform, major, minor;
    int want;
  } cases[] = {{1, 4, 0, 1}, {1, 4, 10, 2}, {1, 4, 90, 3}, {1, 4, 3, 0}, {2, 3, 51, 4}, {2, 4, 0, 5},
               {2, 5, 0, 6}, {2, 5, 1, 7},  {2, 5, 2, 7},  {2, 6, 0, 8}, {2, 6, 1, 8},  {2, 1, 0, 0},
               {2, 2, 0, 0}, {2, 0, 0, 7},  {2, 10, 0, 7}, {3, 6, 1, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(GetOSVersionCodeOf(c.platform, c.major, c.minor), c.want)
        << c.platform << " " << c.major << "." << c.minor;
  }
  // Code 8 is what the table gives for platform 2 with major 6, so the platform layer has to
  // report such a version.
  EXPECT_EQ(GetOSVersionCode(), 8);
}

// 0 puts the silent wave in place and 1 brings the earlier sound back. A restore with no switch
// before it has nothing stored, so it must leave the user's sound alone.
TEST(SystemUtility, SoundSchemeRestoreBeforeSwitchChangesNothing) {
  SetDefaultSound(u"/sounds/ding.wav");
  SwitchSystemSoundScheme(1);
  EXPECT_EQ(DefaultSound(), "/sounds/ding.wav");
  SwitchSystemSoundScheme(0);
  EXPECT_EQ(DefaultSound(), U8(GetSilentWavePath()));
  SwitchSystemSoundScheme(1);
  EXPECT_EQ(DefaultSound(), "/sounds/ding.wav");
}

// No sound is set beforehand, so the switch finds nothing to keep. The restore then leaves the
// silent path standing; it neither deletes the value nor writes an empty one.
TEST(SystemUtility, SoundSchemeWithoutSoundKeepsTheSilentOne) {
  SwitchSystemSoundScheme(0);
  EXPECT_EQ(DefaultSound(), U8(GetSilentWavePath()));
  SwitchSystemSoundScheme(1);
  EXPECT_EQ(DefaultSound(), U8(GetSilentWavePath()));
}

TEST(SystemUtility, LanguageLayerNamesLanguageEntriesAndResourceLibrary) {
  // LC_ALL overrides LC_MESSAGES, which overrides LANG, so the first two must be gone for the "C"
  // locale to count.
  setenv("LANG", "C", 1);
  unsetenv("LC_ALL");
  unsetenv("LC_MESSAGES");
  fs::path folder = UseProgramFolder(true, true);
  ASSERT_EQ(InitMUITransfer(), S_OK);

  WCHAR szCode[MAX_PATH] = {0};
  ASSERT_EQ(GetMUILanguageCode(szCode), S_OK);
  EXPECT_EQ(U8(szCode), "en-US") << "the Vista form of the code";
  WCHAR szPath[MAX_PATH] = {0};
  ASSERT_EQ(GetMUIEntryPath(u"help", szPath), S_OK);
  EXPECT_EQ(U8(szPath), (folder / "Language/LumiskHelp.htm").string());
  EXPECT_EQ(GetMUIEntryPath(u"Nothing", szPath), E_FAIL);
  // A null buffer is refused with the same E_FAIL as an unknown entry.
  EXPECT_EQ(GetMUIEntryPath(u"Help", nullptr), E_FAIL);
  EXPECT_EQ(U8(GetProfileFolder()), (folder / "Profile").string());

  HMODULE hResource = LoadResourceDll();
  ASSERT_NE(hResource, nullptr);
  WCHAR szTitle[64] = {0};
  // LoadStringW returns the number of characters copied, so a result above 0 means string 160
  // exists in the loaded library.
  EXPECT_GT(LoadStringW(hResource, 160, szTitle, 64), 0);
  EXPECT_EQ(U8(szTitle), "Lumisk Webcam");

  EXPECT_EQ(UninitMUITransfer(), S_OK);
  // The first call has already released the library, so a second one reports E_FAIL and later
  // lookups fail too.
  EXPECT_EQ(UninitMUITransfer(), E_FAIL);
  EXPECT_EQ(GetMUILanguageCode(szCode), E_FAIL);
}

TEST(SystemUtility, LanguageLayerFollowsTheSystemLocale) {
  // LC_ALL alone settles the locale, whatever LANG holds. A British locale still ends in the en-US
  // code.
  setenv("LC_ALL", "en_GB.UTF-8", 1);
  UseProgramFolder(true, true);
  ASSERT_EQ(InitMUITransfer(), S_OK);
  WCHAR szCode[MAX_PATH] = {0};
  ASSERT_EQ(GetMUILanguageCode(szCode), S_OK);
  EXPECT_EQ(U8(szCode), "en-US");
  UninitMUITransfer();
}

TEST(SystemUtility, LanguageLayerSwitchedOffOrMissingFallsBack) {
  fs::path folder = UseProgramFolder(false, false);
  EXPECT_EQ(InitMUITransfer(), E_FAIL) << "no library";
  WCHAR szCode[MAX_PATH] = {0};
  EXPECT_EQ(GetMUILanguageCode(szCode), E_FAIL);
  EXPECT_EQ(UninitMUITransfer(), E_FAIL);
  // With no layer loaded, the help, tutorial, readme and profile paths are still built from the
  // program folder.
  EXPECT_EQ(U8(GetHelpFilePath()), (folder / "Language/LumiskHelp.htm").string());
  EXPECT_EQ(U8(GetTutorialFilePath()), (folder / "Language/LumiskTutorial.txt").string());
  EXPECT_EQ(U8(GetReadmeFilePath()), (folder / "LumiskReadme.htm").string());
  EXPECT_EQ(U8(GetProfileFolder()), (folder / "Profile").string());
  HMODULE hResource = LoadResourceDll();
  ASSERT_NE(hResource, nullptr) << "MWRc by name from the program folder";
  WCHAR szText[16] = {0};
  EXPECT_EQ(LoadStringW(hResource, 150, szText, 16), 2);

  // The library is still absent here, so S_OK shows that the EnableMUI value is looked at before
  // any load is tried. S_OK therefore does not promise a usable layer: the language code lookup
  // still fails.
  CRegValueBinary enable(HKEY_LOCAL_MACHINE, GetWebcamRegKey(), u"EnableMUI", FALSE);
  enable.SetValue(FALSE);
  ASSERT_TRUE(enable.Write());
  EXPECT_EQ(InitMUITransfer(), S_OK) << "switched off";
  EXPECT_EQ(GetMUILanguageCode(szCode), E_FAIL);
}

TEST(SystemUtility, LanguageLayerWithMissingOrBrokenFilesFails) {
  fs::path folder = UseProgramFolder(true, false);
  EXPECT_EQ(InitMUITransfer(), E_FAIL) << "files missing";
  WCHAR szCode[MAX_PATH] = {0};
  EXPECT_EQ(GetMUILanguageCode(szCode), E_FAIL);
  // A failed InitMUITransfer can leave the library loaded, so UninitMUITransfer is still needed
  // after it.
  EXPECT_EQ(UninitMUITransfer(), S_OK) << "the library stayed loaded";

  // A tag cut off in the middle, a well-formed root without languages, and an empty file must all
  // make the start fail.
  for (const char* text : {"<MUIResource><Language Name='English'", "<MUIResource/>", ""}) {
    for (const char* name : {"MUIResource.xml", "MUIReference.xml", "MUIStartMenu.xml"}) {
      txtest::WriteFile(folder / "MUITransfer" / name, text);
    }
    EXPECT_EQ(InitMUITransfer(), E_FAIL) << text;
    EXPECT_EQ(GetMUIEntryPath(u"Help", szCode), E_FAIL);
    EXPECT_NE(LoadResourceDll(), nullptr) << "falls back to MWRc";
    // Releases the library so that the next round starts from an unloaded one.
    UninitMUITransfer();
  }
}

TEST(SystemUtility, PreferredEffectOrderStopsAtTheFirstGap) {
  fs::path folder = UseProgramFolder(false, false);
  std::map<CString, int> order;
  LoadPreferredEffectOrder(order);
  EXPECT_TRUE(order.empty()) << "no file";

  fs::create_directories(folder / "EffectScript");
  // Numbers are read from effect_1 upwards until one is missing. effect_4 is absent, so effect_5
  // is never reached; Bubbles is stored as 1 and then as 3, which leaves two names.
  txtest::WriteFile(
      folder / "EffectScript/prefer_effect_list.ini",
      "[order]\neffect_1=Bubbles\neffect_2=Frame\neffect_3=Bubbles\neffect_5=Late\nbroken line\n");
  LoadPreferredEffectOrder(order);
  EXPECT_EQ(order.size(), 2u);
  EXPECT_EQ(LookupPreferredEffectOrder(order, u"Bubbles"), 3) << "a name listed twice keeps its later number";
  EXPECT_EQ(LookupPreferredEffectOrder(order, u"Frame"), 2);
  // Names are compared with their case, and a name not in the list gets 0xFFFF, behind the listed
  // numbers.
  EXPECT_EQ(LookupPreferredEffectOrder(order, u"bubbles"), 0xFFFF);
  EXPECT_EQ(LookupPreferredEffectOrder(order, u"Late"), 0xFFFF);
}

TEST(SystemUtility, DevicePIDListIsNotCreated) {
  fs::path folder = UseProgramFolder(false, false);
  // The folder has no DevicePID.ini; asking for the list must give an empty one without leaving a
  // file behind.
  EXPECT_EQ(GetDevicePIDList().GetCount(), 0);
  EXPECT_FALSE(fs::exists(folder / "DevicePID.ini"));
}

namespace {
// Filled by FakeRegister and by SessionProc alike. g_dwFlags holds the registration flags in the
// first case and the session event code in the second.
HWND g_hRegistered = nullptr;
DWORD g_dwFlags = 0;
int g_nUnregistered = 0;
BOOL FakeRegister(HWND hWnd, DWORD dwFlags) {
  g_hRegistered = hWnd;
  g_dwFlags = dwFlags;
  return TRUE;
}
BOOL FakeUnregister(HWND hWnd) {
  ++g_nUnregistered;
  return TRUE;
}
// Writes the major number to the second DWORD and the minor to the third; the first is the
// structure's size field and stays untouched.
HRESULT FakeDllGetVersion(DWORD* pInfo) {
  pInfo[1] = 6;
  pInfo[2] = 10;
  return S_OK;
}
}  // namespace

LRESULT SessionProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_WTSSESSION_CHANGE) {
    g_hRegistered = hWnd;
    g_dwFlags = static_cast<DWORD>(wParam);
    return 0;
  }
  return DefWindowProcW(hWnd, message, wParam, lParam);
}

TEST(SystemUtility, TheDesktopsSessionEventsReachARegisteredWindow) {
  // Supplies the library that RegisterSessionNotification loads; without one, registering returns
  // FALSE, as the next test shows.
  tx::RegisterSessionModule();
  WNDCLASSW wc = {};
  wc.lpfnWndProc = SessionProc;
  wc.lpszClassName = u"SessionTarget";
  ASSERT_NE(RegisterClassW(&wc), 0);
  HWND hWnd = CreateWindowExW(0, u"SessionTarget", u"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  ASSERT_NE(hWnd, nullptr);
  ASSERT_TRUE(RegisterSessionNotification(hWnd, 0));
  tx::DeliverSessionEvent(WTS_SESSION_LOCK);
  EXPECT_EQ(g_hRegistered, hWnd);
  EXPECT_EQ(g_dwFlags, static_cast<DWORD>(WTS_SESSION_LOCK));
  EXPECT_TRUE(UnregisterSessionNotification(hWnd));
  // Cleared so that an unlock event still delivered after unregistering would show up here.
  g_hRegistered = nullptr;
  tx::DeliverSessionEvent(WTS_SESSION_UNLOCK);
  EXPECT_EQ(g_hRegistered, nullptr) << "no longer registered";
  DestroyWindow(hWnd);
}

TEST(SystemUtility, SessionNotificationNeedsTheLibraryAndItsFunctions) {
  // The fakes only store or ignore the handle, so no real window is needed.
  HWND hWnd = reinterpret_cast<HWND>(0x1234);
  EXPECT_FALSE(RegisterSessionNotification(hWnd, 0));
  EXPECT_FALSE(UnregisterSessionNotification(hWnd));

  tx::RegisterVirtualModule(u"wtsapi32.dll",
                            {{"WTSRegisterSessionNotification", reinterpret_cast<void*>(&FakeRegister)}});
  // Unregistering does not load the library itself, so it fails although the module is now
  // available.
  EXPECT_FALSE(UnregisterSessionNotification(hWnd)) << "not loaded yet";
  EXPECT_TRUE(RegisterSessionNotification(hWnd, 1));
  EXPECT_EQ(g_hRegistered, hWnd);
  EXPECT_EQ(g_dwFlags, 1u);
  // The missing function makes this call fail, yet it still frees the library, so the next call
  // fails for lack of a library.
  EXPECT_FALSE(UnregisterSessionNotification(hWnd)) << "no unregister function";
  EXPECT_FALSE(UnregisterSessionNotification(hWnd)) << "library freed";

  tx::UnregisterVirtualModule(u"wtsapi32.dll");
  tx::RegisterVirtualModule(u"wtsapi32.dll",
                            {{"WTSRegisterSessionNotification", reinterpret_cast<void*>(&FakeRegister)},
                             {"WTSUnRegisterSessionNotification", reinterpret_cast<void*>(&FakeUnregister)}});
  EXPECT_TRUE(RegisterSessionNotification(hWnd, 0));
  EXPECT_TRUE(UnregisterSessionNotification(hWnd));
  EXPECT_EQ(g_nUnregistered, 1);
  // Unregistering freed the library, so the function addresses must be looked up afresh and not
  // reused from the earlier load.
  EXPECT_TRUE(RegisterSessionNotification(hWnd, 0)) << "loads and looks up again after the free";
  EXPECT_TRUE(UnregisterSessionNotification(hWnd));
  EXPECT_EQ(g_nUnregistered, 2);
}

TEST(SystemUtility, ComCtl32VersionFromTheLoadedLibrary) {
  DWORD dwVersion = 0;
  // Fails while no comctl32.dll is registered, which the test needs to see before it adds one.
  EXPECT_FALSE(GetComCtl32Version(&dwVersion));
  tx::RegisterVirtualModule(u"comctl32.dll",
                            {{"DllGetVersion", reinterpret_cast<void*>(&FakeDllGetVersion)}});
  ASSERT_TRUE(GetComCtl32Version(&dwVersion));
  // The major number goes into the high word and the minor into the low one: 6 and 10 give
  // 0x0006000A.
  EXPECT_EQ(dwVersion, 0x0006000Au);
}
