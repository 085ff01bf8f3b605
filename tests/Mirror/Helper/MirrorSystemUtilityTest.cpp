/*
 * Checks small system helpers: text conversion between UTF-8 and wide strings, session ids, and
 * the file and folder names that depend on the language layer. The code under test finds its
 * surroundings through TX_SESSION_ROOT and TX_PROGRAM_DIR, so each test lays out files below a
 * folder of its own and sets the variable before it calls.
 */
#include "Mirror/Helper/MirrorSystemUtility.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "Mirror/Definition/MirrorProfile.h"
#include "Program/Helper/SystemUtility.h"
#include "platform/base/wstr.h"
#include "tests/support/sandbox.h"

namespace fs = std::filesystem;

namespace {

std::string U8(const CString& s) {
  return tx::ToUtf8(s.str());
}

// Session files as logind and the kernel keep them, below a root of this test.
void UseSessionFiles(const char* szSessionId, const char* szSeat) {
  fs::path root = txtest::MakeDir("session");
  // A null argument writes no file, which gives the case of a system without that record.
  if (szSessionId) txtest::WriteFile(root / "proc/self/sessionid", szSessionId);
  if (szSeat) txtest::WriteFile(root / "run/systemd/seats/seat0", szSeat);
  setenv("TX_SESSION_ROOT", root.c_str(), 1);
}

}  // namespace

TEST(MirrorSystemUtility, ConvertsWithUtf8AsTheAnsiCodePage) {
  // Starting from an address that is not null shows that the call itself sets the pointer, even to
  // null when it fails, as further down.
  WCHAR* pWide = reinterpret_cast<WCHAR*>(1);
  // The literal is split before the "e" because a hex escape takes in every hex digit that
  // follows, and \x9Fe would be one number too large for a char.
  ASSERT_TRUE(MultiByteToWideAlloc("Gr\xC3\xBC\xC3\x9F" "e \xE2\x9C\x93", &pWide));
  EXPECT_EQ(std::u16string(pWide), u"Grüße ✓");
  char* pNarrow = nullptr;
  ASSERT_TRUE(WideToMultiByteAlloc(pWide, &pNarrow));
  EXPECT_EQ(std::string(pNarrow), "Gr\xC3\xBC\xC3\x9F" "e \xE2\x9C\x93");
  // Both conversions hand over arrays made with new[], so the caller frees them with delete[].
  delete[] pWide;
  delete[] pNarrow;
  pWide = reinterpret_cast<WCHAR*>(1);
  EXPECT_FALSE(MultiByteToWideAlloc(nullptr, &pWide));
  EXPECT_EQ(pWide, nullptr);
}

TEST(MirrorSystemUtility, SessionIdsComeFromTheSessionFiles) {
  struct Case {
    const char* szSessionId;
    const char* szSeat;
    BOOL bFound;
    DWORD dwCurrent;
    DWORD dwActive;
  };
  for (auto [szSessionId, szSeat, bFound, dwCurrent, dwActive] :
       {Case{"3", "# seat\nACTIVE=3\nSESSIONS=3 5\n", TRUE, 3, 3},
        Case{"4294967295", "ACTIVE=c1\n", FALSE, 77, 0xFFFFFFFF},  // no session; a greeter's id
        Case{nullptr, nullptr, FALSE, 77, 0xFFFFFFFF}, Case{"12x", "ACTIVE=5", FALSE, 77, 5}}) {
    UseSessionFiles(szSessionId, szSeat);
    // 77 is a mark: where no id is found it must still be there. "12x" is such a case, so leading
    // digits alone do not count as an id.
    DWORD dwSession = 77;
    EXPECT_EQ(GetCurrentSessionId(&dwSession), bFound) << (szSessionId ? szSessionId : "none");
    EXPECT_EQ(dwSession, dwCurrent) << (szSessionId ? szSessionId : "none");
    // The seat's id fails by value instead: a missing file or the id c1 gives 0xFFFFFFFF.
    // "ACTIVE=5" is read although no line end follows it.
    EXPECT_EQ(GetActiveConsoleSessionId(), dwActive) << (szSeat ? szSeat : "none");
  }
}

TEST(MirrorSystemUtility, LanguageNamesFallBackWithoutTheLayer) {
  // Without the layer the names carry no language code and the folders may be empty, but the calls
  // still answer.
  EXPECT_EQ(U8(GetTitleTemplateFileName()), "TitleTemplate.xml");
  EXPECT_EQ(U8(GetObjectTemplateFileName()), "objectTemplate.xml");
  EXPECT_EQ(U8(GetCharTemplateFolder()), "CharTemplate/");
  EXPECT_EQ(U8(GetPlugInFolder()), "");
  EXPECT_EQ(U8(GetSkinEntryFolder()), "");
  EXPECT_EQ(MUIGetLanguageCount(), 0);
  EXPECT_EQ(MUISelectLanguage(u"ENU"), E_FAIL);
  int nStub = 0;
  EXPECT_EQ(GetMUIStubValue(&nStub), S_OK);
  EXPECT_EQ(nStub, 1);
  fs::path program = txtest::MakeDir("program");
  setenv("TX_PROGRAM_DIR", program.c_str(), 1);
  EXPECT_EQ(fs::path(U8(GetPromotionFolder())), program / "Promotion/");
}

TEST(MirrorSystemUtility, LanguageNamesCarryTheLayersCode) {
  SetProgramProfile(GetMirrorProfile());
  setenv("LC_ALL", "en_US.UTF-8", 1);
  fs::path program = txtest::MakeDir("program");
  setenv("TX_PROGRAM_DIR", program.c_str(), 1);
  fs::path built = txtest::ProgramBuildDir();
  fs::create_directories(program / "MUITransfer");
  // The layer's library is linked from the build into the test's program folder, and its XML files
  // are copied beside it, before InitMUITransfer looks there.
  fs::create_symlink(built / "MUITransfer/MUITransfer.so", program / "MUITransfer/MUITransfer.so");
  for (const char* szName : {"SVMUIResource.xml", "SVMUIReference.xml", "MUIStartMenu.xml"})
    fs::copy_file(built / "MUITransfer" / szName, program / "MUITransfer" / szName);
  ASSERT_EQ(InitMUITransfer(), S_OK);
  WCHAR szCode[MAX_PATH] = {};
  ASSERT_EQ(GetMUILanguageCode(szCode), S_OK);
  // The expected names are built from the code the layer reports, so the test does not depend on
  // how that code is spelt.
  std::string strCode = tx::ToUtf8(szCode);
  EXPECT_EQ(U8(GetTitleTemplateFileName()), "TitleTemplate" + strCode + ".xml");
  EXPECT_EQ(U8(GetCharTemplateFolder()), "CharTemplate/" + strCode + "/");
  EXPECT_EQ(MUIGetLanguageCount(), 1);
  WCHAR szName[MAX_PATH] = {}, szValue[MAX_PATH] = {};
  EXPECT_EQ(MUIGetLanguage(0, szName, szValue), S_OK);
  EXPECT_EQ(tx::ToUtf8(szName), "English");
  UninitMUITransfer();
}
