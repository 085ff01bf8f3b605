// The HTML control: a small page with styled text, a picture and a link rendered headless, links
// handed to the desktop's opener, a right click eaten, the browser's properties, bad pages, and
// http pages read from a loopback server only where the setting allows it.
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "Program/Common/CRegValueBinary.h"
#include "Program/Component/CHtmlCtrl.h"
#include "Program/Definition/Definition.h"
#include "platform/base/wstr.h"
#include "platform/html/html.h"
#include "platform/registry/registry.h"
#include "platform/user/desktop.h"
#include "tests/Program/Component/ControlHostFixture.h"
#include "tests/support/sandbox.h"

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kTitle = 0xC02020;
constexpr uint32_t kBox = 0x20A040;
constexpr uint32_t kPicture = 0x8040E0;
constexpr uint32_t kLink = 0x0000EE;

const char* kPage = R"page(<html><head><style>
  h1 { color: #C02020; font-size: 24px; margin: 4px; }
  .box { background-color: #20A040; width: 40px; height: 20px; }
  body { margin: 6px; font-family: Arial; }
</style></head><body>
<h1>About</h1>
<div class="box"></div>
<p>Some <b>bold</b> and <i>slanted</i> text.</p>
<img src="pic.png" width="24" height="16">
<p><a href="https://example.org/help?a=1&amp;b=$(touch x)">Help</a></p>
</body></html>)page";

bool Near(uint32_t p, uint32_t rgb, int tolerance) {
  for (int shift = 0; shift < 24; shift += 8) {
    int d = static_cast<int>((p >> shift) & 0xFF) - static_cast<int>((rgb >> shift) & 0xFF);
    if (d < -tolerance || d > tolerance) return false;
  }
  return true;
}

class HtmlCtrlTest : public txtest::ControlHostTest {
 protected:
  void SetUp() override {
    ControlHostTest::SetUp();
    m_folder = txtest::MakeDir("pages");
    HBITMAP dib = nullptr;
    void* bits = nullptr;
    CreateDIBSection32(8, -8, &dib, &bits);
    std::fill_n(static_cast<uint32_t*>(bits), 64, 0xFF000000u | kPicture);
    SaveBitmapAsPng(dib, W(m_folder / "pic.png").c_str());
    DeleteObject(dib);
    txtest::WriteFile(m_folder / "about.html", kPage);
    fs::path bin = txtest::MakeDir("bin");
    txtest::WriteFile(bin / "xdg-open", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" + Log() +
                                            ".tmp\"\nmv \"" + Log() + ".tmp\" \"" + Log() + "\"\n");
    chmod((bin / "xdg-open").c_str(), 0755);
    setenv("PATH", (bin.string() + ":/usr/bin:/bin").c_str(), 1);
  }
  static std::u16string W(const fs::path& p) { return tx::FromUtf8(p.string()); }
  std::string Log() { return (txtest::SandboxDir() / "xdg-open.args").string(); }
  std::string Opened() {
    for (int i = 0; i < 1000 && !fs::exists(Log()); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return fs::exists(Log()) ? txtest::ReadFile(Log()) : "";
  }
  void Make(const CRect& rc = CRect(10, 10, 310, 230)) {
    ASSERT_TRUE(m_html.Create(rc, m_host.get(), TRUE));
    m_html.ShowWindow(SW_SHOW);
  }
  // How many pixels of the control's render lie near a colour, and the first of them.
  int Count(uint32_t rgb, POINT* first = nullptr, int tolerance = 0x28) {
    tx::RunUntilIdle();
    tx::RenderedWindow r = tx::RenderWindow(m_html.GetSafeHwnd());
    int n = 0;
    for (int y = 0; y < r.height; ++y) {
      for (int x = 0; x < r.width; ++x) {
        if (!Near(r.At(x, y), rgb, tolerance)) continue;
        if (n++ == 0 && first) *first = POINT{x, y};
      }
    }
    return n;
  }
  fs::path m_folder;
  CHtmlCtrl m_html;
};

TEST_F(HtmlCtrlTest, ShowsStyledTextAPictureAndALink) {
  Make();
  EXPECT_EQ(m_html.GetReadyState(), READYSTATE_UNINITIALIZED);
  m_html.Navigate2(W(m_folder / "about.html").c_str());
  EXPECT_EQ(m_html.GetReadyState(), READYSTATE_COMPLETE);
  EXPECT_GT(Count(kTitle), 30) << "the heading in its colour";
  EXPECT_EQ(Count(kBox, nullptr, 0), 40 * 20) << "the styled box, exactly its size";
  EXPECT_EQ(Count(kPicture, nullptr, 0), 24 * 16) << "the picture, scaled to its given size";
  EXPECT_GT(Count(kLink), 20) << "the link in the link colour";
  EXPECT_GT(Count(0xFFFFFF), 300 * 220 / 2) << "the page's white";
  EXPECT_EQ(m_html.GetLocationURL().Left(8), CString(u"file:///"));
}

TEST_F(HtmlCtrlTest, ALinkClickHandsTheAddressToTheDesktopAsOneArgument) {
  Make();
  m_html.Navigate2(W(m_folder / "about.html").c_str());
  POINT at{};
  ASSERT_GT(Count(kLink, &at), 0);
  CRect rc;
  m_html.GetWindowRect(&rc);
  m_host->ScreenToClient(&rc);
  Mouse(WM_LBUTTONDOWN, rc.left + at.x, rc.top + at.y);
  Mouse(WM_LBUTTONUP, rc.left + at.x, rc.top + at.y);
  EXPECT_EQ(Opened(), "https://example.org/help?a=1&b=$(touch x)\n");
  EXPECT_FALSE(fs::exists("x"));
}

TEST_F(HtmlCtrlTest, RelativeLinksBecomeFileAddressesAndScriptsAreNotOpened) {
  txtest::WriteFile(m_folder / "links.html",
                    "<a href=\"javascript:alert(1)\" style=\"display:block;height:40px\">script</a>"
                    "<a href=\"-rf;touch x.html\" style=\"display:block;height:40px\">local</a>");
  Make();
  m_html.Navigate2(W(m_folder / "links.html").c_str());
  CRect rc;
  m_html.GetWindowRect(&rc);
  m_host->ScreenToClient(&rc);
  Mouse(WM_LBUTTONDOWN, rc.left + 20, rc.top + 20);
  Mouse(WM_LBUTTONUP, rc.left + 20, rc.top + 20);
  tx::RunUntilIdle();
  EXPECT_FALSE(fs::exists(Log())) << "a script address opens nothing";
  Mouse(WM_LBUTTONDOWN, rc.left + 20, rc.top + 60);
  Mouse(WM_LBUTTONUP, rc.left + 20, rc.top + 60);
  std::string opened = Opened();
  EXPECT_EQ(opened.rfind("file://", 0), 0u) << opened;
  EXPECT_NE(opened.find("/-rf%3Btouch%20x.html\n"), std::string::npos) << opened;
  EXPECT_FALSE(fs::exists("x.html"));
}

TEST_F(HtmlCtrlTest, ARightClickIsEatenAndALeftClickActivates) {
  Make();
  m_html.Navigate2(u"about:blank");
  txtest::CColourHost other(RGB(0, 0, 0));
  ASSERT_TRUE(other.CreateEx(0, nullptr, u"other", WS_POPUP | WS_VISIBLE, 700, 500, 40, 40, nullptr, nullptr));
  other.SetForegroundWindow();
  Mouse(WM_RBUTTONDOWN, 100, 100);
  Mouse(WM_RBUTTONUP, 100, 100);
  EXPECT_EQ(::GetForegroundWindow(), other.GetSafeHwnd()) << "the right click did not activate";
  Mouse(WM_LBUTTONDOWN, 100, 100);
  Mouse(WM_LBUTTONUP, 100, 100);
  EXPECT_EQ(::GetForegroundWindow(), m_host->GetSafeHwnd());
  EXPECT_EQ(m_html.SendMessage(WM_MOUSEACTIVATE, 0, MAKELONG(HTCLIENT, WM_RBUTTONDOWN)), MA_NOACTIVATEANDEAT);
  other.DestroyWindow();
}

TEST_F(HtmlCtrlTest, TheBrowserSitsTwoPixelsOutsideTheViewAndTakesNoDrops) {
  Make(CRect(20, 20, 220, 120));
  EXPECT_EQ(m_html.GetDlgCtrlID(), 0xE900);
  EXPECT_EQ(m_html.GetStyle() & WS_CAPTION, 0u);
  EXPECT_EQ(m_html.GetLeft(), -2);
  EXPECT_EQ(m_html.GetTop(), -2);
  EXPECT_EQ(m_html.GetWidth(), 204);
  EXPECT_EQ(m_html.GetHeight(), 104);
  EXPECT_FALSE(m_html.GetRegisterAsDropTarget());
  m_html.SetSilent(TRUE);
  EXPECT_TRUE(m_html.GetSilent());
  m_html.Navigate2(u"about:blank");
  EXPECT_FALSE(tx::DropFiles(POINT{kLeft + 100, kTop + 60}, {W(m_folder / "about.html")}));
  EXPECT_EQ(m_html.GetLocationURL(), CString(u"about:blank"));

  // A plain view takes a dropped page.
  auto* pView = new CHtmlView;  // deletes itself with its window
  ASSERT_TRUE(pView->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 130, 100, 230), m_host.get(), 9));
  EXPECT_TRUE(tx::DropFiles(POINT{kLeft + 50, kTop + 180}, {W(m_folder / "about.html")}));
  tx::RunUntilIdle();
  EXPECT_NE(pView->GetLocationURL().Find(u"about.html"), -1);
  pView->DestroyWindow();
}

TEST_F(HtmlCtrlTest, KeyMenuCursorAndContextMessagesAreNotTranslated) {
  Make();
  HWND browser = m_html.GetBrowserWnd()->GetSafeHwnd();
  for (UINT message : {WM_KEYDOWN, WM_KEYUP, WM_CHAR, WM_GETDLGCODE, WM_CONTEXTMENU, WM_SETCURSOR, WM_INITMENU,
                       WM_INITMENUPOPUP, WM_ENTERMENULOOP}) {
    MSG msg{browser, message, VK_DOWN, 0, 0, {}};
    EXPECT_FALSE(m_html.PreTranslateMessage(&msg)) << std::hex << message;
  }
  // The plain view does take the browser's keys.
  auto* pView = new CHtmlView;
  ASSERT_TRUE(pView->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 50, 50), m_host.get(), 9));
  MSG key{pView->GetBrowserWnd()->GetSafeHwnd(), WM_KEYDOWN, VK_DOWN, 0, 0, {}};
  EXPECT_TRUE(pView->PreTranslateMessage(&key));
  pView->DestroyWindow();
}

TEST_F(HtmlCtrlTest, MissingHugeAndMalformedPagesShowAPlainPage) {
  Make();
  int all = 300 * 220;
  const auto white = [&] { return Count(0xFFFFFF, nullptr, 0); };
  m_html.Navigate2(W(m_folder / "missing.html").c_str());
  EXPECT_EQ(m_html.GetReadyState(), READYSTATE_COMPLETE);
  EXPECT_EQ(white(), all);

  std::string huge = "<p style=\"color:#C02020\">";
  huge.append(tx::html::kMaxDocumentBytes, 'x');
  txtest::WriteFile(m_folder / "huge.html", huge);
  m_html.Navigate2(W(m_folder / "huge.html").c_str());
  EXPECT_EQ(white(), all) << "too large to read";

  txtest::WriteFile(m_folder / "broken.html",
                    "<html><body><table><tr><td><p><b><i style=\"color:#C02020;font-size:30px\">Still here"
                    "</div></table></span><img src=\"nothing.png\"><img src=\"pic.png\" onerror=\"x\"><<<>>>&bogus;");
  m_html.Navigate2(W(m_folder / "broken.html").c_str());
  EXPECT_GT(Count(kTitle), 20) << "what the parser makes of it";

  std::string deep;
  for (int i = 0; i < 20000; ++i) deep += "<div>";
  deep += "deep";
  txtest::WriteFile(m_folder / "deep.html", deep);
  m_html.Navigate2(W(m_folder / "deep.html").c_str());
  tx::RunUntilIdle();
  m_html.Navigate2(u"about:blank");
  EXPECT_EQ(white(), all);
}

// One HTTP answer for each connection, on a loopback port of its own.
class LoopbackServer {
 public:
  explicit LoopbackServer(std::string body) : m_body(std::move(body)) {
    m_fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    getsockname(m_fd, reinterpret_cast<sockaddr*>(&addr), &len);
    m_port = ntohs(addr.sin_port);
    listen(m_fd, 4);
    m_thread = std::thread([this] {
      for (;;) {
        int c = accept(m_fd, nullptr, nullptr);
        if (c < 0 || m_stop) {
          if (c >= 0) close(c);
          return;
        }
        ++m_requests;
        char buffer[4096];
        (void)!read(c, buffer, sizeof buffer);
        std::string answer = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\nContent-Length: " +
                             std::to_string(m_body.size()) + "\r\n\r\n" + m_body;
        (void)!write(c, answer.data(), answer.size());
        close(c);
      }
    });
  }
  ~LoopbackServer() {
    m_stop = true;
    shutdown(m_fd, SHUT_RDWR);
    close(m_fd);
    m_thread.join();
  }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/about.html"; }
  int Requests() const { return m_requests; }

 private:
  std::string m_body;
  int m_fd = -1;
  int m_port = 0;
  std::atomic<bool> m_stop{false};
  std::atomic<int> m_requests{0};
  std::thread m_thread;
};

void AllowOnline(BOOL allow) {
  CRegValueBinary value(HKEY_CURRENT_USER, GetWebcamRegKey(), u"ConnectForUpdate", FALSE);
  value.SetValue(allow);
  ASSERT_TRUE(value.Write());
}

TEST_F(HtmlCtrlTest, AnHttpPageArrivesWhenTheSettingAllowsGoingOnline) {
  AllowOnline(TRUE);
  LoopbackServer server("<h1 style=\"color:#C02020\">From the network</h1>");
  Make();
  m_html.Navigate2(tx::FromUtf8(server.Url()).c_str());
  for (int i = 0; i < 1000 && m_html.GetReadyState() != READYSTATE_COMPLETE; ++i) tx::RunMessagesFor(10);
  ASSERT_EQ(m_html.GetReadyState(), READYSTATE_COMPLETE);
  EXPECT_EQ(server.Requests(), 1);
  EXPECT_GT(Count(kTitle), 30);
}

TEST_F(HtmlCtrlTest, WithoutTheSettingNoRequestIsMade) {
  AllowOnline(FALSE);
  LoopbackServer server("<h1 style=\"color:#C02020\">From the network</h1>");
  Make();
  m_html.Navigate2(tx::FromUtf8(server.Url()).c_str());
  EXPECT_EQ(m_html.GetReadyState(), READYSTATE_COMPLETE);
  EXPECT_EQ(Count(kTitle), 0);
  EXPECT_EQ(server.Requests(), 0);
}

}  // namespace
