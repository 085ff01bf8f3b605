#include "platform/kernel/files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/wstr.h"
#include "tests/support/sandbox.h"

namespace {

std::vector<std::string> Listed(const std::string& pattern) {
  std::vector<std::string> names;
  WIN32_FIND_DATAW data;
  HANDLE hFind = FindFirstFileW(tx::FromUtf8(pattern).c_str(), &data);
  if (hFind == INVALID_HANDLE_VALUE) return names;
  do names.push_back(tx::ToUtf8(data.cFileName));
  while (FindNextFileW(hFind, &data));
  FindClose(hFind);
  return names;
}

// A folder lists in the order of its names without regard to case, as an NTFS search gives it,
// whatever order the file system keeps; a mask matches without regard to case.
TEST(FindFiles, AFolderListsByNameWithoutRegardToCase) {
  const std::filesystem::path folder = txtest::MakeDir("listing");
  for (const char* szName : {"b.jpg", "Snapshot_2.jpg", "a.WMV", "Capture_1.wmv", "snapshot_1.jpg", "C.txt"})
    txtest::WriteFile(folder / szName, "x");
  EXPECT_EQ(Listed((folder / "*.*").string()),
            (std::vector<std::string>{".", "..", "a.WMV", "b.jpg", "C.txt", "Capture_1.wmv", "snapshot_1.jpg",
                                      "Snapshot_2.jpg"}));
  EXPECT_EQ(Listed((folder / "*.wmv").string()), (std::vector<std::string>{"a.WMV", "Capture_1.wmv"}));
  EXPECT_TRUE(Listed((folder / "*.png").string()).empty());
}

}  // namespace
