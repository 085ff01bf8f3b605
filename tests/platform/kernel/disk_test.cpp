#include "platform/kernel/disk.h"

#include <gtest/gtest.h>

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

TEST(DiskTest, AFreeSpaceProbeAnswersForEveryPath) {
  tx::SetFreeSpaceProbe([](const std::string&) { return ULONGLONG{104857599}; });
  ULARGE_INTEGER freeToCaller = {}, total = {}, totalFree = {};
  ASSERT_TRUE(GetDiskFreeSpaceExW(u"/nowhere/at/all", &freeToCaller, &total, &totalFree));
  EXPECT_EQ(freeToCaller.QuadPart, 104857599u);
  EXPECT_EQ(totalFree.QuadPart, 104857599u);
  tx::SetFreeSpaceProbe(nullptr);
}

}  // namespace
