#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "KVWebCameraSource/CKVImageConverter.h"

namespace {

TEST(CKVImageConverter, ConstructsEmpty) {
  CKVImageConverter c;
  EXPECT_EQ(c.m_pPixels, nullptr);
  EXPECT_EQ(c.m_nPixelFormat, 1);
  EXPECT_EQ(c.m_nMemoryKind, 1);
  EXPECT_GT(c.m_nPageSize, 0);
  EXPECT_EQ(c.Free(), 1) << "nothing allocated";
}

TEST(CKVImageConverter, SmallBuffersOnTheHeapLargeOnesInAlignedPages) {
  CKVImageConverter c;
  ASSERT_EQ(c.m_nPageSize, 4096) << "the case is written for 4096-byte pages";
  ASSERT_EQ(c.Allocate(64, 63), S_OK);
  EXPECT_EQ(c.m_nMemoryKind, 0);
  EXPECT_EQ(c.m_nStride, 256);
  EXPECT_EQ(c.m_bAllocated, 1);
  ASSERT_EQ(c.Allocate(64, 64), S_OK);
  EXPECT_EQ(c.m_nMemoryKind, 1);
  EXPECT_NE(c.m_pPageBlock, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(c.m_pPixels) % 32, 0u);
  c.m_pPixels[64 * 64 * 4 - 1] = 1;  // the whole picture is writable
  EXPECT_EQ(c.Free(), 0);
  EXPECT_EQ(c.m_pPixels, nullptr);
  EXPECT_EQ(c.m_nWidth, 0);
  EXPECT_EQ(c.m_bAllocated, 0);
}

TEST(CKVImageConverter, ImpossibleSizesFailAsOutOfMemory) {
  CKVImageConverter c;
  for (auto [w, h] : {std::pair{0, 10}, {10, 0}, {-4, 4}, {100000, 100000}}) {
    EXPECT_EQ(c.Allocate(w, h), E_OUTOFMEMORY) << w << "x" << h;
    EXPECT_EQ(c.m_bAllocated, 0);
    EXPECT_EQ(c.m_nWidth, 0);
  }
}

TEST(CKVImageConverter, LoadWidens24BitRowsInEitherOrder) {
  CKVImageConverter c;
  ASSERT_EQ(c.Allocate(3, 2), S_OK);
  const BYTE src[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0, 10, 11, 12, 13, 14, 15, 16, 17, 18, 0, 0, 0};
  ASSERT_EQ(c.Load(src, 3, 2, 12, 2, FALSE), S_OK);
  EXPECT_EQ(std::vector<BYTE>(c.m_pPixels, c.m_pPixels + 24),
            (std::vector<BYTE>{1,  2,  3,  255, 4,  5,  6,  255, 7,  8,  9,  255,
                               10, 11, 12, 255, 13, 14, 15, 255, 16, 17, 18, 255}));
  ASSERT_EQ(c.Load(src, 3, 2, 12, 2, TRUE), S_OK);
  EXPECT_EQ(c.m_pPixels[0], 10) << "bottom-up: the first source row lands in the last buffer row";
  EXPECT_EQ(c.m_pPixels[12], 1);
}

TEST(CKVImageConverter, LoadRefusesWhatDoesNotFit) {
  CKVImageConverter c;
  const BYTE src[12] = {};
  EXPECT_EQ(c.Load(src, 1, 1, 4, 2, FALSE), E_INVALIDARG) << "nothing allocated";
  ASSERT_EQ(c.Allocate(2, 2), S_OK);
  EXPECT_EQ(c.Load(nullptr, 2, 2, 8, 2, FALSE), E_POINTER);
  EXPECT_EQ(c.Load(src, 3, 2, 12, 2, FALSE), E_INVALIDARG);
  EXPECT_EQ(c.Load(src, 2, 1, 8, 2, FALSE), E_INVALIDARG);
}

}  // namespace
