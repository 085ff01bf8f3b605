// Long-name character classes, full path names, and shortcuts kept as desktop entries.
#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <string>

#include "platform/base/wstr.h"
#include "platform/kernel/kernel.h"
#include "platform/shell/shell.h"
#include "platform/shell/shell_link.h"
#include "tests/support/sandbox.h"

namespace fs = std::filesystem;

TEST(ShellPath, CharacterClassesOfLongNames) {
  struct Case {
    char16_t ch;
    UINT want;
  };
  for (auto [ch, want] : {Case{u'a', GCT_LFNCHAR | GCT_SHORTCHAR}, Case{u'_', GCT_LFNCHAR | GCT_SHORTCHAR},
                          Case{u' ', GCT_LFNCHAR}, Case{u'+', GCT_LFNCHAR}, Case{u'é', GCT_LFNCHAR},
                          Case{u'*', GCT_WILD}, Case{u'?', GCT_WILD}, Case{u'/', GCT_SEPARATOR},
                          Case{u'\\', GCT_SEPARATOR}, Case{u':', GCT_SEPARATOR}, Case{u'"', GCT_INVALID},
                          Case{u'<', GCT_INVALID}, Case{u'|', GCT_INVALID}, Case{u'\t', GCT_INVALID}}) {
    EXPECT_EQ(PathGetCharTypeW(ch), want) << static_cast<int>(ch);
  }
}

TEST(ShellPath, FullPathNamesResolveAgainstTheCurrentFolder) {
  fs::path here = txtest::MakeDir("here");
  fs::current_path(here);
  WCHAR szFull[MAX_PATH] = {};
  LPWSTR pName = nullptr;
  DWORD n = GetFullPathNameW(u"a/../b/./c.txt", MAX_PATH, szFull, &pName);
  EXPECT_EQ(tx::ToUtf8(szFull), (here / "b/c.txt").string());
  EXPECT_EQ(n, static_cast<DWORD>(tx::ToUtf8(szFull).size()));
  ASSERT_NE(pName, nullptr);
  EXPECT_EQ(tx::ToUtf8(pName), "c.txt");
  WCHAR szShort[4] = {u'#', 0, 0, 0};
  EXPECT_EQ(GetFullPathNameW(u"/x/y", 4, szShort, nullptr), 5u) << "the size it needs";
  EXPECT_EQ(szShort[0], u'#');
  EXPECT_EQ(GetFullPathNameW(u"", MAX_PATH, szFull, nullptr), 0u);
}

TEST(ShellLink, SavesAndLoadsDesktopEntries) {
  fs::path folder = txtest::MakeDir("links");
  IShellLinkW* pLink = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                             reinterpret_cast<void**>(&pLink)),
            S_OK);
  IPersistFile* pFile = nullptr;
  ASSERT_EQ(pLink->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&pFile)), S_OK);
  std::u16string target = tx::FromUtf8((folder / "a \"quoted\" $name").string());
  txtest::WriteFile(folder / "a \"quoted\" $name", "#!/bin/sh\n");
  fs::permissions(folder / "a \"quoted\" $name", fs::perms::owner_all);
  EXPECT_EQ(pLink->SetPath(target.c_str()), S_OK);
  EXPECT_EQ(pLink->SetDescription(u"two\nlines"), S_OK);
  std::u16string entry = tx::FromUtf8((folder / "x.lnk").string());
  ASSERT_EQ(pFile->Save(entry.c_str(), TRUE), S_OK);
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 2)
      << "the target and the shortcut, no half-written file";
  pFile->Release();
  pLink->Release();

  ASSERT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                             reinterpret_cast<void**>(&pLink)),
            S_OK);
  pLink->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&pFile));
  ASSERT_EQ(pFile->Load(entry.c_str(), STGM_READ), S_OK);
  WCHAR szText[MAX_PATH] = {};
  EXPECT_EQ(pLink->GetPath(szText, MAX_PATH, nullptr, SLGP_UNCPRIORITY), S_OK);
  EXPECT_EQ(std::u16string(szText), target);
  pLink->GetDescription(szText, MAX_PATH);
  EXPECT_EQ(std::u16string(szText), u"two\nlines");
  WCHAR szCut[4] = {};
  pLink->GetPath(szCut, 4, nullptr, 0);
  EXPECT_EQ(std::u16string(szCut), target.substr(0, 3));

  // A hand-written link entry, and files that are no entry at all.
  txtest::WriteFile(folder / "hand.desktop", "# made by hand\n[Desktop Entry]\nType=Link\nURL=file:///tmp/a%20b\n");
  EXPECT_EQ(pFile->Load(tx::FromUtf8((folder / "hand.desktop").string()).c_str(), STGM_READ), S_OK);
  pLink->GetPath(szText, MAX_PATH, nullptr, 0);
  EXPECT_EQ(tx::ToUtf8(szText), "/tmp/a b");
  for (const char* text : {"", "[Other]\nType=Link\nURL=file:///x\n", "[Desktop Entry]\nType=Link\nURL=http://x/\n",
                           "[Desktop Entry]\nType=Application\n"}) {
    txtest::WriteFile(folder / "bad.lnk", text);
    EXPECT_EQ(pFile->Load(tx::FromUtf8((folder / "bad.lnk").string()).c_str(), STGM_READ), E_FAIL) << text;
  }
  EXPECT_EQ(pFile->Load(u"/nonexistent/x.lnk", STGM_READ), STG_E_FILENOTFOUND);
  pFile->Release();
  pLink->Release();
}
