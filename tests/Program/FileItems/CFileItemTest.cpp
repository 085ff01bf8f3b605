/*
 * Checks how a single list entry gets its kind, its capture numbers and its picture. Kinds come
 * from the file system first and from the extension after that. The highest capture numbers are
 * static and rise as items are constructed, so the test that reads them resets them first.
 * Pictures are made from files that ffmpeg writes, through the real player and media information
 * components, which have to be registered before an item asks for a thumbnail.
 */
#include "Program/CFileItem.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "Program/CNumberedFileItem.h"
#include "Program/CSharedFileItem.h"
#include "Program/Common/SkinPath.h"
#include "outside/MediaBitmap/media_bitmap.h"
#include "tests/platform/dshow/graph_helpers.h"
#include "tests/support/sandbox.h"

namespace fs = std::filesystem;

namespace {

std::u16string Wide(const fs::path& p) {
  return tx::FromUtf8(p.string());
}

TEST(FileKindTest, KindsFollowTheFileSystemThenTheExtension) {
  fs::path folder = txtest::MakeDir("kinds");
  // Only album.jpg is created. The other names do not exist on disk, so their kinds come from the
  // extension of the last path component alone: "dir.wmv/noext" is unknown.
  fs::create_directories(folder / "album.jpg");
  const struct {
    const char* name;
    DWORD kind;
  } cases[] = {{"Capture_1_1.WMV", FILE_KIND_VIDEO},
               {"a.Jpg", FILE_KIND_PHOTO},
               {"a.png", FILE_KIND_PHOTO},
               {"a.BMP", FILE_KIND_PHOTO},
               {"talk.ppt", FILE_KIND_PPT},
               {"talk.pptx", FILE_KIND_UNKNOWN},
               {"album.jpg", FILE_KIND_FOLDER},
               {"noext", FILE_KIND_UNKNOWN},
               {"x.wmv.txt", FILE_KIND_UNKNOWN},
               {"dir.wmv/noext", FILE_KIND_UNKNOWN},
               {"«ü» 'q' \"x\".wmv", FILE_KIND_VIDEO}};
  for (const auto& c : cases) EXPECT_EQ(GetFileKind(Wide(folder / c.name).c_str()), c.kind) << c.name;
  EXPECT_EQ(GetFileKind(nullptr), FILE_KIND_UNKNOWN);
  EXPECT_EQ(std::u16string(GetFileKindName(FILE_KIND_PHOTO)), u"Photo");
  EXPECT_EQ(std::u16string(GetFileKindName(FILE_KIND_FUNCTION)), u"FunctionThumb");
  // A number that is no kind's own value gets a text too, so callers need not check for null.
  EXPECT_EQ(std::u16string(GetFileKindName(3)), u"unknown");
}

TEST(FileKindTest, TheKindFilterShowsAllVideosOrPhotosButNeverFolders) {
  struct Case {
    int nKind;
    BOOL bAll, bVideos, bPhotos;
  } cases[] = {
      {FILE_KIND_FUNCTION, TRUE, FALSE, FALSE}, {FILE_KIND_FOLDER, FALSE, FALSE, FALSE},
      {FILE_KIND_VIDEO, TRUE, TRUE, FALSE},     {FILE_KIND_PHOTO, TRUE, FALSE, TRUE},
      {FILE_KIND_PPT, TRUE, FALSE, FALSE},      {FILE_KIND_UNKNOWN, TRUE, FALSE, FALSE},
  };
  // The second argument picks the filter: 0 for everything but folders, 1 for videos, 2 for
  // photos.
  for (const Case& c : cases) {
    EXPECT_EQ(IsKindInFilter(c.nKind, 0), c.bAll) << c.nKind;
    EXPECT_EQ(IsKindInFilter(c.nKind, 1), c.bVideos) << c.nKind;
    EXPECT_EQ(IsKindInFilter(c.nKind, 2), c.bPhotos) << c.nKind;
  }
}

TEST(CaptureNumbersTest, ListedNamesRaiseTheHighestNumbers) {
  // Other tests in the process may have listed captures already, and the numbers never go down by
  // themselves.
  CNumberedFileItem::ResetNumbers();
  int date = 0, counter = 0;
  const char* const videos[] = {"/v/Capture_20260101_7.wmv", "/v/Capture_20260101_3.wmv",
                                "/v/Snapshot_20270101_9.wmv", "/v/Capture_x_1.wmv",
                                "/v/Capture_20250101_99.WMV"};
  // Constructing an item is enough to raise the numbers, and they stay after the item is gone at
  // the end of each round.
  for (const char* name : videos) CNumberedFileItem item(tx::FromUtf8(name).c_str());
  CNumberedFileItem::GetVideoNumbers(&date, &counter);
  // (20260101, 7) wins. Counter 3 is lower, the snapshot's name is no capture's although its date
  // is later, "x" is no date, and 99 belongs to an older date.
  EXPECT_EQ(date, 20260101);
  EXPECT_EQ(counter, 7);
  CNumberedFileItem later(u"/v/Capture_20260102_1.wmv");
  CNumberedFileItem::GetVideoNumbers(&date, &counter);
  EXPECT_EQ(date, 20260102);
  // The date is compared before the counter, so a later day brings the counter down from 7 to 1.
  EXPECT_EQ(counter, 1);

  CNumberedFileItem photo(u"/p/Snapshot_20260101_4.jpg");
  CNumberedFileItem dateOnly(u"/p/Snapshot_20260101.png");  // (date, -1): not above the counter 4
  CNumberedFileItem::GetPhotoNumbers(&date, &counter);
  EXPECT_EQ(counter, 4);
  CNumberedFileItem newer(u"/p/Snapshot_20260105.png");
  CNumberedFileItem::GetPhotoNumbers(&date, &counter);
  EXPECT_EQ(date, 20260105);
  // A name without a counter counts as -1. That loses to 4 on the same date but wins on a later
  // one, so the counter can become -1 here.
  EXPECT_EQ(counter, -1);
}

TEST(FileItemTest, FunctionEntriesChildrenAndSharedPaths) {
  HBITMAP picture = media::MakeBitmap(media::Picture{4, 4, std::vector<uint32_t>(16, 0xFF112233u)});
  // Handed to the presentation below and not deleted by this test.
  CFileItem* function = new CFileItem(picture, u"Add");
  EXPECT_TRUE(function->IsFunctionItem());
  EXPECT_FALSE(function->IsMissing());
  EXPECT_NE(function->GetThumbnail(), picture);  // a copy of its own
  EXPECT_NE(function->GetThumbnail(), nullptr);

  CFileItem ppt(u"/docs/talk.ppt");
  ppt.AddChild(function);
  EXPECT_EQ(ppt.GetThumbnail(), function->GetThumbnail());  // the first slide's, not owned
  ppt.AddFunctionChild(picture, u"More");
  // The presentation has a child already, and the call leaves the count at 1.
  EXPECT_EQ(ppt.GetChildren()->size(), 1u);
  // The items hold copies, so the caller still owns its bitmap and has to delete it.
  DeleteObject(picture);

  CFileItem empty(u"");
  EXPECT_TRUE(empty.GetFileName().IsEmpty());
  EXPECT_EQ(empty.GetKind(), static_cast<int>(FILE_KIND_UNKNOWN));
  CSharedFileItem none(u"");
  // An empty path makes a shared item a function entry, where a plain CFileItem is of unknown
  // kind.
  EXPECT_EQ(none.GetKind(), static_cast<int>(FILE_KIND_FUNCTION));
  CSharedFileItem photo(u"/share/a.png"), slides(u"/share/talk.ppt");
  slides.SetSharedPath(u"/tmp/slides/");
  EXPECT_EQ(photo.GetPath(), CString(u"/share/a.png"));
  // For a presentation GetPath gives the folder of its slides, and for a photo the file itself.
  EXPECT_EQ(slides.GetPath(), CString(u"/tmp/slides/"));
}

// A folder holding a recording, a snapshot and junk, through the real components.
TEST(FileItemThumbnailTest, RecordingsAndSnapshotsHaveTheirPicturesAndJunkTheFallback) {
  RegisterModule(KVPLAYER_MODULE);
  RegisterModule(KVMEDIAINFO_MODULE);
  fs::path folder = txtest::MakeDir("captures");
  std::string base = "ffmpeg -loglevel error -y -f lavfi -i testsrc=size=320x240:rate=15 ";
  ASSERT_EQ(
      std::system((base + "-t 1 -c:v wmv2 -f asf '" + (folder / "Capture_1_1.wmv").string() + "'").c_str()),
      0);
  ASSERT_EQ(std::system((base + "-frames:v 1 '" + (folder / "Snapshot_1_1.png").string() + "'").c_str()), 0);
  txtest::WriteFile(folder / "broken.wmv", "not a recording");
  txtest::WriteFile(folder / "empty.jpg", "");

  auto pixels = [](HBITMAP bitmap) {
    std::optional<media::Picture> p = media::ReadBitmap(bitmap);
    EXPECT_TRUE(p);
    return p ? p->pixels : std::vector<uint32_t>();
  };
  CNumberedFileItem video(Wide(folder / "Capture_1_1.wmv").c_str());
  EXPECT_EQ(video.GetKind(), static_cast<int>(FILE_KIND_VIDEO));
  EXPECT_NE(video.GetCreationTime().GetTime(), 0);
  ASSERT_NE(video.GetThumbnail(), nullptr);
  std::vector<uint32_t> frame = pixels(video.GetThumbnail());
  // The 320x240 frame is scaled to a quarter each way, 80x60, or 4800 pixels.
  ASSERT_EQ(frame.size(), 80u * 60u);
  // Row 30 at columns 10 and 70, left and right in the middle of the picture. A blank or
  // single-coloured thumbnail would have the same value at both.
  EXPECT_NE(frame[30 * 80 + 10], frame[30 * 80 + 70]);  // a decoded frame of colour bars

  // A second item of the same file takes the stored thumbnail.
  CNumberedFileItem again(Wide(folder / "Capture_1_1.wmv").c_str());
  ASSERT_NE(again.GetThumbnail(), nullptr);
  EXPECT_EQ(pixels(again.GetThumbnail()), frame);

  CNumberedFileItem snapshot(Wide(folder / "Snapshot_1_1.png").c_str());
  ASSERT_NE(snapshot.GetThumbnail(), nullptr);

  WCHAR layout[MAX_PATH] = {0};
  GetSkinLayoutFolder(layout);
  // The fallback picture comes from the skin folder, which may be absent where the tests run. The
  // expectations follow whether it is there.
  bool fallback = fs::exists(fs::path(tx::ToUtf8(layout)) / "MainFrame/UnsupportVideo.PNG");
  for (const char* name : {"broken.wmv", "empty.jpg"}) {
    CNumberedFileItem junk(Wide(folder / name).c_str());
    EXPECT_EQ(junk.GetThumbnail() != nullptr, fallback) << name;
  }

  // A file deleted behind the list's back is found missing; its item has no picture to make.
  CNumberedFileItem gone(Wide(folder / "Snapshot_1_1.png").c_str());
  fs::remove(folder / "Snapshot_1_1.png");
  EXPECT_TRUE(gone.IsMissing());
  // The item was made while the file existed, but its picture is first asked for after the
  // removal, so only the fallback can come back.
  EXPECT_EQ(gone.GetThumbnail() != nullptr, fallback);
  EXPECT_FALSE(video.IsMissing());
}

}  // namespace
