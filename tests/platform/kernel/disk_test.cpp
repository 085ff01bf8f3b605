#include "platform/kernel/disk.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/base/wstr.h"
#include "tests/support/sandbox.h"

namespace {

TEST(DiskTest, FileSystemsAnswerTheirWindowsNames) {
  struct Case {
    const char* szType;
    const char* szName;
  };
  const Case cases[] = {{"ntfs", "NTFS"},   {"ntfs3", "NTFS"},   {"vfat", "FAT32"},
                        {"msdos", "FAT32"}, {"exfat", "exFAT"},  {"ext4", "ext4"}};
  for (const Case& c : cases) EXPECT_EQ(tx::FileSystemNameOf(c.szType), c.szName) << c.szType;
}

TEST(DiskTest, TheVolumeOfAPathNamesItsFileSystem) {
  const std::u16string folder = tx::FromUtf8(txtest::SandboxDir().string());
  WCHAR szName[32] = {};
  ASSERT_TRUE(GetVolumeInformationW(folder.c_str(), nullptr, 0, nullptr, nullptr, nullptr, szName, 32));
  EXPECT_NE(szName[0], 0);
  tx::SetFileSystemProbe([](const std::string&) { return std::string("ntfs3"); });
  ASSERT_TRUE(GetVolumeInformationW(folder.c_str(), nullptr, 0, nullptr, nullptr, nullptr, szName, 32));
  EXPECT_EQ(std::u16string(szName), u"NTFS");
  EXPECT_FALSE(GetVolumeInformationW(folder.c_str(), nullptr, 0, nullptr, nullptr, nullptr, szName, 4))
      << "no room for the name";
  tx::SetFileSystemProbe(nullptr);
}

TEST(DiskTest, TheCallerIsGivenWhatAnOrdinaryUserMayWrite) {
  const std::filesystem::path folder = txtest::MakeDir("volume");
  std::string asked;
  tx::SetVolumeBlocksProbe([&asked](const std::string& path) {
    asked = path;
    return std::optional<tx::VolumeBlocks>(tx::VolumeBlocks{4096, 1000, 300, 200});
  });
  ULARGE_INTEGER freeToCaller = {}, total = {}, totalFree = {};
  ASSERT_TRUE(GetDiskFreeSpaceExW(tx::FromUtf8((folder / "not/yet/clip.wmv").string()).c_str(), &freeToCaller,
                                  &total, &totalFree));
  EXPECT_EQ(asked, folder.string()) << "the nearest existing folder";
  EXPECT_EQ(freeToCaller.QuadPart, 200u * 4096) << "the blocks held back for root are not the caller's";
  EXPECT_EQ(totalFree.QuadPart, 300u * 4096);
  EXPECT_EQ(total.QuadPart, 1000u * 4096);
  tx::SetVolumeBlocksProbe([](const std::string&) { return std::optional<tx::VolumeBlocks>(); });
  EXPECT_FALSE(GetDiskFreeSpaceExW(tx::FromUtf8(folder.string()).c_str(), &freeToCaller, &total, &totalFree));
  tx::SetVolumeBlocksProbe(nullptr);
  ASSERT_TRUE(GetDiskFreeSpaceExW(tx::FromUtf8(folder.string()).c_str(), &freeToCaller, &total, &totalFree));
  EXPECT_LE(freeToCaller.QuadPart, totalFree.QuadPart);
  EXPECT_LE(totalFree.QuadPart, total.QuadPart);
}

}  // namespace
