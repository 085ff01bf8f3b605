// Row conversions at every width around the sixteen-pixel steps: each pixel as the scalar rule
// gives it, nothing read or written past the row (the sanitizer builds see a stray access).
#include <gtest/gtest.h>

#include <vector>

#include "platform/dshow/pixel_rows.h"

namespace {

TEST(PixelRowsTest, Row24To32KeepsEachPixelAndWritesNoFurther) {
  for (int width : {0, 1, 15, 16, 17, 31, 32, 33, 37, 640}) {
    SCOPED_TRACE(width);
    std::vector<BYTE> src(static_cast<size_t>(width) * 3);  // exactly the row: no slack to read
    for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<BYTE>(i * 29 + 7);
    std::vector<BYTE> dst(static_cast<size_t>(width) * 4 + 1, 0xA5);
    // At an odd address too, as a sample buffer may be.
    for (size_t offset : {size_t{0}, size_t{1}}) {
      std::vector<BYTE> shifted(dst.size() + offset, 0xA5);
      tx::dshow::Row24To32(src.data(), shifted.data() + offset, width);
      for (int x = 0; x < width; ++x) {
        const BYTE* d = shifted.data() + offset + 4 * x;
        ASSERT_EQ(d[0], src[3 * x]) << x;
        ASSERT_EQ(d[1], src[3 * x + 1]) << x;
        ASSERT_EQ(d[2], src[3 * x + 2]) << x;
        ASSERT_EQ(d[3], 0xFF) << x;
      }
      EXPECT_EQ(shifted.back(), 0xA5) << "written past the row";
    }
  }
}

}  // namespace
