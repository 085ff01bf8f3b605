#include "Program/Common/PathAux.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "platform/kernel/kernel.h"
#include "tests/support/sandbox.h"
#include "tests/support/volume_space.h"

namespace fs = std::filesystem;

namespace {

CString W(const fs::path& p) {
  return CString(p.string().c_str());
}

CString Today() {
  SYSTEMTIME st;
  GetLocalTime(&st);
  CString s;
  s.Format(u"%d%02d%02d", st.wYear, st.wMonth, st.wDay);
  return s;
}

TEST(PathAuxTest, FoldersFollowTheSessionFolders) {
  fs::path home = txtest::SandboxDir() / "home";
  EXPECT_EQ(GetMyDocumentsFolder(), W(home / "Documents"));
  EXPECT_EQ(GetDefaultWorkFolder(), W(home / "Documents/Webcam"));
  EXPECT_TRUE(fs::is_directory(home / "Documents/Webcam"));
  EXPECT_EQ(GetTempFolder(), W(txtest::SandboxDir() / "tmp/Lumisk"));
  EXPECT_FALSE(fs::exists(txtest::SandboxDir() / "tmp/Lumisk"));
  EXPECT_EQ(GetDiskMemoryFilePath(), W(home / ".local/share/Lumisk/DiskMemory.tmp"))
      << "not among the user's files";
  EXPECT_EQ(GetEmotionEffectsFolder(),
            W(txtest::SandboxDir() / "common/Korvane/Downloaded effects/Emotion effects/"));
  EXPECT_EQ(GetFrameEffectsFolder(),
            W(txtest::SandboxDir() / "common/Korvane/Downloaded effects/Frame effects/"));
  const CString& program = GetProgramFolder();
  ASSERT_FALSE(program.IsEmpty());
  EXPECT_EQ(program[program.GetLength() - 1], u'/');
  EXPECT_EQ(GetSilentWavePath(), program + u"SILENT.WAV");
  EXPECT_EQ(GetOnHoldPicsFolder(), program + u"OnHoldPics/");
  EXPECT_EQ(GetDevicePIDIniPath(), program + u"DevicePID.ini");
}

TEST(PathAuxTest, SharingFolderIsRecreatedHidden) {
  CString folder = GetFileSharingTempFolder();
  fs::path native = tx::NativePath(folder);
  EXPECT_TRUE(fs::is_directory(native));
  EXPECT_TRUE(GetFileAttributesW(folder) & FILE_ATTRIBUTE_HIDDEN);
  fs::remove_all(native);
  EXPECT_EQ(GetFileSharingTempFolder(), folder);
  EXPECT_TRUE(fs::is_directory(native));
  EXPECT_TRUE(GetFileAttributesW(folder) & FILE_ATTRIBUTE_HIDDEN);
  EXPECT_TRUE(fs::is_directory(tx::NativePath(GetPptSplitFolder())));
}

TEST(PathAuxTest, CreateFolderPathNeedsTheTrailingSeparator) {
  fs::path base = txtest::MakeDir("create");
  EXPECT_TRUE(CreateFolderPath(W(base / "A/B/")));
  EXPECT_TRUE(fs::is_directory(base / "A/B"));
  EXPECT_FALSE(CreateFolderPath(W(base / "X/C")));
  EXPECT_TRUE(fs::is_directory(base / "X"));
  EXPECT_FALSE(fs::exists(base / "X/C"));
  EXPECT_TRUE(CreateFolderPath(W(base / "X")));  // exists already
  WCHAR szRoot[] = u"/";
  EXPECT_TRUE(CreateFolderPath(szRoot));
}

TEST(PathAuxTest, DeleteFolderTreeRemovesEverything) {
  fs::path base = txtest::MakeDir("tree");
  txtest::WriteFile(base / "a.txt", "a");
  txtest::WriteFile(base / "sub/deeper/b.txt", "b");
  txtest::WriteFile(base / "sub/.hidden", "c");
  EXPECT_TRUE(DeleteFolderTree(W(base)));
  EXPECT_FALSE(fs::exists(base));
  EXPECT_FALSE(DeleteFolderTree(W(base)));
}

TEST(PathAuxTest, DatedFileNames) {
  fs::path folder = txtest::MakeDir("dated");
  CString today = Today();
  CString first = MakeDatedFileName(W(folder), u".jpg", u"Snapshot", -1, -1);
  EXPECT_EQ(first, CString(u"Snapshot_") + today + u".jpg");
  txtest::WriteFile(folder / tx::ToUtf8(first.str()), "");
  EXPECT_EQ(MakeDatedFileName(W(folder), u".jpg", u"Snapshot", -1, -1),
            CString(u"Snapshot_") + today + u"_1.jpg");
  // The minimum counter is where the counting starts; the first try is one above it.
  EXPECT_EQ(MakeDatedFileName(W(folder), u".jpg", u"Snapshot", -1, 5),
            CString(u"Snapshot_") + today + u"_6.jpg");
  EXPECT_EQ(MakeDatedFileName(W(folder), u".wmv", u"Capture", 99991231, -1),
            CString(u"Capture_99991231.wmv"));
  // A listed name may carry the largest counter there is; the next one is still a new name.
  EXPECT_EQ(MakeDatedFileName(W(folder), u".jpg", u"Snapshot", -1, 2147483647),
            CString(u"Snapshot_") + today + u"_2147483648.jpg");
}

TEST(PathAuxTest, WritableProbeLeavesNothing) {
  fs::path folder = txtest::MakeDir("probe");
  EXPECT_TRUE(IsFolderWritable(W(folder)));
  EXPECT_TRUE(fs::is_empty(folder));
  EXPECT_FALSE(IsFolderWritable(W(folder / "missing")));
  fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
  if (::geteuid() != 0) {
    EXPECT_FALSE(IsFolderWritable(W(folder)));  // root writes anyway
  }
  fs::permissions(folder, fs::perms::owner_all);
}

// What the user may still write, on a USB stick or a network home as well as on a fixed disk.
TEST(PathAuxTest, FreeSpaceIsWhatTheUserMayWriteOnAnyDrive) {
  CString folder = W(txtest::MakeDir("space"));
  EXPECT_GT(GetFreeDiskSpace(folder), 0u);
  txtest::SetUserFreeSpace(104857599);
  for (UINT kind : {DRIVE_FIXED, DRIVE_REMOVABLE, DRIVE_REMOTE}) {
    tx::SetDriveTypeProbe([kind](const std::string&) { return kind; });
    EXPECT_EQ(GetFreeDiskSpace(folder), 104857599u) << kind;
  }
  tx::SetDriveTypeProbe(nullptr);
  tx::SetVolumeBlocksProbe([](const std::string&) { return std::optional<tx::VolumeBlocks>(); });
  EXPECT_EQ(GetFreeDiskSpace(folder), 0u) << "a failed query";
  txtest::RestoreFreeSpace();
  EXPECT_EQ(GetFreeDiskSpace(nullptr), 0u);
}

TEST(PathAuxTest, PathPieces) {
  CString path(u"/a/b");
  AppendPath(path, u"c.txt");
  EXPECT_EQ(path, CString(u"/a/b/c.txt"));
  CString withSlash(u"/a/");
  AppendPath(withSlash, u"/b/");
  EXPECT_EQ(withSlash, CString(u"/a/b/"));
  WCHAR buf[MAX_PATH];
  GetFolderOfPath(u"/a/b/c.txt", buf);
  EXPECT_EQ(std::u16string(buf), u"/a/b/");
  ExtractFileName(u"/a/b/c.txt", buf);
  EXPECT_EQ(std::u16string(buf), u"c.txt");
  ExtractFileName(u"plain", buf);
  EXPECT_EQ(std::u16string(buf), u"plain");
}

TEST(PathAuxTest, MacrosExpandToNothing) {
  CPathMacroExpander expander;
  struct {
    const char16_t* in;
    const char16_t* want;
  } cases[] = {
      {u"$KVSharedFiles/Language/ENU", u"/Language/ENU"},
      {u"$InstallPath/a/../b/./c", u"/b/c"},
      {u"/plain/path", u"/plain/path"},
  };
  for (auto [in, want] : cases) {
    CString path(in);
    expander.ExpandSharedFilesMacro(path);
    EXPECT_EQ(path, CString(want)) << tx::ToUtf8(in);
  }
}

TEST(PathAuxTest, MirrorProgramIsLookedForBesideTheProgram) {
  fs::path programDir = txtest::MakeDir("program");
  setenv("TX_PROGRAM_DIR", programDir.c_str(), 1);
  EXPECT_FALSE(IsMirrorProgramPresent());
  EXPECT_TRUE(GetMirrorProgramPath().IsEmpty());
  txtest::WriteFile(programDir / "TXVendaloMirror", "");
  EXPECT_TRUE(IsMirrorProgramPresent());
  EXPECT_EQ(GetMirrorProgramPath(), W(programDir / "TXVendaloMirror"));
}

}  // namespace
