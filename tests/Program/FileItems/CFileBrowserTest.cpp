// The recorded-file browser over real folders: the loader's order and its message, the lists and
// their children, and deletion to the Trash.
#include "Program/CRecordedFileBrowser.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Interfaces/IKVMediaInfoEngine.h"
#include "Interfaces/IKVPlayerEngine.h"
#include "Program/CNumberedFileItem.h"
#include "Program/Definition/MediaEngine.h"
#include "outside/MediaBitmap/media_bitmap.h"
#include "platform/kernel/kernel.h"
#include "platform/user/messages.h"
#include "platform/user/testing.h"
#include "platform/user/window.h"
#include "tests/platform/dshow/graph_helpers.h"
#include "tests/support/hresult.h"
#include "tests/support/sandbox.h"

namespace fs = std::filesystem;

namespace {

// The c_str() of the returned temporary lasts only to the end of the full expression, so it suits
// a call argument and must not be stored.
std::u16string Wide(const fs::path& p) {
  return tx::FromUtf8(p.string());
}

// XDG_DATA_HOME wins when set, otherwise ~/.local/share: with /tmp/data the result is
// /tmp/data/Trash. The fallback needs HOME, since a std::string cannot be built from a null getenv
// result. Trashed files are looked for in its "files" subfolder.
fs::path Trash() {
  const char* data = std::getenv("XDG_DATA_HOME");
  return fs::path(data ? data : (std::string(std::getenv("HOME")) + "/.local/share")) / "Trash";
}

// The names of the browser's current list.
std::vector<std::string> Names(const CFileBrowserBase& browser) {
  std::vector<std::string> names;
  for (int i = 0; i < browser.GetItemCount(); ++i) {
    // An item that is no CFileItem still takes a place, as "?", so positions in the result match
    // positions in the browser.
    const auto* pItem = dynamic_cast<const CFileItem*>(browser.GetItem(i));
    names.push_back(pItem ? tx::ToUtf8(pItem->GetFileName().str()) : "?");
  }
  return names;
}

// A window that counts the loader's messages.
int g_nLoaded = 0;
// The count goes up only when the message is dispatched, so a test sees it change only after
// running messages, not as soon as a loader ends.
LRESULT OwnerProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_RECORDED_FILES_LOADED) ++g_nLoaded;
  return DefWindowProcW(hWnd, message, wParam, lParam);
}

// Gives each test a fresh owner window and a zeroed message count. Browsers are locals of the test
// bodies, so they are destroyed, and their loaders ended, before TearDown destroys the window they
// report to.
class FileBrowserTest : public testing::Test {
 protected:
  void SetUp() override {
    // The components are made once per process, by the first browser.
    RegisterModule(KVPLAYER_MODULE);
    RegisterModule(KVMEDIAINFO_MODULE);
    WNDCLASSW wc = {};
    wc.lpfnWndProc = OwnerProc;
    wc.lpszClassName = u"TXFileBrowserOwner";
    // The result is not checked: the class outlives a test, so from the second test on the name is
    // registered already. The check on the window below catches a real failure.
    RegisterClassW(&wc);
    m_hOwner = CreateWindowExW(0, u"TXFileBrowserOwner", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                               nullptr, nullptr);
    ASSERT_NE(m_hOwner, nullptr);
    g_nLoaded = 0;
  }
  void TearDown() override { DestroyWindow(m_hOwner); }

  // Loads the folder and waits for the loader's one message.
  void Load(CFileBrowserBase& browser, const fs::path& folder) {
    browser.SetOwnerWindow(m_hOwner);
    // Taken before the start, so that the wait works for later loads too: a second load waits for
    // the count to go from 1 to 2.
    const int nBefore = g_nLoaded;
    browser.StartLoader(Wide(folder).c_str(), FILE_KIND_VIDEO | FILE_KIND_PHOTO);
    // The bound of 3000 rounds makes a lost message fail the expectation below instead of hanging
    // the run.
    for (int i = 0; i < 3000 && g_nLoaded == nBefore; ++i) tx::RunMessagesFor(10);
    // Drains whatever is still queued, so that a second message from the same load would be
    // counted and break the check for exactly one.
    tx::RunUntilIdle();
    EXPECT_EQ(g_nLoaded, nBefore + 1) << "one message per load";
    EXPECT_FALSE(browser.IsLoaderRunning());
  }

  HWND m_hOwner = nullptr;
};

// In the order of the names without regard to case, whatever order the filesystem keeps them in
// (ext4's hash order puts the snapshot before the recordings).
TEST_F(FileBrowserTest, TheLoaderListsVideosAndPhotosInNameOrderAndTellsTheOwner) {
  // The links point into a second folder, so a listed link shows its own name, link.wmv, and not
  // its target's, far.wmv.
  const fs::path folder = txtest::MakeDir("captures");
  const fs::path elsewhere = txtest::MakeDir("elsewhere");
  for (const char* name : {"Snapshot_20261225.jpg", "Capture_20260101_1.wmv", "b.JPG", "notes.txt", "c.png",
                           "Capture_20260101_4.WMV"})
    txtest::WriteFile(folder / name, "x");
  // A folder with a picture's extension: going by the name alone would list it.
  fs::create_directories(folder / "album.jpg");
  txtest::WriteFile(elsewhere / "far.wmv", "x");
  fs::create_symlink(elsewhere / "far.wmv", folder / "link.wmv");
  fs::create_symlink(elsewhere / "gone.jpg", folder / "dangling.jpg");

  // Without regard to case "c.png" comes before "Capture" because '.' sorts before 'a'. Comparing
  // bytes would put the capitals first: the captures and the snapshot, then b.JPG.
  const std::vector<std::string> expected = {"b.JPG",
                                             "c.png",
                                             "Capture_20260101_1.wmv",
                                             "Capture_20260101_4.WMV",
                                             "link.wmv",
                                             "Snapshot_20261225.jpg"};
  // The numbers are static and outlive a test, so a higher capture listed earlier in the process
  // would spoil the counter check below.
  CNumberedFileItem::ResetNumbers();
  CRecordedFileBrowser browser;
  Load(browser, folder);
  EXPECT_EQ(Names(browser), expected) << "folders, junk and dangling links are left out";
  // The position one past the end gives null, so callers may probe it without checking the count
  // first.
  EXPECT_EQ(browser.GetItem(browser.GetItemCount()), nullptr);
  int nDate = 0, nCounter = 0;
  CNumberedFileItem::GetVideoNumbers(&nDate, &nCounter);
  // Of the two captures with the same date, _1 and _4, the higher counter stays.
  EXPECT_EQ(nCounter, 4) << "the listed recordings raise the capture numbers";

  // A second load appends; a folder that cannot be searched still tells the owner.
  Load(browser, folder);
  // The same six names are listed twice, 12 in all: loading neither clears the list nor drops
  // duplicates.
  EXPECT_EQ(browser.GetItemCount(), static_cast<int>(2 * expected.size()));
  browser.ClearItems();
  // Load itself expects the one message, so the owner being told of the failed search is checked
  // there.
  Load(browser, folder / "missing");
  EXPECT_EQ(browser.GetItemCount(), 0);
}

// With 3000 files a load is likely to be still running at the second start and at the end of the
// scope, but the checks do not rely on that timing.
TEST_F(FileBrowserTest, ALoaderRunsOnceAtATimeAndABrowserDestroyedDuringALoadStopsIt) {
  const fs::path folder = txtest::MakeDir("many");
  for (int i = 0; i < 3000; ++i)
    txtest::WriteFile(folder / ("Snapshot_20260101_" + std::to_string(i) + ".jpg"), "");
  {
    CRecordedFileBrowser browser;
    browser.SetOwnerWindow(m_hOwner);
    browser.StartLoader(Wide(folder).c_str(), FILE_KIND_PHOTO);
    browser.StartLoader(Wide(folder).c_str(), FILE_KIND_PHOTO);
  }
  // The owner window outlives the browser, so a message posted before the load was stopped can
  // still arrive here and must do no harm. None arrives if the load was cut short earlier.
  tx::RunUntilIdle();
  EXPECT_LE(g_nLoaded, 1);

  // A start while a load runs is ignored: each load that ran appended the folder once.
  g_nLoaded = 0;
  CRecordedFileBrowser browser;
  browser.SetOwnerWindow(m_hOwner);
  browser.StartLoader(Wide(folder).c_str(), FILE_KIND_PHOTO);
  browser.StartLoader(Wide(folder).c_str(), FILE_KIND_PHOTO);
  // Both conditions are needed: the loader can have ended while its message still waits in the
  // queue, and the message can be handled while a loader is still running.
  for (int i = 0; i < 3000 && (browser.IsLoaderRunning() || g_nLoaded == 0); ++i) tx::RunMessagesFor(10);
  tx::RunUntilIdle();
  ASSERT_GE(g_nLoaded, 1);
  // If the second start is ignored there is one message and 3000 items. If the first load had
  // already ended, both run and there are two messages and 6000 items. Any other pair means a load
  // was cut short or two overlapped.
  EXPECT_EQ(browser.GetItemCount(), 3000 * g_nLoaded);
}

// Goes through the return values as well as the list, because the two do not follow each other: a
// call can report 1 and list nothing.
TEST_F(FileBrowserTest, AddingRemovingAndChildren) {
  const fs::path folder = txtest::MakeDir("adds");
  txtest::WriteFile(folder / "a.jpg", "x");
  txtest::WriteFile(folder / "notes.txt", "x");
  txtest::WriteFile(folder / "sub/b.wmv", "x");
  CRecordedFileBrowser browser;
  EXPECT_EQ(browser.AddFile(Wide(folder / "missing.jpg").c_str()), 0);
  // The file exists, so the result is 1 although nothing is listed; the missing file above gives
  // 0. Callers cannot take the result for the growth of the list.
  EXPECT_EQ(browser.AddFile(Wide(folder / "notes.txt").c_str()), 1);
  EXPECT_EQ(browser.GetItemCount(), 0) << "unknown kinds are not listed";
  EXPECT_EQ(browser.AddFile(Wide(folder / "a.jpg").c_str()), 1);
  EXPECT_EQ(browser.AddPhotoFile(Wide(folder / "sub").c_str()), 0);
  EXPECT_EQ(browser.AddFile(Wide(folder / "sub").c_str()), 1) << "the folder's one video";
  // An ASSERT, because the steps below use positions 0 (a.jpg) and 1 (sub) and would work on null
  // items if one were not there.
  ASSERT_EQ(browser.GetItemCount(), 2);

  EXPECT_EQ(browser.EnterChildren(browser.GetItem(0)), 0) << "a photo has no children";
  EXPECT_EQ(browser.GetItemCount(), 2);
  // At the top level there is nothing to leave, and the call reports 0 without changing the list.
  EXPECT_EQ(browser.LeaveChildren(), 0);
  // Once entered, the same calls for items, count and names answer for the children until
  // LeaveChildren.
  ASSERT_NE(browser.EnterChildren(browser.GetItem(1)), 0);
  EXPECT_EQ(Names(browser), std::vector<std::string>{"b.wmv"});
  // The 1 means success, not the position of the item left: the sharing list gets 1 as well after
  // entering its item 0.
  EXPECT_EQ(browser.LeaveChildren(), 1);
  EXPECT_EQ(browser.GetItemCount(), 2);

  // Removal compares the full path exactly.
  EXPECT_EQ(browser.RemoveItem(Wide(folder / "A.jpg").c_str()), 0);
  EXPECT_EQ(browser.RemoveItem(Wide(folder / "a.jpg").c_str()), 1);
  EXPECT_EQ(Names(browser), std::vector<std::string>{"sub"});
}

TEST_F(FileBrowserTest, DeletionMovesTheChosenFilesToTheTrashOrKeepsThem) {
  const fs::path folder = txtest::MakeDir("deletes");
  const fs::path elsewhere = txtest::MakeDir("kept-elsewhere");
  // The text of each file is its own name, so a file found in the Trash can be told from another
  // one.
  for (const char* name : {"keep.jpg", "trash-me.wmv", "trash-me-too.jpg", "unlisted.jpg"})
    txtest::WriteFile(folder / name, name);
  txtest::WriteFile(elsewhere / "target.jpg", "target");
  fs::create_symlink(elsewhere / "target.jpg", folder / "link.jpg");
  fs::create_directories(folder / "album");
  CRecordedFileBrowser browser;
  for (const char* name : {"keep.jpg", "trash-me.wmv", "trash-me-too.jpg", "link.jpg", "album"})
    browser.AddFile(Wide(folder / name).c_str());
  ASSERT_EQ(browser.GetItemCount(), 5);
  // Pairs positions with the item pointers the list holds now. Make a new selection after each
  // deletion, since positions shift: once keep.jpg is gone, trash-me.wmv moves from 1 to 0.
  auto select = [&](std::initializer_list<int> positions) {
    CFileBrowserBase::Selection selection;
    for (int n : positions) selection.emplace_back(n, browser.GetItem(n));
    return selection;
  };

  // TRUE takes the entry off the list and leaves the file where it is; FALSE, below, moves files
  // to the Trash.
  browser.DeleteFiles(select({0}), TRUE);
  EXPECT_TRUE(fs::exists(folder / "keep.jpg")) << "kept on disk";
  ASSERT_EQ(browser.GetItemCount(), 4);

  // The videos, photos and the link go in one operation; the folder stays listed and on disk.
  browser.DeleteFiles(select({0, 1, 2, 3}), FALSE);
  EXPECT_EQ(Names(browser), std::vector<std::string>{"album"});
  for (const char* name : {"trash-me.wmv", "trash-me-too.jpg", "link.jpg"}) {
    // symlink_status looks at the link itself. A plain fs::exists on the path would follow
    // link.jpg and answer for target.jpg.
    EXPECT_FALSE(fs::exists(fs::symlink_status(folder / name))) << name;
    EXPECT_TRUE(fs::exists(fs::symlink_status(Trash() / "files" / name))) << name;
  }
  EXPECT_EQ(txtest::ReadFile(elsewhere / "target.jpg"), "target") << "a link's target is never touched";
  EXPECT_TRUE(fs::is_directory(folder / "album"));

  // The view's delete takes a file the list does not hold as well.
  IFileBrowserView& view = browser;
  view.DeleteFile(Wide(folder / "unlisted.jpg").c_str());
  EXPECT_EQ(txtest::ReadFile(Trash() / "files" / "unlisted.jpg"), "unlisted.jpg");
  // A path that is neither listed nor on disk changes nothing, so "album" remains the one entry.
  view.DeleteFile(Wide(folder / "never-there.jpg").c_str());
  EXPECT_EQ(view.GetItemCount(), 1);
}

// The list does not watch the folder: files removed by others stay listed until a deletion names
// them.
TEST_F(FileBrowserTest, AFileDeletedOutsideLeavesTheListWhenItIsDeleted) {
  const fs::path folder = txtest::MakeDir("gone");
  for (const char* name : {"gone.jpg", "here.wmv", "gone-too.wmv"}) txtest::WriteFile(folder / name, name);
  CRecordedFileBrowser browser;
  for (const char* name : {"gone.jpg", "here.wmv", "gone-too.wmv"}) browser.AddFile(Wide(folder / name).c_str());
  fs::remove(folder / "gone.jpg");
  fs::remove(folder / "gone-too.wmv");

  // gone-too.wmv is left out on purpose of the selection, to show that deleting others does not
  // sweep it away although its file is gone too.
  const CFileBrowserBase::Selection selection = {{0, browser.GetItem(0)}, {1, browser.GetItem(1)}};
  // The result counts chosen files that were already missing, here gone.jpg. here.wmv went to the
  // Trash and is not counted.
  EXPECT_EQ(browser.DeleteFiles(selection, FALSE), 1) << "one of the two was gone already";
  EXPECT_EQ(Names(browser), std::vector<std::string>{"gone-too.wmv"});
  EXPECT_EQ(txtest::ReadFile(Trash() / "files" / "here.wmv"), "here.wmv");
  static_cast<IFileBrowserView&>(browser).DeleteFile(Wide(folder / "gone-too.wmv").c_str());
  EXPECT_EQ(browser.GetItemCount(), 0);
}

// Names the file system holds that are no UTF-8: listed, their pictures made by the media
// information and player components, shown with a replacement character, and deleted.
TEST_F(FileBrowserTest, NamesThatAreNoUtf8AreListedOpenedAndDeleted) {
  const fs::path folder = txtest::MakeDir("bytes");
  std::string base = "ffmpeg -loglevel error -y -f lavfi -i testsrc=size=320x240:rate=15 ";
  // Needs ffmpeg on the PATH. The path stands in single quotes for the shell, so these files get
  // plain names and are copied to the odd ones afterwards; the quote in the photo's name would end
  // the argument early.
  ASSERT_EQ(std::system((base + "-t 1 -c:v wmv2 -f asf '" + (folder / "plain.wmv").string() + "'").c_str()), 0);
  ASSERT_EQ(std::system((base + "-frames:v 1 '" + (folder / "plain.jpg").string() + "'").c_str()), 0);
  // 0x80 and 0x81 are continuation bytes without a lead byte, and 0xFF and 0xFE never occur in
  // UTF-8. Each bad byte is shown as one U+FFFD, written EF BF BD in UTF-8, so two bytes give two
  // marks.
  const std::string video = "bad\x80\x81.wmv";
  const std::string photo = "line\nbreak 'q' \"dq\" \xff\xfe.jpg";
  fs::copy_file(folder / "plain.wmv", folder / video);
  fs::copy_file(folder / "plain.jpg", folder / photo);

  CRecordedFileBrowser browser;
  Load(browser, folder);
  EXPECT_EQ(Names(browser), (std::vector<std::string>{"bad\xEF\xBF\xBD\xEF\xBF\xBD.wmv",
                                                      "line\nbreak 'q' \"dq\" \xEF\xBF\xBD\xEF\xBF\xBD.jpg",
                                                      "plain.jpg", "plain.wmv"}))
      << "listed, shown with replacement characters";
  ASSERT_EQ(browser.GetItemCount(), 4);

  // A null or unreadable bitmap gives an empty vector. Two failures would compare equal, which is
  // why the thumbnail is checked for being non-empty before it is compared.
  auto pixels = [](HBITMAP bitmap) {
    std::optional<media::Picture> p = bitmap ? media::ReadBitmap(bitmap) : std::nullopt;
    return p ? p->pixels : std::vector<uint32_t>();
  };
  auto* pPlayer = static_cast<IKVPlayerEngine*>(GetPlayerEngine());
  auto* pMediaInfo = static_cast<IKVMediaInfoEngine*>(GetMediaInfoEngine());
  ASSERT_TRUE(pPlayer && pMediaInfo);
  for (int nOdd : {0, 1}) {
    const auto* pOdd = dynamic_cast<const CFileItem*>(browser.GetItem(nOdd));
    // Pairs each odd name with the plain file it was copied from, by list order: 0 with 3 for the
    // videos, 1 with 2 for the photos.
    const auto* pPlain = dynamic_cast<const CFileItem*>(browser.GetItem(nOdd == 0 ? 3 : 2));
    ASSERT_TRUE(pOdd && pPlain);
    const std::string name = nOdd == 0 ? video : photo;
    // The replacement characters are for display only. The full path must turn back into the
    // original bytes, or opening and deleting would miss the file.
    EXPECT_EQ(tx::ToNativePath(pOdd->GetFullPath().str()), (folder / name).string()) << "the same bytes";
    EXPECT_FALSE(pOdd->IsMissing()) << name;
    // The picture is the file's own, not the fallback of a file the player could not open.
    const std::vector<uint32_t> thumbnail = pixels(pOdd->GetThumbnail());
    EXPECT_FALSE(thumbnail.empty()) << name;
    EXPECT_EQ(thumbnail, pixels(pPlain->GetThumbnail())) << name;
    HBITMAP hStored = nullptr;
    // Asked after GetThumbnail, so it finds the picture stored under this path.
    EXPECT_TRUE(pMediaInfo->LookupThumbnail(pOdd->GetFullPath(), 0, 0, &hStored)) << name;
    // The looked-up bitmap is the caller's to delete, unlike the one GetThumbnail returns, which
    // stays with the item.
    if (hStored) DeleteObject(hStored);
    EXPECT_HR_OK(pPlayer->Open(pOdd->GetFullPath(), 0, 0, 0, 0, 0));
    // Closed before the next round, as the one player serves both files.
    pPlayer->Close();
  }

  const CFileBrowserBase::Selection selection = {{0, browser.GetItem(0)}, {1, browser.GetItem(1)}};
  EXPECT_EQ(browser.DeleteFiles(selection, FALSE), 0) << "none is taken for gone";
  EXPECT_EQ(Names(browser), (std::vector<std::string>{"plain.jpg", "plain.wmv"}));
  for (const std::string& name : {video, photo}) {
    EXPECT_FALSE(fs::exists(folder / name)) << name;
    // The Trash keeps the raw bytes as well, so the file is found there under its original name.
    EXPECT_TRUE(fs::exists(Trash() / "files" / name)) << name;
  }
}

}  // namespace
