// Page memory.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/base/result.h"
#include "platform/kernel/memory.h"

namespace {

TEST(PageMemory, CommittedBlocksAreZeroedAndReleasedWhole) {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  EXPECT_GE(info.dwPageSize, 4096u);
  EXPECT_GE(info.dwNumberOfProcessors, 1u);
  SIZE_T size = 640 * 480 * 4 + 32;
  auto* p = static_cast<unsigned char*>(VirtualAlloc(nullptr, size, MEM_COMMIT, PAGE_READWRITE));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p[0], 0);
  EXPECT_EQ(p[size - 1], 0);
  std::memset(p, 0xAB, size);
  EXPECT_FALSE(VirtualFree(p, size, MEM_RELEASE)) << "a release names the whole block with size 0";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_TRUE(VirtualFree(p, 0, MEM_RELEASE));
  EXPECT_FALSE(VirtualFree(p, 0, MEM_RELEASE)) << "released once";
  EXPECT_EQ(VirtualAlloc(nullptr, 0, MEM_COMMIT, PAGE_READWRITE), nullptr);
}

}  // namespace
