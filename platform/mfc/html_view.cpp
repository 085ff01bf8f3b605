/*
 * Shows one HTML page in a browser child window, which a view creates, sizes and forwards its
 * calls to. Navigate drops the old page, then either loads a local file at once or, when remote
 * reading is allowed, starts a worker thread whose end is announced by a posted TX_WM_HTML_LOADED.
 * The page, scroll position and state are changed on the window's side; the worker writes only to
 * a shared Download record, which is read after the thread has been joined. Navigation asked for
 * before Create has made the browser is dropped.
 */
#include "platform/mfc/html_view.h"

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "platform/base/wstr.h"
#include "platform/html/html.h"
#include "platform/mfc/dc.h"
#include "platform/shell/execute.h"
#include "platform/user/desktop.h"
#include "platform/user/input.h"

namespace {

constexpr int kLineStep = 16;

// The schemes a link may hand to the desktop's browser.
bool OpensOutside(const std::string& address) {
  std::string lower;
  for (char c : address.substr(0, 8)) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const char* scheme : {"http://", "https://", "mailto:", "file://", "ftp://"})
    if (lower.rfind(scheme, 0) == 0) return true;
  return false;
}

// Shared by the window and its worker through shared_ptr. The url is set before the thread starts;
// body and ok are plain fields, so they may be read only after the join. Only cancel is used by
// both sides at once, hence the atomic.
struct Download {
  std::atomic<bool> cancel{false};
  std::string url;
  std::string body;
  bool ok = false;
};

}  // namespace

// The browser window: the page, its scroll position, and a remote read in progress.
class CHtmlBrowserWnd : public CWnd {
 public:
  ~CHtmlBrowserWnd() override { StopDownload(); }

  void Navigate(const std::u16string& address) {
    // The old worker must be joined before m_worker takes a new thread: assigning over a joinable
    // std::thread terminates the process.
    StopDownload();
    std::string target = tx::ToUtf8(address);
    m_location = target;
    m_scroll = 0;
    m_page.Clear();
    // A refused address or an unreadable file keeps this state with an empty page; an allowed
    // remote read replaces it with READYSTATE_LOADING below.
    m_state = READYSTATE_COMPLETE;
    if (target.empty() || target == "about:blank") {
      Relayout();
      return;
    }
    if (tx::html::IsRemote(target)) {
      if (!m_bRemote) {
        Relayout();
        return;
      }
      m_state = READYSTATE_LOADING;
      m_download = std::make_shared<Download>();
      m_download->url = target;
      std::shared_ptr<Download> job = m_download;
      HWND hwnd = m_hWnd;
      // A finished message of an earlier read may still sit in the queue. Its number then differs
      // from the new one, and the handler ignores it.
      WPARAM generation = ++m_generation;
      // The lambda captures copies and not this, so the worker never reaches into the window
      // object.
      m_worker = std::thread([job, hwnd, generation] {
        job->ok = tx::html::FetchRemote(job->url, job->cancel, &job->body);
        // Posted after a failed fetch too, as the handler is what takes the state out of
        // READYSTATE_LOADING.
        if (!job->cancel) ::PostMessageW(hwnd, TX_WM_HTML_LOADED, generation, 0);
      });
      Relayout();
      return;
    }
    std::string path = tx::html::FilePath(target);
    if (path.empty()) path = target;
    std::string text;
    if (tx::html::ReadLocalFile(path, tx::html::kMaxDocumentBytes, &text)) {
      // The location becomes a file URL only once the read has succeeded; otherwise it stays the
      // address as given.
      m_location = tx::html::FileUrl(path);
      m_page.Load(text, m_location);
    }
    Relayout();
  }

  // Waits on the calling thread until FetchRemote returns, so cancel is set before the join. With
  // no read in progress it does nothing, which lets Navigate, WM_DESTROY and the destructor all
  // call it.
  void StopDownload() {
    if (m_download) m_download->cancel = true;
    if (m_worker.joinable()) m_worker.join();
    m_download.reset();
  }

  void Relayout() {
    if (!m_hWnd) return;
    CRect rc;
    GetClientRect(&rc);
    m_page.Layout(rc.Width(), rc.Height());
    // Passing the current position clamps it again, since the new layout may have made the page
    // shorter.
    ScrollTo(m_scroll);
    Invalidate(FALSE);
  }

  void ScrollTo(int y) {
    CRect rc;
    GetClientRect(&rc);
    // A page 1000 high in a client area of 400 scrolls from 0 to 600. For a shorter page max gives
    // 0, which also keeps the bounds of clamp in order.
    int limit = std::max(0, m_page.Height() - rc.Height());
    m_scroll = std::clamp(y, 0, limit);
  }

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    switch (message) {
      case WM_PAINT: {
        CPaintDC dc(this);
        CRect rc;
        GetClientRect(&rc);
        m_page.Draw(dc.GetSafeHdc(), m_scroll, rc);
        return 0;
      }
      case WM_ERASEBKGND:
        // Claims the background as erased, leaving WM_PAINT to draw the whole client area without
        // a flash in between.
        return TRUE;
      case WM_SIZE:
        Relayout();
        return 0;
      case TX_WM_HTML_LOADED:
        // A page that arrives after the next navigation began belongs to nobody.
        if (m_download && wParam == m_generation) {
          // This copy keeps the result alive, because StopDownload resets m_download. The join
          // inside it also makes the worker's writes visible here.
          std::shared_ptr<Download> job = m_download;
          StopDownload();
          if (job->ok) m_page.Load(job->body, job->url);
          m_state = READYSTATE_COMPLETE;
          Relayout();
        }
        return 0;
      case WM_MOUSEWHEEL: {
        int delta = static_cast<SHORT>(HIWORD(wParam));
        // One notch forward is a delta of 120 and moves up 3 lines of 16, so position 100 becomes
        // 52; a delta of -120 gives 148.
        ScrollTo(m_scroll - delta / 120 * 3 * kLineStep);
        Invalidate(FALSE);
        return 0;
      }
      case WM_KEYDOWN: {
        CRect rc;
        GetClientRect(&rc);
        // Paging keeps one line step in common: a height of 400 moves 384. The lower bound keeps
        // the keys working in a very small window.
        int page = std::max(kLineStep, rc.Height() - kLineStep);
        int to = m_scroll;
        if (wParam == VK_UP) to -= kLineStep;
        if (wParam == VK_DOWN) to += kLineStep;
        if (wParam == VK_PRIOR) to -= page;
        if (wParam == VK_NEXT) to += page;
        if (wParam == VK_HOME) to = 0;
        // Goes past the last valid position on purpose; ScrollTo cuts it back to the limit.
        if (wParam == VK_END) to = m_page.Height();
        ScrollTo(to);
        Invalidate(FALSE);
        return 0;
      }
      case WM_MOUSEMOVE: {
        CPoint pt(lParam);
        // Adding m_scroll turns a client point into a page point. The answer is kept for
        // WM_SETCURSOR, whose parameters carry no mouse position.
        m_bOverLink = m_page.OverLink(pt.x, pt.y + m_scroll);
        break;
      }
      case WM_SETCURSOR:
        ::SetCursor(LoadCursorW(nullptr, m_bOverLink ? IDC_HAND : IDC_ARROW));
        return TRUE;
      case WM_LBUTTONDOWN:
        SetFocus();
        break;
      case WM_LBUTTONUP: {
        CPoint pt(lParam);
        std::string link = m_page.Click(pt.x, pt.y + m_scroll);
        // The address travels as one argument to the desktop's opener; nothing else runs.
        if (!link.empty() && OpensOutside(link))
          ShellExecuteW(m_hWnd, u"open", tx::FromUtf8(link).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
        return 0;
      }
      case WM_DROPFILES: {
        auto drop = reinterpret_cast<HDROP>(wParam);
        WCHAR name[MAX_PATH] = {};
        // Index 0 takes the first of the dropped files and leaves the others. The name is copied
        // out, so DragFinish can free the drop afterwards.
        if (DragQueryFileW(drop, 0, name, MAX_PATH)) Navigate(name);
        DragFinish(drop);
        return 0;
      }
      case WM_DESTROY:
        StopDownload();
        break;
      default:
        break;
    }
    return CWnd::WindowProc(message, wParam, lParam);
  }

  tx::html::Page m_page;
  std::string m_location;
  int m_scroll = 0;
  bool m_bOverLink = false;
  // Read when a navigation starts, so a change does not touch a page already loaded or being read.
  BOOL m_bRemote = FALSE;
  BOOL m_bDropTarget = TRUE;
  READYSTATE m_state = READYSTATE_UNINITIALIZED;
  std::shared_ptr<Download> m_download;
  std::thread m_worker;
  WPARAM m_generation = 0;
};

BEGIN_MESSAGE_MAP(CHtmlView, CWnd)
ON_WM_SIZE()
END_MESSAGE_MAP()

CHtmlView::CHtmlView() : m_pBrowser(nullptr), m_bSilent(FALSE), m_bRemoteContent(FALSE) {}

// PostNcDestroy deletes the view, so it must be made with new. Deleting the browser joins a worker
// that is still running; a null pointer is fine here.
CHtmlView::~CHtmlView() {
  delete m_pBrowser;
}

BOOL CHtmlView::Create(LPCWSTR lpszClassName, LPCWSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                       CWnd* pParentWnd, UINT nID, LPVOID pContext) {
  if (!CWnd::Create(lpszClassName, lpszWindowName, dwStyle, rect, pParentWnd, nID, pContext)) return FALSE;
  CRect rc;
  GetClientRect(&rc);
  m_pBrowser = new CHtmlBrowserWnd;
  m_pBrowser->m_bRemote = m_bRemoteContent;
  LPCWSTR szClass = AfxRegisterWndClass(CS_DBLCLKS, LoadCursorW(nullptr, IDC_ARROW));
  if (!m_pBrowser->CreateEx(0, szClass, u"", WS_CHILD | WS_VISIBLE | WS_TABSTOP, rc, this, 0)) {
    delete m_pBrowser;
    m_pBrowser = nullptr;
    return FALSE;
  }
  DragAcceptFiles(m_pBrowser->GetSafeHwnd(), TRUE);
  return TRUE;
}

void CHtmlView::OnSize(UINT, int cx, int cy) {
  // WM_SIZE can arrive while the view's own window is being created, before the browser exists. A
  // later resize makes the browser fill the view again, replacing a place set through SetLeft and
  // its companions.
  if (m_pBrowser && m_pBrowser->GetSafeHwnd()) m_pBrowser->MoveWindow(0, 0, cx, cy);
}

void CHtmlView::Navigate2(LPCWSTR lpszURL, DWORD, LPCWSTR, LPCWSTR, LPVOID, DWORD) {
  if (m_pBrowser) m_pBrowser->Navigate(lpszURL ? lpszURL : u"");
}

READYSTATE CHtmlView::GetReadyState() const {
  return m_pBrowser ? m_pBrowser->m_state : READYSTATE_UNINITIALIZED;
}

CString CHtmlView::GetLocationURL() const {
  return m_pBrowser ? CString(tx::FromUtf8(m_pBrowser->m_location).c_str()) : CString();
}

namespace {

CRect PlaceIn(const CWnd* pBrowser, const CWnd* pView) {
  CRect rc;
  if (!pBrowser || !pBrowser->GetSafeHwnd()) return rc;
  pBrowser->GetWindowRect(&rc);
  // GetWindowRect answers in screen coordinates, while MoveWindow on a child expects those of the
  // parent's client area.
  pView->ScreenToClient(&rc);
  return rc;
}

}  // namespace

long CHtmlView::GetLeft() const {
  return PlaceIn(m_pBrowser, this).left;
}
long CHtmlView::GetTop() const {
  return PlaceIn(m_pBrowser, this).top;
}
long CHtmlView::GetWidth() const {
  return PlaceIn(m_pBrowser, this).Width();
}
long CHtmlView::GetHeight() const {
  return PlaceIn(m_pBrowser, this).Height();
}

// Each of these setters reads the current place and passes the other three values back unchanged.
void CHtmlView::SetLeft(long n) {
  CRect rc = PlaceIn(m_pBrowser, this);
  if (m_pBrowser) m_pBrowser->MoveWindow(n, rc.top, rc.Width(), rc.Height());
}
void CHtmlView::SetTop(long n) {
  CRect rc = PlaceIn(m_pBrowser, this);
  if (m_pBrowser) m_pBrowser->MoveWindow(rc.left, n, rc.Width(), rc.Height());
}
void CHtmlView::SetWidth(long n) {
  CRect rc = PlaceIn(m_pBrowser, this);
  if (m_pBrowser) m_pBrowser->MoveWindow(rc.left, rc.top, n, rc.Height());
}
void CHtmlView::SetHeight(long n) {
  CRect rc = PlaceIn(m_pBrowser, this);
  if (m_pBrowser) m_pBrowser->MoveWindow(rc.left, rc.top, rc.Width(), n);
}

BOOL CHtmlView::GetRegisterAsDropTarget() const {
  return m_pBrowser ? m_pBrowser->m_bDropTarget : FALSE;
}

void CHtmlView::SetRegisterAsDropTarget(BOOL bNewValue) {
  if (!m_pBrowser) return;
  m_pBrowser->m_bDropTarget = bNewValue;
  DragAcceptFiles(m_pBrowser->GetSafeHwnd(), bNewValue);
}

void CHtmlView::SetRemoteContent(BOOL bAllow) {
  m_bRemoteContent = bAllow;
  if (m_pBrowser) m_pBrowser->m_bRemote = bAllow;
}

CWnd* CHtmlView::GetBrowserWnd() const {
  return m_pBrowser;
}

BOOL CHtmlView::PreTranslateMessage(MSG* pMsg) {
  if (m_pBrowser && pMsg && pMsg->hwnd == m_pBrowser->GetSafeHwnd() && pMsg->message >= WM_KEYFIRST &&
      pMsg->message <= WM_KEYLAST) {
    // Sent straight to the browser's window procedure. Answering TRUE then stops the message loop
    // from translating or dispatching the key a second time.
    m_pBrowser->SendMessage(pMsg->message, pMsg->wParam, pMsg->lParam);
    return TRUE;
  }
  return CWnd::PreTranslateMessage(pMsg);
}
