#include "Program/Common/VideoSize.h"

#include <gtest/gtest.h>

#include <set>

namespace {

bool StillSuffix(UINT id, std::u16string& out) {
  if (id != IDS_STILL_SIZE_SUFFIX) return false;
  out = u" (still)";
  return true;
}

}  // namespace

TEST(VideoSizeTest, SetKeepsTheFirstOfOneSize) {
  std::set<VideoSize> sizes;
  sizes.insert({640, 480, 3, 0, TRUE});
  sizes.insert({640, 480, 1, 0x32595559, FALSE});
  ASSERT_EQ(sizes.size(), 1u);
  EXPECT_TRUE(sizes.begin()->m_bStill);
  EXPECT_EQ(sizes.begin()->m_nFormatIndex, 3);
}

TEST(VideoSizeTest, OrderIsWidthThenHeight) {
  std::set<VideoSize> sizes{{1600, 120, 0, 0, FALSE}, {1280, 720, 1, 0, FALSE}, {1280, 480, 2, 0, FALSE}};
  std::vector<CString> order;
  for (const VideoSize& size : sizes) order.push_back(size.ToString());
  ASSERT_EQ(order.size(), 3u);
  EXPECT_EQ(order[0], CString(u"1280 x 480"));
  EXPECT_EQ(order[1], CString(u"1280 x 720"));
  EXPECT_EQ(order[2], CString(u"1600 x 120"));
}

TEST(VideoSizeTest, InequalityLeavesTheStillFlagOut) {
  const VideoSize base{640, 480, 2, 0, FALSE};
  struct Case {
    VideoSize other;
    BOOL differs;
  } cases[] = {
      {{640, 480, 2, 0, TRUE}, FALSE},  {{641, 480, 2, 0, FALSE}, TRUE}, {{640, 481, 2, 0, FALSE}, TRUE},
      {{640, 480, -1, 0, FALSE}, TRUE}, {{640, 480, 2, 2, FALSE}, TRUE},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(base != c.other, c.differs)
        << c.other.ToString().str().size() << " index " << c.other.m_nFormatIndex;
    EXPECT_EQ(base == c.other, !c.differs);
  }
}

TEST(VideoSizeTest, DisplayNameAddsTheStillSuffix) {
  HINSTANCE hModule = reinterpret_cast<HINSTANCE>(static_cast<uintptr_t>(0x5157));
  tx::RegisterStringTable(hModule, StillSuffix);
  AfxSetResourceHandle(hModule);
  VideoSize still{1280, 1024, 0, 0, TRUE};
  VideoSize video{4294967295u, 1, 0, 0, FALSE};
  EXPECT_EQ(still.GetDisplayName(), CString(u"1280 x 1024 (still)"));
  EXPECT_EQ(video.GetDisplayName(), CString(u"4294967295 x 1"));
  tx::UnregisterStringTable(hModule);
}
