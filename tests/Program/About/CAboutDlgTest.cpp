// The About dialog: its version texts from the installation's records, its panes from the update
// check's entries (none opened where the settings say so), its closing keys, and its look on a
// real X display against its headless render.
#include "Program/CAboutDlg.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Program/Definition/Definition.h"
#include "Program/Definition/ProductVersion.h"
#include "Program/Helper/CUpdateChecker.h"
#include "Program/Resource.h"
#include "outside/UloParser/UloParser.h"
#include "platform/base/wstr.h"
#include "platform/kernel/kernel.h"
#include "platform/user/testing.h"
#include "tests/Program/Common/Settings/RegTestUtil.h"
#include "tests/Program/Component/DefaultSkinWindows.h"
#include "tests/Program/Component/SkinnedWindowFixture.h"
#include "tests/support/screen_match.h"
#include "tests/support/xvfb.h"

namespace fs = std::filesystem;

namespace {

// The promotion entries the in-process update library answers with: name, then address.
std::vector<std::pair<std::u16string, std::u16string>> g_promotions;

// Answers the update check from g_promotions and from nothing else: other categories count 0
// entries. Release deletes the object, so whoever gets one from FakeCreate must release it exactly
// once and not use it afterwards.
class FakeUpgradeObj final : public IUpgradeObj {
 public:
  void SetField(LPCWSTR, LPCWSTR) override {}
  int Query(int, int, int) override { return ULO_RESULT_SUCCESS; }
  int Count(int category) override {
    return category == UPDATE_CATEGORY_PROMOTION ? static_cast<int>(g_promotions.size()) : 0;
  }
  // Works in two calls. With a null buffer it gives the room needed, terminator included; with a
  // buffer it takes the capacity from length and puts the copied characters there, without the
  // terminator. "Banner" reports 7 first and 6 after the copy. Field 5001 is the name and 5007 the
  // address; any other field, or an index out of range, sets the length to 0 and returns FALSE.
  BOOL GetField(int category, int index, int field, WCHAR* buffer, int* length) override {
    if (category != UPDATE_CATEGORY_PROMOTION || index < 0 ||
        index >= static_cast<int>(g_promotions.size()) || (field != 5001 && field != 5007)) {
      *length = 0;
      return FALSE;
    }
    const std::u16string& text = field == 5001 ? g_promotions[index].first : g_promotions[index].second;
    if (!buffer) {
      *length = static_cast<int>(text.size()) + 1;
      return TRUE;
    }
    // The capacity includes the terminator, so a text that is too long is cut to one character
    // less.
    size_t n = std::min(text.size(), static_cast<size_t>(*length - 1));
    text.copy(buffer, n);
    buffer[n] = 0;
    *length = static_cast<int>(n);
    return TRUE;
  }
  void Release() override { delete this; }
};

int FakeIsConnected() {
  return 1;
}
IUpgradeObj* FakeCreate() {
  return new FakeUpgradeObj();
}
// Claims success without posting anything: the checker has no window here, and the tests ask
// IsDone instead.
BOOL NoPost(HWND, UINT, WPARAM, LPARAM) {
  return TRUE;
}

const LPCWSTR kBuildKey = GetBuildInfoRegKey();

class AboutDlgTest : public SkinnedWindowTest {
 protected:
  void SetUp() override {
    SkinnedWindowTest::SetUp();
    // A program folder of the test's own (for the installation's shortcut file) with the skin the
    // build installs.
    m_program = txtest::SandboxDir() / "program";
    // The links are made only along with the folder, because create_symlink throws when the link
    // is already there.
    if (!fs::exists(m_program)) {
      fs::create_directories(m_program);
      for (const char* name : {"Skin", "Resource.h"})
        fs::create_symlink(txtest::ProgramBuildDir() / name, m_program / name);
    }
    // A shortcut left from an earlier test would supply a build number.
    fs::remove(m_program / "APREG.url");
    setenv("TX_PROGRAM_DIR", m_program.c_str(), 1);
    m_layouts = std::make_unique<txtest::FrameLayouts>();
    m_pages = txtest::MakeDir("pages");
    txtest::WriteFile(m_pages / "banner1.html", "<html><body style='background:#204080'>One</body></html>");
    txtest::WriteFile(m_pages / "banner2.html", "<html><body style='background:#802040'>Two</body></html>");
    txtest::WriteFile(m_pages / "run.html", "<html><body style='background:#208040'>News</body></html>");
    g_promotions.clear();
    // Puts the two fake functions under the library's name, so this has to come before a checker
    // is started.
    tx::RegisterVirtualModule(u"UloParser.dll",
                              {{"IsInterNetConnected", reinterpret_cast<void*>(&FakeIsConnected)},
                               {"CreateUpgradeObj", reinterpret_cast<void*>(&FakeCreate)}});
    CUpdateChecker::SetMessagePoster(NoPost);
  }
  void TearDown() override {
    // The dialog goes first, as it was given plain pointers to the checker and the layout. The
    // checker follows while the fake library is still registered.
    m_dlg.reset();
    m_checker.reset();
    tx::UnregisterVirtualModule(u"UloParser.dll");
    CUpdateChecker::SetMessagePoster(nullptr);
    m_layouts.reset();
    SkinnedWindowTest::TearDown();
  }

  std::u16string Page(const char* name) const { return tx::FromUtf8((m_pages / name).string()); }

  // The update check run to its end with the entries given.
  CUpdateChecker* Checked(std::vector<std::pair<std::u16string, std::u16string>> promotions) {
    // The entries must be in place before Start, since the fake reads them during the check.
    g_promotions = std::move(promotions);
    // This destroys the checker of an earlier call, so a dialog opened on that one has to be
    // closed beforehand.
    m_checker = std::make_unique<CUpdateChecker>(nullptr);
    m_checker->Start();
    // Waits at most 3000 * 10 ms = 30 s. Running out is reported below, but the checker is
    // returned all the same.
    for (int i = 0; i < 3000 && !m_checker->IsDone(); ++i) Sleep(10);
    EXPECT_TRUE(m_checker->IsDone());
    return m_checker.get();
  }

  CAboutDlg& Open(CUpdateChecker* pChecker) {
    // The dialog belongs to the fixture: the returned reference is good until m_dlg is reset or
    // Open is called again.
    m_dlg = std::make_unique<CAboutDlg>(pChecker, m_layouts->frame.get());
    EXPECT_TRUE(m_dlg->Create(IDD_ABOUT, nullptr));
    m_dlg->ShowWindow(SW_SHOW);
    tx::RunUntilIdle();
    return *m_dlg;
  }

  std::u16string Text(UINT nId) const {
    // A missing control gives an empty text, which fails any comparison with a real one.
    CString text;
    if (CWnd* pItem = m_dlg->GetDlgItem(static_cast<int>(nId))) pItem->GetWindowText(text);
    return text.str();
  }

  // Runs the dialog's messages until its loading timer has stopped (51 ticks of 200 ms at most).
  void RunUntilTimerStops() {
    // The limit is 1500 * 10 ms = 15 s, above the 51 * 200 ms = 10.2 s the timer may take. Nothing
    // is reported when it runs out, so callers check the state themselves.
    for (int i = 0; i < 1500 && m_dlg->GetTimerId(); ++i) tx::RunMessagesFor(10);
  }

  fs::path m_program;
  fs::path m_pages;
  std::unique_ptr<txtest::FrameLayouts> m_layouts;
  std::unique_ptr<CUpdateChecker> m_checker;
  std::unique_ptr<CAboutDlg> m_dlg;
};

// The version is the program's own (its version record); the installation's build number, from
// the machine's build information or else the shortcut, takes the place of its last part.
TEST_F(AboutDlgTest, TheVersionTakesTheBuildNumberOfTheInstallation) {
  CString strOwn;
  ASSERT_TRUE(GetProductVersion(strOwn));
  const std::u16string own = strOwn.str();
  const size_t nLastPoint = own.rfind(u'.');
  ASSERT_NE(nLastPoint, std::u16string::npos) << "the built version has points";
  // Everything up to and including the last point is kept. With 1.2.3.4567 the head is "1.2.3.",
  // and build number 890 makes 1.2.3.890.
  const std::u16string head = own.substr(0, nLastPoint + 1);
  struct Case {
    const char* name;
    std::optional<std::u16string> build;  // DisplayBuildNumber of the machine's build information
    std::optional<std::string> shortcut;  // the shortcut file's address parameters
    std::u16string shown;
  } cases[] = {
      {"registry build number", u"890", std::nullopt, head + u"890"},
      {"the registry wins", u"890", "DisplayBuildNumber=777", head + u"890"},
      {"shortcut build number", std::nullopt, "Lang=ENU&DisplayBuildNumber=777", head + u"777"},
      {"empty registry value", u"", "DisplayBuildNumber=777", head + u"777"},
      {"empty parameter", std::nullopt, "DisplayBuildNumber=", own},
      {"no build number", std::nullopt, std::nullopt, own},
  };
  CUpdateChecker* pChecker = Checked({});
  for (const Case& c : cases) {
    // Both roots are cleared so that no case sees the build number of the one before it.
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) RegDeleteTreeW(root, kBuildKey);
    // An empty string is still written, unlike a missing one: the value then exists but must give
    // way to the shortcut.
    if (c.build) txtest::PutString(HKEY_LOCAL_MACHINE, kBuildKey, u"DisplayBuildNumber", *c.build);
    fs::remove(m_program / "APREG.url");
    if (c.shortcut)
      txtest::WriteFile(m_program / "APREG.url",
                        "[InternetShortcut]\nURL=http://reg.example.invalid/ap?" + *c.shortcut + "\n");
    Open(pChecker);
    EXPECT_EQ(Text(IDS_ABOUT_VERSION), c.shown) << c.name;
    // The dialog is closed so that the next case reads the records again on opening; the one
    // checker serves all cases, as the version does not depend on it.
    m_dlg.reset();
  }
  // A build number stored as a number is no text: the version stays as it is.
  txtest::PutDword(HKEY_LOCAL_MACHINE, kBuildKey, u"DisplayBuildNumber", 890);
  // The last case of the loop removed the shortcut, so the number is the only record left and no
  // other source can hide it.
  Open(pChecker);
  EXPECT_EQ(Text(IDS_ABOUT_VERSION), own);
}

// The background's keyed-out corners are outside the window: nothing of the key colour shows.
TEST_F(AboutDlgTest, ItsCornersAreCutOutOfTheWindow) {
  CAboutDlg& dlg = Open(Checked({}));
  const tx::RenderedWindow render = tx::RenderWindow(dlg.GetSafeHwnd());
  ASSERT_GT(render.width, 2);
  int nKey = 0;
  // Only pixels that are not fully transparent count: key colour left under zero alpha cannot be
  // seen.
  for (uint32_t pixel : render.pixels) nKey += (pixel >> 24) != 0 && (pixel & 0xFFFFFF) == 0xFF00FF;
  EXPECT_EQ(nKey, 0) << "pixels of the key colour in the window";
  // Zero as a whole means no alpha and no colour, whereas the middle is asked only for some alpha.
  EXPECT_EQ(render.At(0, 0), 0u) << "the top-left corner";
  EXPECT_EQ(render.At(render.width - 1, render.height - 1), 0u) << "the bottom-right corner";
  EXPECT_NE(render.At(render.width / 2, render.height / 2) >> 24, 0u) << "the middle is the window's";
}

TEST_F(AboutDlgTest, TheServiceReleaseAndUserNameShowWhereRecordedAndTheLabelsFromTheLibrary) {
  Open(Checked({}));
  // A dash stands in when nothing is recorded; the same two controls are read again once the
  // records exist.
  EXPECT_EQ(Text(IDS_ABOUT_SR), u"-");
  EXPECT_EQ(Text(IDS_ABOUT_USER), u"-");
  m_dlg.reset();
  txtest::PutString(HKEY_LOCAL_MACHINE, kBuildKey, u"SR_No", u"SR3");
  txtest::PutString(HKEY_LOCAL_MACHINE, GetWebcamRegKey(), u"USERNAME", u"Ada Lovelace");
  // The records are read on opening, so a new dialog is needed, while the finished checker can be
  // used again.
  CAboutDlg& dlg = Open(m_checker.get());
  EXPECT_EQ(Text(IDS_ABOUT_SR), u"SR3");
  EXPECT_EQ(Text(IDS_ABOUT_USER), u"Ada Lovelace");
  EXPECT_EQ(Text(IDS_ABOUT_VERSION_LABEL), u"Version");
  EXPECT_EQ(Text(IDC_BUTTON_ABOUT_CLOSE), u"Close");
  CString title;
  dlg.GetWindowText(title);
  EXPECT_EQ(title.str(), u"About Lumisk Webcam");
  // The mark's tip: text 214 over a quarter of bitmap 180 at (30, 10).
  TTTOOLINFOW info = {};
  ASSERT_TRUE(dlg.GetToolTip().GetToolInfo(info, &dlg, 1));
  EXPECT_EQ(CRect(info.rect), CRect(30, 10, 50, 30));
  CString tip;
  dlg.GetToolTip().GetText(tip, &dlg, 1);
  CString expected;
  // The expected tip is loaded from the same string resource, so a change of wording does not
  // break the test.
  expected.LoadString(214);
  EXPECT_EQ(tip, expected);
}

TEST_F(AboutDlgTest, ThePanesShowTheUpdateChecksBannerAndRunningText) {
  // The entry named Other must be passed over although its page exists, and of the two running
  // texts only the second leads to a page of this test.
  CAboutDlg& dlg = Open(Checked({{u"Banner", Page("banner1.html")},
                                 {u"Other", Page("banner2.html")},
                                 {u"RunText", u"http://127.0.0.1:9/old"},
                                 {u"RunText", Page("run.html")}}));
  EXPECT_EQ(dlg.GetBannerURL(), CString(Page("banner1.html").c_str()));
  EXPECT_EQ(dlg.GetRunTextURL(), CString(Page("run.html").c_str())) << "the last running text wins";
  EXPECT_TRUE(dlg.GetBannerPane().GetSilent());
  // Asked straight after opening, while the timer still runs; the checks further down hold only
  // once it has stopped.
  EXPECT_TRUE(dlg.IsLoading());
  RunUntilTimerStops();
  EXPECT_TRUE(dlg.IsReady());
  EXPECT_FALSE(dlg.GetBannerPane().IsWindowVisible()) << "a ready banner gives way to the running text";
  EXPECT_TRUE(dlg.GetRunTextPane().IsWindowVisible());
  EXPECT_NE(dlg.GetRunTextPane().GetLocationURL().Find(u"run.html"), -1);
  // The running text's page is drawn in its pane.
  tx::RunUntilIdle();
  CRect rc;
  dlg.GetRunTextPane().GetWindowRect(&rc);
  // The pane's rectangle comes in screen coordinates, but the render is addressed from the
  // dialog's own corner.
  dlg.ScreenToClient(&rc);
  // The middle of the pane lies clear of the short word at its left, so it shows the background of
  // run.html, #208040.
  EXPECT_EQ(
      tx::RenderWindow(dlg.GetSafeHwnd()).At(rc.left + rc.Width() / 2, rc.top + rc.Height() / 2) & 0xFFFFFF,
      0x208040u);
}

TEST_F(AboutDlgTest, OfTwoBannersEachIsShownSometimes) {
  CUpdateChecker* pChecker = Checked({{u"Banner", Page("banner1.html")}, {u"Banner", Page("banner2.html")}});
  std::map<std::u16string, int> shown;
  // The generator is seeded with the time in seconds: openings a second apart may differ.
  for (int i = 0; i < 40 && shown.size() < 2; ++i) {
    Open(pChecker);
    shown[m_dlg->GetBannerURL().str()]++;
    m_dlg.reset();
    if (shown.size() < 2) tx::RunMessagesFor(300);
  }
  EXPECT_EQ(shown.size(), 2u);
  for (const auto& [url, n] : shown) EXPECT_TRUE(url == Page("banner1.html") || url == Page("banner2.html"));
}

TEST_F(AboutDlgTest, NoPageOpensWhereTheSettingsSayNoOrNoEntryCame) {
  const std::vector<std::pair<std::u16string, std::u16string>> entries = {{u"Banner", Page("banner1.html")},
                                                                          {u"RunText", Page("run.html")}};
  // The settings are stored as 4 raw bytes: {1, 0, 0, 0} is 1 in little-endian order.
  BYTE zero[4] = {}, one[4] = {1};
  struct Case {
    const char* name;
    HKEY root;
    LPCWSTR value;
    const BYTE* data;
    bool entries;
  } cases[] = {
      {"update connection off", HKEY_CURRENT_USER, u"ConnectForUpdate", zero, true},
      {"banner and running text disabled", HKEY_LOCAL_MACHINE, u"DisableBannerAndRunningText", one, true},
      {"default settings, no entries", nullptr, nullptr, nullptr, false},
  };
  for (const Case& c : cases) {
    // Each case starts from default settings: both roots are cleared, then at most one value is
    // written.
    RegDeleteTreeW(HKEY_CURRENT_USER, GetWebcamRegKey());
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, GetWebcamRegKey());
    if (c.root) txtest::PutValue(c.root, GetWebcamRegKey(), c.value, REG_BINARY, c.data, 4);
    // The first two cases do offer entries, so it is the setting alone that keeps the panes empty.
    CAboutDlg& dlg = Open(Checked(c.entries ? entries : decltype(entries){}));
    if (!c.root) {
      // With default settings the timer runs although no page was given, so it has to be waited
      // out. The other cases are checked right after opening.
      RunUntilTimerStops();
      EXPECT_EQ(dlg.GetTimerId(), 0u) << "a timer with nothing to wait for stops after its ticks";
    }
    EXPECT_FALSE(dlg.IsLoading()) << c.name;
    EXPECT_TRUE(dlg.GetBannerPane().GetLocationURL().IsEmpty()) << c.name;
    EXPECT_TRUE(dlg.GetRunTextPane().GetLocationURL().IsEmpty()) << c.name;
    EXPECT_FALSE(dlg.GetBannerPane().IsWindowVisible()) << c.name;
    EXPECT_FALSE(dlg.GetRunTextPane().IsWindowVisible()) << c.name;
    // The running text's place shows its background picture instead.
    const CRect rc(20, 236, 400, 268);
    // Compares the middle of the rectangle, (210, 252), with the point (210, 230), 6 pixels above
    // its top edge. Equal colours would mean that the background picture is missing.
    EXPECT_NE(tx::RenderWindow(dlg.GetSafeHwnd()).At(rc.CenterPoint().x, rc.CenterPoint().y) & 0xFFFFFF,
              tx::RenderWindow(dlg.GetSafeHwnd()).At(rc.CenterPoint().x, rc.top - 6) & 0xFFFFFF)
        << c.name << ": the panel differs from the body around it";
    m_dlg.reset();
  }
}

// The dialog as the user closes it: a command posted once it is shown.
class CClosedAboutDlg : public CAboutDlg {
 public:
  CClosedAboutDlg(CUpdateChecker* pChecker, CUILayoutMgr* pLayout, UINT nCommand)
      : CAboutDlg(pChecker, pLayout), m_nCommand(nCommand) {}
  // The message is posted, not sent, so it is handled after the dialog is set up and DoModal's
  // loop is running.
  BOOL OnInitDialog() override {
    CAboutDlg::OnInitDialog();
    // Has the form of a button click: the control's id in the low word and the notification in the
    // high word.
    PostMessage(WM_COMMAND, MAKELONG(m_nCommand, BN_CLICKED), 0);
    return TRUE;
  }
  UINT m_nCommand;
};

TEST_F(AboutDlgTest, CloseEnterAndEscapeEndItAsCancelled) {
  CUpdateChecker* pChecker = Checked({});
  for (UINT nCommand : {UINT(IDC_BUTTON_ABOUT_CLOSE), UINT(IDOK), UINT(IDCANCEL)}) {
    // A local object, not Open, because DoModal creates the window itself and returns only after
    // it is gone.
    CClosedAboutDlg dlg(pChecker, m_layouts->frame.get(), nCommand);
    // Even IDOK must come back as IDCANCEL, since the dialog has nothing to confirm.
    EXPECT_EQ(dlg.DoModal(), IDCANCEL) << nCommand;
    EXPECT_EQ(dlg.GetSafeHwnd(), nullptr);
    EXPECT_EQ(dlg.GetTimerId(), 0u) << "the loading timer ends with the window";
  }
}

// On a real X display (Xvfb) the dialog shows at its place the pixels of its headless render.
TEST(AboutDlgScreen, OnTheScreenItShowsItsHeadlessRender) {
  // xwd is required besides the server, so a machine with only one of them skips the test instead
  // of failing.
  if (!txtest::Installed("Xvfb") || !txtest::Installed("xwd")) GTEST_SKIP() << "Xvfb or xwd is not installed";
  txtest::Xvfb server;
  ASSERT_TRUE(server.Start(1024, 768));
  // The child is the ShowAndShoot test below, run with the environment of this server; its exit
  // code of 0 says that its checks passed. The server object lives until the child has been waited
  // for.
  const pid_t child = txtest::StartChild("AboutDlgTest", "ShowAndShoot", txtest::DesktopEnv(server));
  EXPECT_EQ(txtest::WaitChild(child, 90000), 0);
}

// Disabled for ordinary runs, since it needs the real display that the parent test provides.
TEST_F(AboutDlgTest, DISABLED_ShowAndShoot) {
  txtest::PutString(HKEY_CURRENT_USER, kBuildKey, u"ProductVersion", u"1.2.3.4567");
  txtest::PutString(HKEY_LOCAL_MACHINE, kBuildKey, u"DisplayBuildNumber", u"890");
  CAboutDlg& dlg = Open(Checked({{u"RunText", Page("run.html")}}));
  // On any other backend nothing would reach the X screen, so the comparison would have no
  // meaning.
  ASSERT_STREQ(tx::DisplayBackendName(), "gtk");
  // Once the timer has stopped, the running text has taken its place and the timer no longer
  // changes the panes between the screen shot and the render.
  RunUntilTimerStops();
  ASSERT_TRUE(dlg.GetRunTextPane().IsWindowVisible());
  const txtest::ScreenMatch match = txtest::MatchScreen({dlg.GetSafeHwnd()});
  EXPECT_TRUE(match.Matches()) << match.bad[0] << " pixels differ";
}

}  // namespace
