// The pictures shown in place of the camera, as the build drew them into the program folder, read
// the way the programs read them.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/base/wstr.h"
#include "platform/gdi/gdiplus.h"
#include "tests/support/sandbox.h"

namespace {

using namespace Gdiplus;

// GDI+ must run as long as a Bitmap exists; the pictures are locals of the test bodies and so are
// gone before TearDown shuts it down.
class PicturesTest : public ::testing::Test {
 protected:
  void SetUp() override { GdiplusStartup(&m_token, &m_input, nullptr); }
  void TearDown() override { GdiplusShutdown(m_token); }
  // The pointer is never null; a file that cannot be read shows in GetLastStatus, which each test
  // checks first.
  static std::unique_ptr<Bitmap> Load(const std::filesystem::path& path) {
    return std::make_unique<Bitmap>(tx::FromUtf8(path.string()).c_str());
  }
  ULONG_PTR m_token = 0;
  GdiplusStartupInput m_input;
};

TEST_F(PicturesTest, TheCountDownHasThirtySixSeeThroughFramesThatCountThreeTwoOne) {
  const auto folder = txtest::ProgramBuildDir() / "Skin" / "CountDown";
  std::vector<uint32_t> centre;
  for (int k = 0; k < 36; ++k) {
    // Odd numbers from 10001 to 10001 + 2 * 35 = 10071, so 10073 would be a thirty-seventh frame.
    const auto path = folder / (std::to_string(10001 + 2 * k) + ".png");
    SCOPED_TRACE(path.string());
    auto picture = Load(path);
    ASSERT_EQ(picture->GetLastStatus(), Ok);
    EXPECT_EQ(picture->GetWidth(), 640u);
    EXPECT_EQ(picture->GetHeight(), 480u);
    Color corner, middle;
    picture->GetPixel(4, 4, &corner);
    EXPECT_GT(corner.GetA(), 0) << "the live picture is dimmed";
    EXPECT_LT(corner.GetA(), 255) << "and still seen";
    // A column through the digit tells the digits apart.
    uint32_t sum = 0;
    for (INT y = 150; y < 330; ++y) {
      picture->GetPixel(330, y, &middle);
      // A hash of the 180 pixels that depends on their order; overflow just wraps.
      sum = sum * 31 + middle.GetValue();
    }
    centre.push_back(sum);
  }
  // Each digit has 12 frames: 0 to 11, 12 to 23 and 24 to 35. Only the neighbours at a change are
  // compared.
  EXPECT_NE(centre[11], centre[12]) << "3 gives way to 2";
  EXPECT_NE(centre[23], centre[24]) << "2 gives way to 1";
  EXPECT_FALSE(std::filesystem::exists(folder / "10073.png"));
}

TEST_F(PicturesTest, TwelveDistinctOnHoldPicturesAtTheSharedPictureSize) {
  std::set<std::string> contents;
  for (unsigned i = 1; i <= 12; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "%02u.jpg", i);
    const auto path = txtest::ProgramBuildDir() / "OnHoldPics" / name;
    SCOPED_TRACE(path.string());
    auto picture = Load(path);
    ASSERT_EQ(picture->GetLastStatus(), Ok);
    EXPECT_EQ(picture->GetWidth(), 640u);
    EXPECT_EQ(picture->GetHeight(), 480u);
    // The set holds whole file contents, so two identical pictures would count once and leave
    // fewer than 12.
    contents.insert(txtest::ReadFile(path));
  }
  EXPECT_EQ(contents.size(), 12u);
}

}  // namespace
