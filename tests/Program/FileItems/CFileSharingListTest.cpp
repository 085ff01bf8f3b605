// The file-sharing list and its list file over the program's real folders: what a list file
// lists (and refuses), what importing a picture copies, and what the list writes when it goes.
#include "Program/CFileBrowser.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Program/Common/PathAux.h"
#include "Program/Component/CListViewOrderDecorator.h"
#include "Program/Helper/CPowerPointExporter.h"
#include "Program/Helper/ImageHelper.h"
#include "platform/kernel/disk.h"
#include "platform/kernel/kernel.h"
#include "tests/Program/Common/Settings/RegTestUtil.h"
#include "tests/Program/Component/FakeListView.h"
#include "tests/Program/Helper/Periphery/FakePrograms.h"
#include "tests/platform/dshow/graph_helpers.h"
#include "tests/support/sandbox.h"
#include "tests/support/volume_space.h"

namespace fs = std::filesystem;

namespace {

// The way back from Wide, for looking on disk at paths the program reports.
fs::path Native(const CString& strPath) {
  return fs::path(tx::ToUtf8(strPath.str()));
}

std::u16string Wide(const fs::path& p) {
  return tx::FromUtf8(p.string());
}

// The extension picks the format ffmpeg writes. A failed ASSERT returns from this helper only and
// the test goes on, so later failures may have their cause here.
void MakePicture(const fs::path& path, int nWidth, int nHeight) {
  const std::string command = "ffmpeg -loglevel error -y -f lavfi -i testsrc=size=" + std::to_string(nWidth) +
                              "x" + std::to_string(nHeight) + " -frames:v 1 '" + path.string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// Counts direct entries only, not those in subfolders. The tests compare counts from before and
// after, because the program's folders keep files from earlier tests.
std::ptrdiff_t Entries(const fs::path& folder) {
  return std::distance(fs::directory_iterator(folder), fs::directory_iterator());
}

std::vector<std::string> Names(const CFileBrowser& browser) {
  std::vector<std::string> names;
  for (int i = 0; i < browser.GetItemCount(); ++i) {
    const auto* pItem = dynamic_cast<const CFileItem*>(browser.GetItem(i));
    names.push_back(pItem ? tx::ToUtf8(pItem->GetFileName().str()) : "?");
  }
  return names;
}

// Works on the folders the program itself uses, which are shared by the tests of a run. Only the
// list file is removed in between, so a test must not expect the folders to be empty.
class SharingListTest : public testing::Test {
 protected:
  void SetUp() override {
    // The components are made once per process, by the first browser.
    RegisterModule(KVPLAYER_MODULE);
    RegisterModule(KVMEDIAINFO_MODULE);
    // The program has run before: a first start would empty both folders for each list made.
    DWORD zero = 0;
    txtest::PutValue(HKEY_CURRENT_USER, u"Software\\Tolvex\\Media\\Webcam", u"IsFirstLaunchLumisk",
                     REG_BINARY, &zero, 4);
    m_share = Native(GetFileSharingTempFolder());
    m_slides = Native(GetPptSplitFolder());
    m_listFile = m_share / "FileSharingSaving.xml";
    // Each test starts without a list of an earlier one.
    fs::remove(m_listFile);
    // Restored both before and after a test, so that a simulated full disk cannot leak into the
    // next one.
    txtest::RestoreFreeSpace();
  }
  void TearDown() override { txtest::RestoreFreeSpace(); }

  fs::path m_share, m_slides, m_listFile;
};

// A list file is input that anyone can edit, so an entry counts only if its type is known and its
// path is an existing picture inside the program's own folders.
TEST_F(SharingListTest, TheListFileListsOnlyExistingPicturesOfTheProgramsOwnFolders) {
  MakePicture(m_share / "a.png", 64, 48);
  MakePicture(txtest::MakeDir("user") / "mine.jpg", 64, 48);
  fs::create_directories(m_slides / "talk_1");
  for (const char* slide : {"s1.jpg", "s2.jpg", "s3.jpg"}) MakePicture(m_slides / "talk_1" / slide, 64, 48);
  // Exists and has a picture's extension, yet must be refused for being a folder.
  fs::create_directories(m_share / "folder.jpg");
  const std::string share = m_share.string(), slides = (m_slides / "talk_1").string();
  const std::string user = (txtest::SandboxDir() / "user" / "mine.jpg").string();

  const struct {
    const char* szCase;
    std::string text;
    std::vector<std::string> listed;
  } cases[] = {
      {"type in any case", "<File Type='photo'>" + share + "/a.png</File>", {"a.png"}},
      {"other types and none",
       "<File Type='Video'>" + share + "/a.png</File><File>" + share + "/a.png</File>",
       {}},
      {"missing, folder, outside, escaping, device",
       "<File Type='Photo'>" + share + "/gone.png</File><File Type='Photo'>" + share +
           "/folder.jpg</File><File Type='Photo'>" + user + "</File><File Type='Photo'>" + share +
           "/../../user/mine.jpg</File><File Type='Photo'>/dev/zero</File>",
       {}},
      {"a presentation",
       "<File Type='PPT'><Split_File>" + slides + "/s1.jpg</Split_File><Split_File>" + slides +
           "/s2.jpg</Split_File><Split_File>" + slides + "/s3.jpg</Split_File></File>",
       {"s1.jpg"}},
      {"a slide outside", "<File Type='PPT'><Split_File>" + user + "</Split_File></File>", {}},
  };
  for (const auto& c : cases) {
    txtest::WriteFile(m_listFile, "<?xml version='1.0' encoding='UTF-8'?><RootTag>" + c.text + "</RootTag>");
    // The constructor reads the list file, so the file has to be written first. It is written anew
    // for each case, as a browser may rewrite or remove it when it is destroyed.
    CFileBrowser browser(nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(Names(browser), c.listed) << c.szCase;
    // Refused entries do not mark the list as changed.
    EXPECT_FALSE(browser.IsChanged()) << c.szCase;
  }
  EXPECT_TRUE(fs::exists(user)) << "nothing outside is touched";

  // The presentation: its function entry, then its slides; its picture is the first slide's.
  txtest::WriteFile(m_listFile, "<RootTag>" + cases[3].text + "</RootTag>");
  // Reads entry 3 of the table again, this time without an XML declaration, which the list does
  // not need.
  CFileBrowser browser(nullptr, nullptr, nullptr, nullptr);
  ASSERT_EQ(browser.GetItemCount(), 1);
  auto* pPresentation = dynamic_cast<CFileItem*>(browser.GetItem(0));
  ASSERT_NE(pPresentation, nullptr);
  EXPECT_EQ(pPresentation->GetKind(), static_cast<int>(FILE_KIND_PPT));
  // The presentation's path is its slide folder with a slash at the end, not the first slide.
  EXPECT_EQ(Native(pPresentation->GetPath()), fs::path(slides + "/"));
  // One function entry and three slides. Code that walks the slides has to start at 1.
  ASSERT_EQ(pPresentation->GetChildren()->size(), 4u);
  EXPECT_TRUE((*pPresentation->GetChildren())[0]->IsFunctionItem());
  // The very same bitmap handle and not a copy, so the presentation must not delete it on its own.
  EXPECT_EQ(pPresentation->GetThumbnail(), (*pPresentation->GetChildren())[1]->GetThumbnail());
}

TEST_F(SharingListTest, MalformedHugeNestedAndLongListFiles) {
  MakePicture(m_share / "a.png", 32, 24);
  std::string nested;
  // 100000 open tags and no closing ones: a parser that recurses without a limit could run out of
  // stack here.
  for (int i = 0; i < 100000; ++i) nested += "<a>";
  std::string many;
  // The same path a thousand times: entries are neither merged nor cut off at this length.
  for (int i = 0; i < 1000; ++i) many += "<File Type='Photo'>" + m_share.string() + "/a.png</File>";
  // The malformed text holds a complete path before it breaks off, and still nothing is listed: a
  // file that does not parse gives an empty list, not its readable part. The huge one has 5 MiB of
  // blanks and no entry, so it shows only that reading it ends well.
  const struct {
    const char* szCase;
    std::string text;
    int nListed;
  } cases[] = {
      {"malformed", "<RootTag><File Type='Photo'>" + m_share.string() + "/a.png</File", 0},
      {"huge", "<RootTag>" + std::string(5 * 1024 * 1024, ' ') + "</RootTag>", 0},
      {"deeply nested", "<RootTag>" + nested + "</RootTag>", 0},
      {"a thousand entries", "<RootTag>" + many + "</RootTag>", 1000},
      {"not the root", "<Other><File Type='Photo'>" + m_share.string() + "/a.png</File></Other>", 0},
  };
  for (const auto& c : cases) {
    txtest::WriteFile(m_listFile, c.text);
    CFileBrowser browser(nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(browser.GetItemCount(), c.nListed) << c.szCase;
  }
}

// The browser stands for one run of the program: leaving the inner scope writes the list, and the
// next browser reads it as after a restart.
TEST_F(SharingListTest, ImportedPicturesAreCopiesLargeOnesShrunkAndTheyOutliveTheList) {
  const fs::path user = txtest::MakeDir("chosen");
  MakePicture(user / "big.jpg", 1600, 1200);
  MakePicture(user / "small.png", 640, 480);
  txtest::WriteFile(user / "broken.jpg", "not a picture");
  {
    CFileBrowser browser(nullptr, nullptr, nullptr, nullptr);
    // A refusal gives 0 and lists nothing, whether the picture cannot be decoded, the path is a
    // folder or, as with notes.txt, the file does not exist.
    EXPECT_EQ(browser.AddSharingFile(Wide(user / "broken.jpg").c_str()), 0);
    EXPECT_EQ(browser.AddSharingFile(Wide(user).c_str()), 0);
    EXPECT_EQ(browser.AddSharingFile(Wide(user / "notes.txt").c_str()), 0);
    EXPECT_EQ(browser.AddSharingFile(Wide(user / "big.jpg").c_str()), 1);
    EXPECT_EQ(browser.AddSharingFile(Wide(user / "small.png").c_str()), 1);
    ASSERT_EQ(browser.GetItemCount(), 2);
  }
  // The list file is there only now, after the browser's destructor.
  ASSERT_TRUE(fs::exists(m_listFile));
  EXPECT_FALSE(fs::exists(m_share / "FileSharingSaving.xml.new"));
  // The mask is needed because other attribute bits may be set as well.
  EXPECT_EQ(GetFileAttributesW(Wide(m_listFile).c_str()) & FILE_ATTRIBUTE_HIDDEN, FILE_ATTRIBUTE_HIDDEN);

  // Read back after a restart: the copies, not the chosen files.
  CFileBrowser browser(nullptr, nullptr, nullptr, nullptr);
  ASSERT_EQ(browser.GetItemCount(), 2);
  const fs::path big = Native(dynamic_cast<CFileItem*>(browser.GetItem(0))->GetFullPath());
  const fs::path small = Native(dynamic_cast<CFileItem*>(browser.GetItem(1))->GetFullPath());
  // equivalent compares the folders on disk, so a different spelling of the same path, such as a
  // slash at the end, does not matter.
  EXPECT_TRUE(fs::equivalent(big.parent_path(), m_share));
  EXPECT_EQ(big.extension(), ".jpg");
  // rfind with position 0 is a test for the prefix: the copy keeps the original name and adds an
  // ending after the underscore.
  EXPECT_EQ(small.filename().string().rfind("small_", 0), 0u) << small;
  UINT nWidth = 0, nHeight = 0;
  GetImageFileSize(Wide(big).c_str(), &nWidth, &nHeight);
  // The limit is 640 x 480 = 307200 pixels. The picture has 1600 x 1200 = 1920000, so both sides
  // shrink by 0.4, the square root of 307200/1920000, to 640 x 480. The lower bound leaves room
  // for rounding and fails if the size could not be read and stayed 0.
  EXPECT_LE(nWidth * nHeight, 307200u);
  EXPECT_GE(nWidth * nHeight, 300000u);
  EXPECT_NEAR(static_cast<double>(nWidth) / nHeight, 4.0 / 3.0, 0.01);
  // At 640 x 480 this picture is exactly at the limit, which does not count as large, so its bytes
  // are copied as they are.
  EXPECT_EQ(txtest::ReadFile(small), txtest::ReadFile(user / "small.png")) << "copied unchanged";

  // Removing a picture deletes its copy only; the last one gone takes the list file.
  browser.DeleteSharingFile(Wide(big).c_str());
  // The user's own path matches no entry, since the list holds the copy. Nothing is removed,
  // neither from the list nor from the user's folder.
  browser.DeleteSharingFile(Wide(user / "small.png").c_str());
  EXPECT_FALSE(fs::exists(big));
  EXPECT_TRUE(fs::exists(user / "small.png"));
  browser.DeleteSharingFile(Wide(small).c_str());
  EXPECT_EQ(browser.GetItemCount(), 0);
}

TEST_F(SharingListTest, OnePictureSurvivesARestartAndAnEmptyListLeavesNoListFile) {
  const fs::path user = txtest::MakeDir("one");
  MakePicture(user / "one.png", 64, 48);
  { CFileBrowser(nullptr, nullptr, nullptr, nullptr).AddSharingFile(Wide(user / "one.png").c_str()); }
  // Each temporary browser lives for one statement, so this one reads the file written by the one
  // above and is gone before the next is made.
  EXPECT_EQ(CFileBrowser(nullptr, nullptr, nullptr, nullptr).GetItemCount(), 1);
  {
    CFileBrowser browser(nullptr, nullptr, nullptr, nullptr);
    browser.DeleteSharingFile(dynamic_cast<CFileItem*>(browser.GetItem(0))->GetFullPath());
  }
  // The emptied list removes its file when it is destroyed; otherwise the next start would read
  // the deleted picture's entry.
  EXPECT_FALSE(fs::exists(m_listFile));
}

// The list file keeps its paths as UTF-8 text: a copy of a picture whose name is no UTF-8 takes a
// name the list can write, so it is listed again after a restart.
TEST_F(SharingListTest, APictureWhoseNameIsNoUtf8SurvivesARestart) {
  const fs::path user = txtest::MakeDir("bytes");
  MakePicture(user / "p.png", 64, 48);
  // Renamed after it is made, so the odd bytes never pass through the shell command.
  fs::rename(user / "p.png", user / "bad\x80\x81.png");
  {
    CFileBrowser browser(nullptr, nullptr, nullptr, nullptr);
    // FromNativePath, not Wide: the bytes that are no UTF-8 have to survive the conversion, or the
    // file could not be opened.
    ASSERT_EQ(browser.AddSharingFile(tx::FromNativePath((user / "bad\x80\x81.png").string()).c_str()), 1);
  }
  CFileBrowser browser(nullptr, nullptr, nullptr, nullptr);
  ASSERT_EQ(browser.GetItemCount(), 1);
  const fs::path copy = Native(dynamic_cast<CFileItem*>(browser.GetItem(0))->GetFullPath());
  // The two bad bytes become two U+FFFD in the copy's name, which is valid UTF-8 and can be
  // written to the list file.
  EXPECT_EQ(copy.filename().string().rfind("bad\xEF\xBF\xBD\xEF\xBF\xBD_", 0), 0u) << copy;
  EXPECT_EQ(txtest::ReadFile(copy), txtest::ReadFile(user / "bad\x80\x81.png"));
}

TEST_F(SharingListTest, UnderOneHundredMegabytesFreeNothingIsCopied) {
  const fs::path user = txtest::MakeDir("low");
  MakePicture(user / "p.png", 64, 48);
  const auto nBefore = Entries(m_share);
  // One byte less than 100 x 1024 x 1024 = 104857600, so this also checks on which side of the
  // limit the refusal begins.
  txtest::SetUserFreeSpace(104857599);
  CFileBrowser browser(nullptr, nullptr, nullptr, nullptr);
  const int nListed = browser.GetItemCount();
  EXPECT_EQ(browser.AddSharingFile(Wide(user / "p.png").c_str()), 0);
  EXPECT_TRUE(browser.IsLowDisk());
  // The refused picture leaves the list as it was, and the count of entries below shows that no
  // partial copy stays in the folder.
  EXPECT_EQ(browser.GetItemCount(), nListed);
  EXPECT_EQ(Entries(m_share), nBefore);
}

}  // namespace

namespace {

// Presentations through the slide exporter, over stand-ins of the office suite and the PDF
// renderer: the stand-in presentation holds its slide count.
class SharingPresentationTest : public SharingListTest {
 protected:
  void SetUp() override {
    SharingListTest::SetUp();
    // Saved before UseFakePath changes it. A PATH that was not set is put back as an empty one.
    m_strPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    txtest::UseFakePath();
  }
  void TearDown() override {
    setenv("PATH", m_strPath.c_str(), 1);
    SharingListTest::TearDown();
  }
  fs::path Presentation(const std::string& slides) {
    const fs::path path = txtest::MakeDir("docs") / "talk.ppt";
    txtest::WriteFile(path, slides);
    return path;
  }
  std::string m_strPath;
};

TEST_F(SharingPresentationTest, APresentationIsListedAsItsSlidesAndReadBackAfterARestart) {
  txtest::InstallFakeProgram("soffice", txtest::kFakeSoffice);
  txtest::InstallFakeProgram("pdftoppm", txtest::kFakePdftoppm);
  CString strSlides;
  {
    CFileBrowser browser(nullptr, nullptr, nullptr, nullptr);
    // The result is the number of slides, while the list grows by one entry.
    ASSERT_EQ(browser.AddSharingFile(Wide(Presentation("3")).c_str()), 3);
    ASSERT_EQ(browser.GetItemCount(), 1);
    auto* pItem = dynamic_cast<CFileItem*>(browser.GetItem(0));
    ASSERT_EQ(pItem->GetChildren()->size(), 4u) << "the back entry and three slides";
    strSlides = pItem->GetPath();
    // The path ends in a slash, so the first parent_path only takes that off and the second goes
    // up to the slide folder.
    EXPECT_TRUE(fs::equivalent(Native(strSlides).parent_path().parent_path(), m_slides)) << Native(strSlides);
    ASSERT_TRUE(browser.EnterChildren(pItem));
    EXPECT_EQ(browser.GetItemCount(), 4);
    EXPECT_EQ(browser.LeaveChildren(), 1);
    // Left in a slide list, the list still writes its top level.
    browser.EnterChildren(pItem);
  }
  // Written by the destructor while the browser was still inside the slide list. Had it written
  // the current level, the presentation's own entry would be missing.
  const std::string list = txtest::ReadFile(m_listFile);
  EXPECT_NE(list.find("Type=\"PPT\""), std::string::npos) << list;

  CFileBrowser browser(nullptr, nullptr, nullptr, nullptr);
  ASSERT_EQ(browser.GetItemCount(), 1);
  EXPECT_EQ(browser.GetItem(0)->GetKind(), static_cast<int>(FILE_KIND_PPT));
  EXPECT_EQ(dynamic_cast<CFileItem*>(browser.GetItem(0))->GetChildren()->size(), 4u);
  // The path comes from the first browser and still matches, so it is read back exactly as it was.
  // Deleting it removes the whole slide folder, not just the entry.
  browser.DeleteSharingFile(strSlides);
  EXPECT_EQ(browser.GetItemCount(), 0);
  EXPECT_FALSE(fs::exists(Native(strSlides)));
}

TEST_F(SharingPresentationTest, AnExportStoppedForLackOfSpaceLeavesNothingBehind) {
  txtest::InstallFakeProgram("soffice", txtest::kFakeSoffice);
  txtest::InstallFakeProgram("pdftoppm", txtest::kFakePdftoppm);
  // Reports 94371840 bytes, whatever folder is asked about. Only the exporter sees this number, so
  // it is the export that stops and not the copying of a picture.
  CPowerPointExporter::SetFreeSpaceProbe([](LPCWSTR) -> ULONGLONG { return 90ull << 20; });
  const auto nBefore = Entries(m_slides);
  CFileBrowser browser(nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(browser.AddSharingFile(Wide(Presentation("3")).c_str()), 0);
  // The probe is static and would stay in force for later tests, so it is reset before the checks.
  CPowerPointExporter::SetFreeSpaceProbe(nullptr);
  // The exporter's reason for stopping reaches the list, which lets a caller tell a full disk from
  // a presentation that failed.
  EXPECT_TRUE(browser.IsLowDisk());
  EXPECT_EQ(browser.GetItemCount(), 0);
  EXPECT_EQ(Entries(m_slides), nBefore) << "the stopped export's folder is gone";
}

TEST_F(SharingPresentationTest, WithoutAnOfficeSuiteAPresentationLeavesNothingBehind) {
  fs::remove(txtest::FakeBin() / "soffice");
  const auto nBefore = Entries(m_slides);
  CFileBrowser browser(nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(browser.AddSharingFile(Wide(Presentation("3")).c_str()), 0);
  EXPECT_EQ(browser.GetItemCount(), 0);
  // The failure must clean up after itself, since no list entry points to a leftover folder.
  EXPECT_EQ(Entries(m_slides), nBefore) << "no slide folder is left";
}

}  // namespace

namespace {

// The order the user gave a slide list stays for the next visit; the top level's comes back.
TEST_F(SharingListTest, LeavingASlideListKeepsItsNewOrderAndGivesTheTopLevelItsOwnBack) {
  fs::create_directories(m_slides / "talk_1");
  std::string text = "<RootTag>";
  for (const char* name : {"a.png", "b.png"}) {
    MakePicture(m_share / name, 32, 24);
    text += "<File Type='Photo'>" + (m_share / name).string() + "</File>";
  }
  text += "<File Type='PPT'>";
  for (const char* slide : {"s1.jpg", "s2.jpg", "s3.jpg"}) {
    MakePicture(m_slides / "talk_1" / slide, 32, 24);
    text += "<Split_File>" + (m_slides / "talk_1" / slide).string() + "</Split_File>";
  }
  txtest::WriteFile(m_listFile, text + "</File></RootTag>");

  std::unique_ptr<IListView> pReal = std::make_unique<txtest::CFakeRealView>();
  // Declared before the browser and so destroyed after it: the browser holds a plain pointer to
  // the view for its whole life.
  CListViewOrderDecorator view(pReal, u"SharingOrderTest");
  CFileBrowser browser(nullptr, nullptr, &view, nullptr);
  ASSERT_EQ(browser.GetItemCount(), 3);
  // Reads the browser's own list, while order below reads the view. The test needs both, to see
  // that an order made in the view reaches the browser.
  auto names = [&] {
    std::vector<std::string> out;
    for (int i = 0; i < browser.GetItemCount(); ++i)
      out.push_back(Native(browser.GetItem(i)->GetPath()).filename());
    return out;
  };
  // Stands in for the window that fills the view: it inserts the browser's current items, with the
  // item pointer as the entry's data.
  auto shown = [&] {
    for (int i = 0; i < browser.GetItemCount(); ++i)
      view.InsertItemEx(reinterpret_cast<DWORD_PTR>(browser.GetItem(i)), -1, TRUE, FALSE);
  };
  auto order = [&] {
    CNameOrderList out(u"", 100);
    view.GetOrder(&out);
    std::vector<std::string> positions;
    for (int i = 0; i < out.GetCount(); ++i) positions.push_back(Native(out.GetAt(i)).filename());
    return positions;
  };
  shown();
  const std::vector<std::string> top = order();
  ASSERT_EQ(top.size(), 3u);

  // The presentation stands last in the list file, after a.png and b.png, so it is item 2.
  ASSERT_TRUE(browser.EnterChildren(browser.GetItem(2)));
  // Entering does not fill the view here, so the test empties it and inserts the slides itself.
  view.DeleteAllItemsEx(FALSE);
  shown();
  // The user drags the last slide to the front of the slides.
  const int nLast = static_cast<int>(order().size()) - 1;
  // There are three slides, so moving the last one up by two places puts it first among them: s1,
  // s2, s3 becomes s3, s1, s2.
  view.MoveOrder(nLast, nLast - 2);
  ASSERT_EQ(browser.LeaveChildren(), 1);
  // The view was not filled again after leaving, so the browser itself has put the saved order
  // back.
  EXPECT_EQ(order(), top) << "the top level's order is back";
  ASSERT_TRUE(browser.EnterChildren(browser.GetItem(2)));
  const std::vector<std::string> slides = names();
  ASSERT_EQ(slides.size(), 4u);
  EXPECT_TRUE(browser.GetItem(0)->IsFunctionItem()) << "the back entry stays first";
  // Skips the back entry and compares the slides only. The names come from the browser, so the
  // drag was stored with the presentation's children and not just in the view.
  EXPECT_EQ(std::vector<std::string>(slides.begin() + 1, slides.end()),
            (std::vector<std::string>{"s3.jpg", "s1.jpg", "s2.jpg"}));
}

}  // namespace
