/*
 * Exercises the file helpers on real files in a sandbox: listing and collecting, shortcuts,
 * checking a save path, temporary and user folders, and the search and delete helpers. Most tests
 * build a small tree, convert its paths to CString with W, call the helper and compare the outcome
 * with the file system. Some helpers depend on state set beforehand: relative save paths need a
 * base folder, the version folder needs a registry value, and trace output needs the DumpMsg
 * setting.
 */
#include "Mirror/Common/FileHelper.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>

#include "Program/Common/CRegValueString.h"
#include "Program/Common/RegSetting.h"
#include "Program/Definition/Definition.h"
#include "platform/base/wstr.h"
#include "platform/com/com.h"
#include "platform/kernel/files.h"
#include "platform/registry/registry.h"
#include "tests/support/heard_output.h"
#include "tests/support/sandbox.h"

namespace fs = std::filesystem;

namespace {

std::string U8(const CString& s) {
  return tx::ToUtf8(s.str());
}
std::string U8(const WCHAR* s) {
  return tx::ToUtf8(s);
}
CString W(const fs::path& path) {
  return CString(tx::FromUtf8(path.string()).c_str());
}

// folder/{A.JPG, b.png, README, sub/{c.jpg, deeper/d.jpg}}
fs::path MakeTree() {
  fs::path root = txtest::MakeDir("tree");
  txtest::WriteFile(root / "A.JPG", "a");
  txtest::WriteFile(root / "b.png", "b");
  txtest::WriteFile(root / "README", "r");
  fs::create_directories(root / "sub/deeper");
  txtest::WriteFile(root / "sub/c.jpg", "c");
  txtest::WriteFile(root / "sub/deeper/d.jpg", "d");
  return root;
}

// A set is used because a folder's files come in no fixed order. It also swallows duplicates, so
// where the number matters the tests check the count separately.
std::set<std::string> Names(const CStringArray& arr) {
  std::set<std::string> names;
  for (INT_PTR i = 0; i < arr.GetSize(); ++i) names.insert(U8(arr.GetAt(i)));
  return names;
}

}  // namespace

TEST(FileHelper, ListFolderByModeWithoutDotEntries) {
  fs::path root = MakeTree();
  struct Case {
    int nMode;
    std::set<std::string> names;
  };
  // Mode 0 lists folders, 1 files and 2 both; 3 lists nothing. The listing is not recursive, so
  // c.jpg and deeper never appear.
  for (const auto& [nMode, names] : {Case{0, {"sub"}}, Case{1, {"A.JPG", "b.png", "README"}},
                                     Case{2, {"sub", "A.JPG", "b.png", "README"}}, Case{3, {}}}) {
    std::set<std::string> got;
    for (const FolderEntry& entry : ListFolder(W(root), nMode)) {
      got.insert(U8(entry.strName));
      // The kind is 0 for a folder and 1 for a file, whichever mode was asked for.
      EXPECT_EQ(entry.nKind, U8(entry.strName) == "sub" ? 0 : 1) << U8(entry.strName);
    }
    EXPECT_EQ(got, names) << "mode " << nMode;
  }
  EXPECT_TRUE(ListFolder(W(root / "missing"), 2).empty());
}

TEST(FileHelper, CollectFilesMatchesLowerCaseExtensionsAndFollowsShortcuts) {
  fs::path root = MakeTree();
  CStringArray arr;
  // A.JPG matches because its extension is lowered before the comparison. README has no extension
  // and is taken as well, while b.png is left out and c.jpg lies in a subfolder that FALSE does
  // not enter.
  EXPECT_EQ(CollectFiles(W(root), arr, u".jpg", FALSE), 2);
  EXPECT_EQ(Names(arr), (std::set<std::string>{(root / "A.JPG").string(), (root / "README").string()}));

  arr.RemoveAll();
  CollectFiles(W(root), arr, u".jpg;.bmp", TRUE);
  // Entering subfolders adds c.jpg and d.jpg to the two files of the top folder. The list may name
  // several extensions separated by semicolons.
  EXPECT_EQ(arr.GetSize(), 4) << "A.JPG, README, c.jpg, d.jpg";
  arr.RemoveAll();
  EXPECT_EQ(CollectFiles(W(root), arr, nullptr, TRUE), 0) << "no list, no file";

  arr.RemoveAll();
  EXPECT_EQ(CollectFiles(W(root / "b.png"), arr, u".jpg", TRUE), 1) << "a file path is taken untested";

  // Shortcuts are made and read through COM, so it is initialized before the first one and
  // released at the end of the test.
  CoInitialize(nullptr);
  fs::path link = root / "to sub.lnk";
  ASSERT_EQ(CreateShortcut(W(root / "sub"), u"", W(link), u"", u"", u""), S_OK);
  arr.RemoveAll();
  CollectFiles(W(link), arr, u".jpg", FALSE);
  // The link leads to sub, whose c.jpg is found. d.jpg lies one level deeper and FALSE keeps it
  // out, so following a link does not switch on recursion.
  EXPECT_EQ(Names(arr), (std::set<std::string>{(root / "sub/c.jpg").string()}));
  CoUninitialize();
}

TEST(FileHelper, CollectFilesEndsInAFolderLoop) {
  fs::path root = MakeTree();
  // The link inside sub points back to the root, so a plain walk would never finish. Reaching the
  // next check is the main result.
  fs::create_directory_symlink(root, root / "sub/loop");
  CStringArray arr;
  CollectFiles(W(root), arr, u".jpg", TRUE);
  // Only a lower bound is checked, because files may be collected again through the link under a
  // longer path.
  EXPECT_GE(arr.GetSize(), 4);
}

TEST(FileHelper, ShortcutsAreDesktopEntriesThatResolveToTheirTarget) {
  CoInitialize(nullptr);
  fs::path root = txtest::MakeDir("links");
  // The space in the name makes quoting necessary: the Exec line below must put quotes around the
  // program but not around its arguments.
  fs::path program = root / "my program";
  txtest::WriteFile(program, "#!/bin/sh\n");
  fs::permissions(program, fs::perms::owner_all);
  txtest::WriteFile(root / "icon.png", "png");

  ASSERT_EQ(CreateShortcut(W(program), W(root), W(root / "run.lnk"), u"--quiet", W(root / "icon.png"),
                           u"Runs it"),
            S_OK);
  std::string entry = txtest::ReadFile(root / "run.lnk");
  EXPECT_NE(entry.find("[Desktop Entry]\n"), std::string::npos) << entry;
  EXPECT_NE(entry.find("Type=Application\n"), std::string::npos) << entry;
  EXPECT_NE(entry.find("Exec=\"" + program.string() + "\" --quiet\n"), std::string::npos) << entry;
  EXPECT_NE(entry.find("Comment=Runs it\n"), std::string::npos) << entry;
  EXPECT_NE(entry.find("Icon=" + (root / "icon.png").string()), std::string::npos) << entry;
  EXPECT_EQ(U8(ResolveShortcut(W(root / "run.lnk"))), program.string());

  // Without description, arguments or an existing icon: none is set, the shortcut still saves.
  fs::path document = root / "100% done.txt";
  txtest::WriteFile(document, "x");
  // The file cannot be run, so the entry is a Link and not an Application. The upper-case LNK also
  // shows that the extension is matched in any case.
  ASSERT_EQ(CreateShortcut(W(document), u"", W(root / "doc.LNK"), u"", W(root / "no icon.png"), u""), S_OK);
  entry = txtest::ReadFile(root / "doc.LNK");
  EXPECT_NE(entry.find("Type=Link\n"), std::string::npos) << entry;
  EXPECT_EQ(entry.find("Icon="), std::string::npos) << entry;
  EXPECT_EQ(entry.find("Comment="), std::string::npos) << entry;
  EXPECT_EQ(U8(ResolveShortcut(W(root / "doc.LNK"))), document.string());

  // Not a shortcut by name, or not a desktop entry: the path as it is.
  EXPECT_EQ(U8(ResolveShortcut(W(root / "icon.png"))), (root / "icon.png").string());
  // The name passes as a shortcut but the content does not, so resolving has to hand back the path
  // it was given and not an empty one.
  txtest::WriteFile(root / "junk.lnk", "\x01\x02 not an entry");
  EXPECT_EQ(U8(ResolveShortcut(W(root / "junk.lnk"))), (root / "junk.lnk").string());
  EXPECT_EQ(U8(ResolveShortcut(W(root / "missing.lnk"))), (root / "missing.lnk").string());
  // A shortcut in a folder that does not exist cannot be saved. Only the failure is checked, not
  // which error code comes back.
  EXPECT_EQ(CreateShortcut(W(program), u"", W(root / "no folder/x.lnk"), u"", u"", u"") == S_OK, false);
  CoUninitialize();
}

TEST(FileHelper, ValidateSavePathTable) {
  fs::path photos = txtest::MakeDir("Photos");
  fs::create_directories(photos / "album");
  txtest::WriteFile(photos / "locked.jpg", "x");
  // Makes the file read-only, so that locked.jpg is refused below while old.jpg, an ordinary
  // existing file, is accepted for overwriting.
  chmod((photos / "locked.jpg").c_str(), 0444);
  txtest::WriteFile(photos / "old.jpg", "x");

  WCHAR szPath[MAX_PATH] = u"shot";
  // This has to run before SetBaseFolder, as it checks the state in which a relative name has
  // nothing to be resolved against.
  EXPECT_FALSE(ValidateSavePath(szPath, u".jpg")) << "no base folder for a relative name";
  SetBaseFolder(W(photos));
  WCHAR szBase[MAX_PATH] = {};
  GetBaseFolder(szBase, MAX_PATH);
  // The folder was set without a trailing slash and comes back with one, so a file name can be
  // appended directly.
  EXPECT_EQ(U8(szBase), photos.string() + "/");

  // want is the full path expected in the buffer. It stays empty for refused input, where the
  // buffer must keep its old text instead.
  struct Case {
    std::string in;
    const char16_t* szExtension;
    bool bValid;
    std::string want;
  };
  const std::string base = photos.string();
  // The refused cases cover forbidden and control characters, a missing parent folder, a read-only
  // file, an existing folder, a path without a file name, an empty name and one that is too long.
  for (const auto& [in, szExtension, bValid, want] : {
           // The extension is added unless the name already ends in it in any case: shot becomes
           // shot.jpg, shot.JPG stays, and shot.png becomes shot.png.jpg. Dot segments are
           // resolved, so album/../album/./x ends as album/x.jpg.
           Case{"shot", u".jpg", true, base + "/shot.jpg"},
           Case{"shot.JPG", u".jpg", true, base + "/shot.JPG"},
           Case{"shot.png", u".jpg", true, base + "/shot.png.jpg"},
           Case{"album/../album/./x", u".jpg", true, base + "/album/x.jpg"},
           Case{base + "/old.jpg", u".jpg", true, base + "/old.jpg"},
           Case{"shot?.jpg", u".jpg", false, ""},
           Case{"a<b", u".jpg", false, ""},
           Case{"tab\tname", u".jpg", false, ""},
           Case{"sh:ot", u".jpg", false, ""},
           Case{"missing/shot", u".jpg", false, ""},
           Case{"locked.jpg", u".jpg", false, ""},
           Case{"album", nullptr, false, ""},
           Case{"album/", u".jpg", false, ""},
           Case{"", u".jpg", false, ""},
           Case{std::string(300, 'n'), u".jpg", false, ""},
       }) {
    std::u16string wide = tx::FromUtf8(in);
    WCHAR szIn[MAX_PATH] = {};
    // Copies at most 259 characters, and the zeroed buffer supplies the terminator. The name of
    // 300 letters therefore arrives as 259, which leaves no room for a folder or an extension.
    std::copy_n(wide.begin(), std::min<size_t>(wide.size(), MAX_PATH - 1), szIn);
    std::u16string before = szIn;
    EXPECT_EQ(ValidateSavePath(szIn, szExtension), bValid) << in;
    // The helper edits the buffer in place. On failure it must equal the copy taken before the
    // call, so a caller can still show what was typed.
    EXPECT_EQ(U8(szIn), bValid ? want : tx::ToUtf8(before)) << in;
  }
  EXPECT_FALSE(fs::exists(photos / "shot.jpg")) << "validation writes nothing";
}

TEST(FileHelper, QuoteTempNamesAndFolders) {
  WCHAR szOut[32] = {};
  // Ten characters, two quotes and the terminator need 13 places, so a buffer size of 12 is
  // refused and 13 is just enough.
  EXPECT_FALSE(QuotePath(u"0123456789", szOut, 12));
  EXPECT_TRUE(QuotePath(u"0123456789", szOut, 13));
  EXPECT_EQ(U8(szOut), "\"0123456789\"");

  WCHAR szTemp[MAX_PATH] = {};
  ASSERT_TRUE(CreateTempFileName(u"tx", 0, szTemp));
  EXPECT_TRUE(fs::exists(U8(szTemp))) << "unique 0 creates the file";
  EXPECT_EQ(fs::path(U8(szTemp)).parent_path(), txtest::SandboxDir() / "tmp");

  // The variable names a folder that does not exist yet, so the call has to honour it and create
  // the folder too.
  setenv("XDG_PICTURES_DIR", (txtest::SandboxDir() / "home/Bilder").c_str(), 1);
  EXPECT_EQ(U8(GetMyPicturesFolder()), (txtest::SandboxDir() / "home/Bilder").string());
  EXPECT_TRUE(fs::is_directory(txtest::SandboxDir() / "home/Bilder")) << "created when missing";
  EXPECT_TRUE(fs::is_directory(U8(GetMyVideosFolder())));

  // The version text becomes the folder's name, so it must be stored under the machine's key
  // before the folder is asked for. With 2.1 the path ends in "2.1/".
  CRegValueString version(HKEY_LOCAL_MACHINE, GetWebcamRegKey(), u"Version", FALSE);
  version.SetValue(u"2.1");
  ASSERT_TRUE(version.Write());
  WCHAR szAppData[MAX_PATH] = {};
  ASSERT_TRUE(GetAppDataVersionFolder(szAppData));
  EXPECT_EQ(U8(szAppData), (txtest::SandboxDir() / "home/.local/share/2.1/").string());
  EXPECT_TRUE(fs::is_directory(U8(szAppData)));

  // The shared path buffers must be usable from the start: not null, and holding an empty text.
  for (LPCWSTR szBuffer : {GetFirstPathBuffer(), GetSecondPathBuffer(), GetThirdPathBuffer()}) {
    ASSERT_NE(szBuffer, nullptr);
    EXPECT_EQ(szBuffer[0], 0);
  }
  EXPECT_TRUE(GetFirstPathFolderName().IsEmpty());
}

TEST(FileHelper, SearchWrapperAndDeletion) {
  fs::path root = MakeTree();
  HANDLE hFind = nullptr;
  // What the search says goes to the trace, never to the terminal.
  for (DWORD dwDump : {0u, 1u}) {
    // Runs the same two searches with the setting off and on. The trace lines must appear only
    // with 1, and the terminal must stay silent both times.
    SetRegSettingDWORD(dwDump, u"DumpMsg");
    const txtest::Heard heard = txtest::Listen([&] {
      EXPECT_FALSE(OpenFind(W(root / "missing/*.*"), &hFind));
      // A failed search sets the handle to INVALID_HANDLE_VALUE, not to the null it started with,
      // so callers must compare with that constant.
      EXPECT_EQ(hFind, INVALID_HANDLE_VALUE);
      ASSERT_TRUE(OpenFind(W(root / "*.png"), &hFind));
      FindClose(hFind);
    });
    EXPECT_EQ(heard.stdoutText + heard.stderrText, "");
    EXPECT_EQ(heard.trace.find("Invalid File Handle") != std::string::npos, dwDump == 1) << heard.trace;
    EXPECT_EQ(heard.trace.find("The first file found is b.png") != std::string::npos, dwDump == 1) << heard.trace;
  }
  SetRegSettingDWORD(0, u"DumpMsg");
  // Opening the search already delivers the first match, and b.png is the only one, so the next
  // step has nothing left to find.
  ASSERT_TRUE(OpenFind(W(root / "*.png"), &hFind));
  WCHAR szName[MAX_PATH] = {};
  EXPECT_EQ(FindNext(hFind, szName, nullptr), E_FAIL) << "the only match was the first";
  FindClose(hFind);
  EXPECT_TRUE(IsDotDot(u".."));
  EXPECT_FALSE(IsDotDot(u"..."));

  // Both texts have to occur in the path. "tree" does, but "PNG" differs in case from "png", so
  // the file stays until the second call.
  DeleteFileIfPathContains(W(root / "b.png"), u"tree", u"PNG");
  EXPECT_TRUE(fs::exists(root / "b.png")) << "case-sensitive";
  DeleteFileIfPathContains(W(root / "b.png"), u"tree", u"png");
  EXPECT_FALSE(fs::exists(root / "b.png"));
}
