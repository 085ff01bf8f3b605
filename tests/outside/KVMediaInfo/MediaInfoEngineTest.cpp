/*
 * Checks the thumbnail store of the media info component through COM. One test walks a single file
 * through its life: a miss, a store, a hit, then a miss once the file has changed, and refusals
 * when the file, path or bitmap is absent. Bitmaps passed in and handed out are both deleted by
 * the test.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "Interfaces/IKVMediaInfoEngine.h"
#include "outside/MediaBitmap/media_bitmap.h"
#include "platform/com/com_ptr.h"
#include "tests/platform/dshow/graph_helpers.h"
#include "tests/support/sandbox.h"

namespace fs = std::filesystem;

namespace {

media::Picture Uniform(int w, int h, uint32_t colour) {
  return media::Picture{w, h, std::vector<uint32_t>(static_cast<size_t>(w) * h, colour)};
}

TEST(MediaInfoEngineTest, ThumbnailsAreKeptWhileTheFileIsUnchanged) {
  // The module has to be registered before CoCreateInstance can find the class.
  RegisterModule(KVMEDIAINFO_MODULE);
  IUnknown* created = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_MediaInfoEngine, nullptr, CLSCTX_INPROC_SERVER, IID_MediaInfoEngineCreate,
                             reinterpret_cast<void**>(&created)),
            S_OK);
  IKVMediaInfoEngine* info = nullptr;
  ASSERT_EQ(created->QueryInterface(IID_MediaInfoEngine, reinterpret_cast<void**>(&info)), S_OK);
  // info holds its own reference, so the creation interface can go now.
  created->Release();

  fs::path file = txtest::SandboxDir() / "Capture_20260101_1 ü 'x'.wmv";
  txtest::WriteFile(file, "first");
  std::u16string path = tx::FromUtf8(file.string());
  // A non-null start value shows that a failed lookup clears the handle.
  HBITMAP found = reinterpret_cast<HBITMAP>(1);
  EXPECT_FALSE(info->LookupThumbnail(path.c_str(), 0, 0, &found));
  EXPECT_EQ(found, nullptr);

  HBITMAP stored = media::MakeBitmap(Uniform(80, 60, 0xFF336699u));
  ASSERT_TRUE(info->StoreThumbnail(path.c_str(), 0, 0, stored));
  DeleteObject(stored);  // the component keeps its own copy
  ASSERT_TRUE(info->LookupThumbnail(path.c_str(), 0, 0, &found));
  std::optional<media::Picture> picture = media::ReadBitmap(found);
  DeleteObject(found);
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->width, 80);
  // Row 30, column 40: the middle of the 80 x 60 picture.
  EXPECT_EQ(picture->pixels[80 * 30 + 40], 0xFF336699u);

  // Rewritten with another size: made again.
  txtest::WriteFile(file, "second, longer");
  EXPECT_FALSE(info->LookupThumbnail(path.c_str(), 0, 0, &found));
  // Gone, or never a file: nothing is kept.
  HBITMAP other = media::MakeBitmap(Uniform(8, 8, 0xFF000000u));
  fs::remove(file);
  EXPECT_FALSE(info->StoreThumbnail(path.c_str(), 0, 0, other));
  EXPECT_FALSE(info->StoreThumbnail(u"", 0, 0, other));
  EXPECT_FALSE(info->StoreThumbnail(nullptr, 0, 0, other));
  EXPECT_FALSE(info->LookupThumbnail(nullptr, 0, 0, &found));
  EXPECT_FALSE(info->LookupThumbnail(path.c_str(), 0, 0, nullptr));
  // The file exists again, leaving the null bitmap as the only reason to refuse.
  txtest::WriteFile(file, "x");
  EXPECT_FALSE(info->StoreThumbnail(path.c_str(), 0, 0, nullptr));
  DeleteObject(other);
  info->Release();
}

}  // namespace
