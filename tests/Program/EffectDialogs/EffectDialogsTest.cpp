// The effect-pack dialog with and without its custom part, the avatar question, and the online
// effects pages opened through the shell, seen by a recording xdg-open.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <algorithm>
#include <functional>
#include <string>
#include <thread>

#include "Program/CAvatarWarningDlg.h"
#include "Program/CBrowseEffectDlg.h"
#include "Program/Common/CRegValueString.h"
#include "Program/Component/CHyperLinkStatic.h"
#include "Program/Definition/Definition.h"
#include "Program/Helper/SystemUtility.h"
#include "Program/OnlineEffectsPage.h"
#include "platform/registry/registry.h"
#include "platform/base/wstr.h"
#include "tests/support/resource_library.h"
#include "tests/Program/EffectDialogs/WhenShown.h"
#include "tests/support/sandbox.h"

namespace fs = std::filesystem;

namespace {

const WCHAR kPackFilter[] = u"Lumisk effect pack (*.dzp)|*.dzp||";
// Leaves out OFN_ENABLETEMPLATE, which decides whether the custom part appears; the test that
// wants the part adds it.
constexpr DWORD kImportFlags = OFN_HIDEREADONLY | OFN_FILEMUSTEXIST | OFN_EXPLORER;

// Returns nothing because ASSERT_TRUE needs a void function. A failed write ends this helper but
// not the calling test.
void SetPlazzetURL(const CString& strURL) {
  CRegValueString value(HKEY_CURRENT_USER, GetWebcamRegKey(), u"PlazzetURL", FALSE);
  value.SetValue(strURL);
  ASSERT_TRUE(value.Write());
}

class EffectDialogsTest : public txtest::ResourceLibraryTest {
 protected:
  void SetUp() override {
    ResourceLibraryTest::SetUp();
    fs::path bin = txtest::MakeDir("bin");
    // Puts a recorder under the name xdg-open first in PATH, so that opening a page writes its
    // address to the log and starts no browser. The system folders stay in PATH behind it so that
    // ordinary programs are still found.
    txtest::WriteArgumentRecorder(bin / "xdg-open", Log());
    setenv("PATH", (bin.string() + ":/usr/bin:/bin").c_str(), 1);
  }
  void TearDown() override {
    // The script is process-wide and refers to a test's local variables, so it must not stay set
    // after the test.
    tx::SetDialogScript(nullptr);
    ResourceLibraryTest::TearDown();
  }
  static std::string Log() { return (txtest::SandboxDir() / "xdg-open.args").string(); }
  // The addresses the opener got, one a line, once `count` of them are there.
  static std::string Opened(size_t count) {
    // The opener is a separate process and may write late, so the log is read again every 10 ms
    // for about 10 seconds.
    for (int i = 0; i < 1000; ++i) {
      std::string text = fs::exists(Log()) ? txtest::ReadFile(Log()) : "";
      // Counts line ends and not text, so an address that is only half written does not count as
      // there.
      if (static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) >= count) return text;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // After the wait, returns whatever has arrived, so that the failed expectation shows it.
    return fs::exists(Log()) ? txtest::ReadFile(Log()) : "";
  }
  // A program folder with the language layer, so that the language code can be read.
  static void UseLanguageLayer() {
    fs::path folder = txtest::MakeDir("program");
    setenv("TX_PROGRAM_DIR", folder.c_str(), 1);
    fs::path built = txtest::ProgramBuildDir();
    fs::create_symlink(built / "MWRc.so", folder / "MWRc.so");
    fs::create_directories(folder / "MUITransfer");
    fs::create_symlink(built / "MUITransfer/MUITransfer.so", folder / "MUITransfer/MUITransfer.so");
    for (const char* name : {"MUIResource.xml", "MUIReference.xml", "MUIStartMenu.xml"})
      fs::copy_file(built / "MUITransfer" / name, folder / "MUITransfer" / name);
    // Fixes the locale before the layer starts, so the lang=en-US in the expected addresses does
    // not depend on the tester's own settings.
    setenv("LC_ALL", "en_US.UTF-8", 1);
    ASSERT_EQ(InitMUITransfer(), S_OK);
  }
};

TEST_F(EffectDialogsTest, TheSetAddressWithTheLanguageCodeOpensBothPages) {
  UseLanguageLayer();
  SetPlazzetURL(u"https://plazzet.test/more.jsp");
  // Emotions are opened with typeId=0 and frames with typeId=1.
  OpenEmotionEffectsPage();
  // Each page opens in a process of its own; the second waits so that the log keeps their order.
  EXPECT_EQ(Opened(1), "https://plazzet.test/more.jsp?lang=en-US&typeId=0&redirect=1\n");
  OpenFrameEffectsPage();
  EXPECT_EQ(Opened(2),
            "https://plazzet.test/more.jsp?lang=en-US&typeId=0&redirect=1\n"
            "https://plazzet.test/more.jsp?lang=en-US&typeId=1&redirect=1\n");
  // The process-wide link keeps the complete address of the page opened last, here the one for
  // frames.
  EXPECT_EQ(GetOnlineEffectsLink().GetURL(), CString(u"https://plazzet.test/more.jsp?lang=en-US&typeId=1&redirect=1"));
  UninitMUITransfer();
}

TEST_F(EffectDialogsTest, WithoutALanguageCodeTheTypeOpensTheQuery) {
  // No language layer is started here, so there is no lang part and typeId takes the question
  // mark. No address is stored either, which brings in the built-in one.
  OpenEmotionEffectsPage();
  EXPECT_EQ(Opened(1), "https://effects.lumisk.example/plazzet/multi_emotions.jsp?typeId=0&redirect=1\n");
}

TEST_F(EffectDialogsTest, AnAddressWithAQueryOfItsOwnKeepsIt) {
  SetPlazzetURL(u"https://plazzet.test/p.jsp?partner=7");
  // The address already holds a question mark, so typeId has to be joined with an ampersand; a
  // second question mark would spoil the partner value.
  OpenFrameEffectsPage();
  EXPECT_EQ(Opened(1), "https://plazzet.test/p.jsp?partner=7&typeId=1&redirect=1\n");
}

TEST_F(EffectDialogsTest, TheAddressIsBuiltOnceForTheRun) {
  SetPlazzetURL(u"https://first.test/a.jsp");
  // The first call fixes the address for the life of the process, and the later registry change
  // has no effect. Tests that expect different addresses therefore need a process each. The type
  // is not part of the fixed address but is added when a page opens.
  EXPECT_EQ(GetOnlineEffectsURL(), CString(u"https://first.test/a.jsp"));
  SetPlazzetURL(u"https://second.test/b.jsp");
  EXPECT_EQ(GetOnlineEffectsURL(), CString(u"https://first.test/a.jsp"));
  OpenEmotionEffectsPage();
  EXPECT_EQ(Opened(1), "https://first.test/a.jsp?typeId=0&redirect=1\n");
}

TEST_F(EffectDialogsTest, TheImportDialogAsksWithItsTitleAndFilter) {
  tx::DialogRequest seen{};
  // Answers in place of a real dialog and keeps a copy of the request, to be checked after DoModal
  // has returned.
  tx::SetDialogScript([&](const tx::DialogRequest& r) -> std::optional<tx::DialogAnswer> {
    seen = r;
    return tx::DialogAnswer{TRUE, u"/home/user/Party.dzp"};
  });
  CBrowseEffectDlg dialog(IDD_BROWSE_EFFECT_PART, 357, IDS_BROWSE_EFFECT_TEXT, kPackFilter, kImportFlags);
  ASSERT_EQ(dialog.DoModal(), IDOK);
  EXPECT_EQ(seen.kind, tx::DialogKind::kOpenFile);
  EXPECT_EQ(tx::ToUtf8(seen.caption), "Import Effect Pack");
  // The filter arrives with one closing bar less than in kPackFilter.
  EXPECT_EQ(tx::ToUtf8(seen.text), "Lumisk effect pack (*.dzp)|*.dzp|");
  EXPECT_EQ(dialog.GetFileExt(), CString(u"dzp"));
}

TEST_F(EffectDialogsTest, WithItsTemplateTheDialogShowsTheTextAndTheLink) {
  fs::path pack = txtest::MakeDir("packs") / "Party.dzp";
  // The file must really exist, because the flags include OFN_FILEMUSTEXIST and this test presses
  // OK in the real dialog.
  txtest::WriteFile(pack, "PK");
  CBrowseEffectDlg dialog(IDD_BROWSE_EFFECT_PART, 357, IDS_BROWSE_EFFECT_TEXT, kPackFilter,
                          kImportFlags | OFN_ENABLETEMPLATE);
  std::string text, linkText, title;
  HWND linkWindow = nullptr, boundLink = nullptr;
  HCURSOR cursor = nullptr;
  txtest::WhenShown([&] {
    // With a template the object's window is the custom part inside the dialog, so title, path
    // field and buttons have to be reached through its parent.
    HWND part = dialog.GetSafeHwnd();
    ASSERT_NE(part, nullptr) << "the object is the custom part";
    HWND box = ::GetParent(part);
    WCHAR buffer[512] = {};
    ::GetDlgItemTextW(part, IDC_BROWSE_EFFECT_TEXT, buffer, 512);
    text = tx::ToUtf8(buffer);
    ::GetDlgItemTextW(part, IDC_BROWSE_EFFECT_LINK, buffer, 512);
    linkText = tx::ToUtf8(buffer);
    ::GetWindowTextW(box, buffer, 512);
    title = tx::ToUtf8(buffer);
    linkWindow = ::GetDlgItem(part, IDC_BROWSE_EFFECT_LINK);
    // Read while the dialog is open, since both the dialog object and the link let go of their
    // windows when it closes.
    boundLink = GetOnlineEffectsLink().GetSafeHwnd();
    cursor = GetOnlineEffectsLink().GetLinkCursor();
    ::SetDlgItemTextW(box, 100, tx::FromUtf8(pack.string()).c_str());
    ::PostMessageW(::GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
  });
  ASSERT_EQ(dialog.DoModal(), IDOK);
  EXPECT_EQ(dialog.GetPathName(), CString(tx::FromUtf8(pack.string()).c_str()));
  EXPECT_EQ(title, "Import Effect Pack");
  EXPECT_EQ(text, "More emotions and frames are waiting on the online effects page:");
  EXPECT_EQ(linkText, "https://effects.lumisk.example/plazzet/multi_emotions.jsp");
  EXPECT_NE(linkWindow, nullptr);
  EXPECT_EQ(boundLink, linkWindow) << "the process-wide link took the item over";
  EXPECT_EQ(cursor, LoadCursorW(nullptr, IDC_HAND));
  EXPECT_TRUE(GetOnlineEffectsLink().GetUnderline());
  EXPECT_EQ(dialog.GetSafeHwnd(), nullptr) << "nothing stays attached";
  EXPECT_EQ(GetOnlineEffectsLink().GetSafeHwnd(), nullptr);
}

TEST_F(EffectDialogsTest, WithoutTheTemplateFlagItIsThePlainOpenDialog) {
  CBrowseEffectDlg dialog(IDD_BROWSE_EFFECT_PART, 357, IDS_BROWSE_EFFECT_TEXT, kPackFilter, kImportFlags);
  int children = -1;
  // Starts as a handle that is not null, so that a null afterwards proves the action ran and read
  // it.
  HWND attached = reinterpret_cast<HWND>(1);
  txtest::WhenShown([&] {
    HWND box = GetActiveWindow();
    children = 0;
    // Goes through the direct children only. A custom part would show up as a child with children
    // of its own.
    for (HWND child = ::GetWindow(box, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
      ++children;
      EXPECT_EQ(::GetWindow(child, GW_CHILD), nullptr) << "no part inside the dialog";
    }
    attached = dialog.GetSafeHwnd();
    ::PostMessageW(::GetDlgItem(box, IDCANCEL), BM_CLICK, 0, 0);
  });
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
  EXPECT_EQ(children, 4) << "the path, the status line and the two buttons";
  EXPECT_EQ(attached, nullptr) << "no initialisation of a custom part";
  EXPECT_EQ(GetOnlineEffectsLink().GetSafeHwnd(), nullptr);
  // The link gets its address when the custom part is set up, so without the part it stays empty.
  EXPECT_TRUE(GetOnlineEffectsLink().GetURL().IsEmpty());
}

TEST_F(EffectDialogsTest, TheAvatarQuestionEndsWithTheButtonPressed) {
  // Uses a new dialog for each button, and the caption is read before the click closes it.
  for (int button : {IDOK, IDCANCEL}) {
    CAvatarWarningDlg dialog;
    std::string caption;
    txtest::WhenShown([&] {
      HWND box = GetActiveWindow();
      WCHAR buffer[128] = {};
      ::GetWindowTextW(box, buffer, 128);
      caption = tx::ToUtf8(buffer);
      ::PostMessageW(::GetDlgItem(box, button), BM_CLICK, 0, 0);
    });
    EXPECT_EQ(dialog.DoModal(), button);
    EXPECT_EQ(caption, "Lumisk Webcam");
  }
}

}  // namespace
