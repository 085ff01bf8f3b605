#include "platform/com/propertyframe.h"

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "platform/user/controls_basic.h"
#include "platform/user/controls_dialog.h"
#include "platform/user/user.h"

namespace {

constexpr int kApply = 0x3021;  // the Apply button's id in the system's frames
constexpr int kMargin = 8;
constexpr int kButtonWidth = 76;
constexpr int kButtonHeight = 24;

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
  RECT pageRect{};
};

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
      return TRUE;
    }
    case WM_COMMAND: {
      if (!f || HIWORD(wParam) != BN_CLICKED) return FALSE;
      int id = LOWORD(wParam);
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
    if (SUCCEEDED(page->GetPageInfo(&info))) {
      largest.cx = std::max(largest.cx, info.size.cx);
      largest.cy = std::max(largest.cy, info.size.cy);
      if (frame.pages.empty() && info.pszTitle && title.empty()) title = info.pszTitle;
      CoTaskMemFree(info.pszTitle);
      CoTaskMemFree(info.pszDocString);
      CoTaskMemFree(info.pszHelpFile);
    }
    frame.pages.push_back(page);
    frame.sites.push_back(site);
  }
  if (frame.pages.empty()) return pageCount ? firstFailure : S_OK;

  int width = std::max<LONG>(largest.cx, 3 * kButtonWidth + 2 * kMargin) + 2 * kMargin;
  int height = largest.cy + 3 * kMargin + kButtonHeight;
  frame.pageRect = RECT{kMargin, kMargin, kMargin + largest.cx, kMargin + largest.cy};
  DialogTemplate t;
  t.caption = title;
  t.width = width;
  t.height = height;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
  int top = height - kMargin - kButtonHeight;
  int right = width - kMargin;
  const std::pair<int, LPCWSTR> buttons[] = {{IDOK, u"OK"}, {IDCANCEL, u"Cancel"}, {kApply, u"&Apply"}};
  for (int i = 0; i < 3; ++i) {
    int left = right - (3 - i) * kButtonWidth - (2 - i) * kMargin;
    t.controls.push_back(
        {u"BUTTON", buttons[i].first, RECT{left, top, left + kButtonWidth, top + kButtonHeight},
         static_cast<DWORD>(WS_TABSTOP | (i == 0 ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON)), buttons[i].second});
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
