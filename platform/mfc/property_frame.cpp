#include "platform/com/property_frame.h"

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "platform/base/wstr.h"
#include "platform/user/controls_basic.h"
#include "platform/user/controls_dialog.h"
#include "platform/user/user.h"

namespace {

constexpr int kApply = 0x3021;     // the Apply button's id in the system's frames
constexpr int kFirstTab = 0x3100;  // the tabs' ids, one per page in order
constexpr int kMargin = 8;
constexpr int kButtonWidth = 76;
constexpr int kButtonHeight = 24;
constexpr int kTabHeight = 24;
constexpr int kTabPadding = 16;

struct Frame;

// The site each page reports to: a page that becomes dirty enables Apply.
class PageSite final : public IPropertyPageSite {
 public:
  PageSite(Frame* frame, LCID lcid) : m_frame(frame), m_lcid(lcid) {}
  virtual ~PageSite() = default;
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IPropertyPageSite) {
      *ppv = static_cast<IPropertyPageSite*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++m_refs; }
  ULONG Release() override {
    ULONG n = --m_refs;
    if (n == 0) delete this;
    return n;
  }
  HRESULT OnStatusChange(DWORD flags) override;
  HRESULT GetLocaleID(LCID* lcid) override {
    if (!lcid) return E_POINTER;
    *lcid = m_lcid;
    return S_OK;
  }
  HRESULT GetPageContainer(IUnknown** container) override {
    if (container) *container = nullptr;
    return E_NOTIMPL;
  }
  HRESULT TranslateAccelerator(MSG*) override { return S_FALSE; }
  void Forget() { m_frame = nullptr; }

 private:
  std::atomic<ULONG> m_refs{1};
  Frame* m_frame;
  LCID m_lcid;
};

struct Frame {
  HWND dialog = nullptr;
  std::vector<IPropertyPage*> pages;
  std::vector<PageSite*> sites;
  std::vector<std::u16string> titles;
  RECT pageRect{};
  size_t shown = 0;
};

// A tab is as wide as its title in the dialog font, and no narrower than a button.
int TabWidth(const std::u16string& title) {
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  SIZE size{0, 0};
  GetTextExtentPoint32W(dc, title.c_str(), static_cast<int>(title.size()), &size);
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  return std::max<int>(kButtonWidth, size.cx + kTabPadding);
}

void ShowPage(Frame& f, size_t index) {
  if (index >= f.pages.size()) return;
  if (index != f.shown) f.pages[f.shown]->Show(SW_HIDE);
  f.shown = index;
  f.pages[index]->Show(SW_SHOW);
  CheckRadioButton(f.dialog, kFirstTab, kFirstTab + static_cast<int>(f.pages.size()) - 1,
                   kFirstTab + static_cast<int>(index));
}

HRESULT PageSite::OnStatusChange(DWORD flags) {
  if (m_frame && m_frame->dialog && (flags & PROPPAGESTATUS_DIRTY))
    EnableWindow(GetDlgItem(m_frame->dialog, kApply), TRUE);
  return S_OK;
}

void ApplyDirty(Frame& f) {
  for (IPropertyPage* page : f.pages)
    if (page->IsPageDirty() == S_OK) page->Apply();
  EnableWindow(GetDlgItem(f.dialog, kApply), FALSE);
}

INT_PTR FrameProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* f = reinterpret_cast<Frame*>(GetWindowLongPtrW(dialog, DWLP_USER));
  switch (message) {
    case WM_INITDIALOG: {
      SetWindowLongPtrW(dialog, DWLP_USER, lParam);
      f = reinterpret_cast<Frame*>(lParam);
      f->dialog = dialog;
      EnableWindow(GetDlgItem(dialog, kApply), FALSE);
      for (size_t i = 0; i < f->pages.size(); ++i) {
        f->pages[i]->Activate(dialog, &f->pageRect, TRUE);
        f->pages[i]->Show(i == 0 ? SW_SHOW : SW_HIDE);
      }
      CheckRadioButton(dialog, kFirstTab, kFirstTab + static_cast<int>(f->pages.size()) - 1, kFirstTab);
      return TRUE;
    }
    case WM_COMMAND: {
      if (!f || HIWORD(wParam) != BN_CLICKED) return FALSE;
      int id = LOWORD(wParam);
      if (id >= kFirstTab && id < kFirstTab + static_cast<int>(f->pages.size())) {
        ShowPage(*f, static_cast<size_t>(id - kFirstTab));
        return TRUE;
      }
      if (id == kApply) {
        ApplyDirty(*f);
        return TRUE;
      }
      if (id == IDOK) {
        ApplyDirty(*f);
        EndDialog(dialog, IDOK);
        return TRUE;
      }
      if (id == IDCANCEL) {
        EndDialog(dialog, IDCANCEL);
        return TRUE;
      }
      return FALSE;
    }
    default:
      return FALSE;
  }
}

}  // namespace

HRESULT OleCreatePropertyFrame(HWND owner, UINT x, UINT y, LPCOLESTR caption, ULONG objectCount,
                               IUnknown** objects, ULONG pageCount, const CLSID* pages, LCID lcid, DWORD,
                               LPVOID) {
  if ((objectCount && !objects) || (pageCount && !pages)) return E_POINTER;
  Frame frame;
  HRESULT firstFailure = S_OK;
  SIZE largest{0, 0};
  std::u16string title = caption ? caption : u"";
  for (ULONG i = 0; i < pageCount; ++i) {
    IPropertyPage* page = nullptr;
    HRESULT hr = CoCreateInstance(pages[i], nullptr, CLSCTX_INPROC_SERVER, IID_IPropertyPage,
                                  reinterpret_cast<void**>(&page));
    if (FAILED(hr) || !page) {
      if (firstFailure == S_OK) firstFailure = FAILED(hr) ? hr : E_FAIL;
      continue;
    }
    auto* site = new PageSite(&frame, lcid);
    page->SetPageSite(site);
    if (objectCount) page->SetObjects(objectCount, objects);
    PROPPAGEINFO info{sizeof(info), nullptr, {0, 0}, nullptr, nullptr, 0};
    std::u16string pageTitle;
    if (SUCCEEDED(page->GetPageInfo(&info))) {
      largest.cx = std::max(largest.cx, info.size.cx);
      largest.cy = std::max(largest.cy, info.size.cy);
      if (info.pszTitle) pageTitle = info.pszTitle;
      if (frame.pages.empty() && info.pszTitle && title.empty()) title = info.pszTitle;
      CoTaskMemFree(info.pszTitle);
      CoTaskMemFree(info.pszDocString);
      CoTaskMemFree(info.pszHelpFile);
    }
    frame.pages.push_back(page);
    frame.sites.push_back(site);
    frame.titles.push_back(pageTitle.empty() ? u"Page " + tx::FromUtf8(std::to_string(frame.pages.size()))
                                             : pageTitle);
  }
  if (frame.pages.empty()) return pageCount ? firstFailure : S_OK;

  // A row of tabs, one per page, over the page area, then the buttons.
  int tabsWidth = 0;
  std::vector<int> tabWidths;
  for (const std::u16string& t : frame.titles) tabsWidth += tabWidths.emplace_back(TabWidth(t));
  int width =
      std::max<LONG>(std::max<LONG>(largest.cx, tabsWidth), 3 * kButtonWidth + 2 * kMargin) + 2 * kMargin;
  int height = kTabHeight + largest.cy + 3 * kMargin + kButtonHeight;
  int pageTop = kMargin + kTabHeight;
  frame.pageRect = RECT{kMargin, pageTop, kMargin + largest.cx, pageTop + largest.cy};
  DialogTemplate t;
  t.caption = title;
  t.width = width;
  t.height = height;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
  for (size_t i = 0, left = kMargin; i < frame.pages.size(); left += static_cast<size_t>(tabWidths[i]), ++i) {
    auto x = static_cast<LONG>(left);
    t.controls.push_back(
        {u"BUTTON", kFirstTab + static_cast<int>(i), RECT{x, kMargin, x + tabWidths[i], kMargin + kTabHeight},
         static_cast<DWORD>(BS_AUTORADIOBUTTON | BS_PUSHLIKE | (i == 0 ? WS_GROUP | WS_TABSTOP : 0)),
         frame.titles[i]});
  }
  int top = height - kMargin - kButtonHeight;
  int right = width - kMargin;
  const std::pair<int, LPCWSTR> buttons[] = {{IDOK, u"OK"}, {IDCANCEL, u"Cancel"}, {kApply, u"&Apply"}};
  for (int i = 0; i < 3; ++i) {
    int left = right - (3 - i) * kButtonWidth - (2 - i) * kMargin;
    t.controls.push_back(
        {u"BUTTON", buttons[i].first, RECT{left, top, left + kButtonWidth, top + kButtonHeight},
         static_cast<DWORD>(WS_TABSTOP | (i == 0 ? BS_DEFPUSHBUTTON | WS_GROUP : BS_PUSHBUTTON)),
         buttons[i].second});
  }
  (void)x;
  (void)y;
  tx::DialogBoxFromTemplate(std::move(t), owner, FrameProc, reinterpret_cast<LPARAM>(&frame));

  for (size_t i = 0; i < frame.pages.size(); ++i) {
    IPropertyPage* page = frame.pages[i];
    page->Deactivate();
    page->SetObjects(0, nullptr);
    page->SetPageSite(nullptr);
    page->Release();
    frame.sites[i]->Forget();
    frame.sites[i]->Release();
  }
  return S_OK;
}
