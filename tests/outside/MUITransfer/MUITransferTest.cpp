#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "outside/MUITransfer/MUITransfer.h"
#include "platform/base/result.h"
#include "platform/base/wstr.h"
#include "tests/support/sandbox.h"

namespace fs = std::filesystem;

namespace {

class MUITransferLibrary : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("LC_ALL");
    unsetenv("LC_MESSAGES");
    m_handle =
        dlopen((txtest::ProgramBuildDir() / "MUITransfer/MUITransfer.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(m_handle, nullptr) << dlerror();
    m_get = reinterpret_cast<PFN_GetMUITransfer>(dlsym(m_handle, "GetMUITransfer"));
    m_release = reinterpret_cast<PFN_ReleaseMUITransfer>(dlsym(m_handle, "ReleaseMUITransfer"));
    ASSERT_TRUE(m_get && m_release);
    m_folder = txtest::MakeDir("program/MUITransfer");
  }
  void TearDown() override {
    if (m_handle) dlclose(m_handle);
  }
  void Files(const std::string& resource, const std::string& reference) {
    txtest::WriteFile(m_folder / "MUIResource.xml", resource);
    txtest::WriteFile(m_folder / "MUIReference.xml", reference);
    txtest::WriteFile(m_folder / "MUIStartMenu.xml", "<MUIStartMenu/>");
  }
  IMUITransfer* Get(int mode) {
    std::u16string res = tx::FromUtf8((m_folder / "MUIResource.xml").string());
    std::u16string ref = tx::FromUtf8((m_folder / "MUIReference.xml").string());
    std::u16string menu = tx::FromUtf8((m_folder / "MUIStartMenu.xml").string());
    return m_get(res.c_str(), ref.c_str(), menu.c_str(), mode, TRUE);
  }

  void* m_handle = nullptr;
  PFN_GetMUITransfer m_get = nullptr;
  PFN_ReleaseMUITransfer m_release = nullptr;
  fs::path m_folder;
};

const char kLanguages[] =
    "<MUIResource><Language Name='English' Code='enu' Locale='en-US' Resource='MWRc.so'/>"
    "<Language Name='Fran\xc3\xa7"
    "ais' Code='FRA' Locale='fr-FR' Resource='/opt/res/MWRcFra.so'/></MUIResource>";
const char kEntries[] =
    "<MUIReference><Language Code='ENU'><Entry Name='Help' Path='Help/Tessane.chm'/></Language>"
    "<Language Code='FRA'><Entry Name='Help' Path='/abs/aide.chm'/><Entry Name='Readme' Path='Lisez.htm'/>"
    "</Language></MUIReference>";

std::string U8(const WCHAR* s) {
  return tx::ToUtf8(s);
}

}  // namespace

TEST_F(MUITransferLibrary, SystemLanguageChoosesByLocaleOrGivesNone) {
  Files(kLanguages, kEntries);
  setenv("LANG", "de_DE.UTF-8", 1);
  EXPECT_EQ(Get(1), nullptr);
  setenv("LANG", "C", 1);
  EXPECT_EQ(Get(1), nullptr);

  setenv("LANG", "fr_CA.UTF-8", 1);
  IMUITransfer* transfer = Get(1);
  ASSERT_NE(transfer, nullptr);
  WCHAR text[MAX_PATH], path[MAX_PATH];
  ASSERT_EQ(transfer->GetLanguageCode(text), S_OK);
  EXPECT_EQ(U8(text), "FRA");
  ASSERT_EQ(transfer->GetLocaleLanguageCode(text), S_OK);
  EXPECT_EQ(U8(text), "fr-FR");
  ASSERT_EQ(transfer->GetResourceLibraryPath(path), S_OK);
  EXPECT_EQ(U8(path), "/opt/res/MWRcFra.so");
  ASSERT_EQ(transfer->GetEntryCount(), 2);
  ASSERT_EQ(transfer->GetEntry(1, text, path), S_OK);
  EXPECT_EQ(U8(text), "Readme");
  EXPECT_EQ(U8(path), (m_folder.parent_path() / "Lisez.htm").string());
  EXPECT_EQ(transfer->GetEntry(2, text, path), E_INVALIDARG);
  m_release(transfer);
}

TEST_F(MUITransferLibrary, WithoutChoiceTheCallerSelects) {
  Files(kLanguages, kEntries);
  IMUITransfer* transfer = Get(0);
  ASSERT_NE(transfer, nullptr);
  WCHAR name[MAX_PATH], value[MAX_PATH];
  EXPECT_EQ(transfer->GetLanguageCode(name), E_FAIL);
  EXPECT_EQ(transfer->GetEntryCount(), 0);
  ASSERT_EQ(transfer->GetLanguageCount(), 2);
  ASSERT_EQ(transfer->GetLanguage(0, name, value), S_OK);
  EXPECT_EQ(U8(name), "English");
  EXPECT_EQ(U8(value), "ENU");
  EXPECT_EQ(transfer->GetLanguage(2, name, value), E_INVALIDARG);
  EXPECT_EQ(transfer->SelectLanguage(u"Klingon"), E_INVALIDARG);
  ASSERT_EQ(transfer->SelectLanguage(name), S_OK);
  ASSERT_EQ(transfer->GetEntry(0, name, value), S_OK);
  EXPECT_EQ(U8(value), (m_folder.parent_path() / "Help/Tessane.chm").string());
  ASSERT_EQ(transfer->GetResourceLibraryPath(value), S_OK);
  EXPECT_EQ(U8(value), (m_folder.parent_path() / "MWRc.so").string());
  m_release(transfer);
}

TEST_F(MUITransferLibrary, BrokenFilesListNoLanguages) {
  setenv("LANG", "en_US.UTF-8", 1);
  for (const char* text : {"", "<MUIResource><Language Code='ENU'", "<Other/>",
                           "<MUIResource><Language Name='x'/></MUIResource>"}) {
    Files(text, text);
    EXPECT_EQ(Get(1), nullptr) << text;
    IMUITransfer* transfer = Get(0);
    ASSERT_NE(transfer, nullptr);
    EXPECT_EQ(transfer->GetLanguageCount(), 0) << text;
    m_release(transfer);
  }
}
