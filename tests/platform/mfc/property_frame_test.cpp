// The property frame over the pages an object names through ISpecifyPropertyPages: each page gets
// its site and the objects, is activated in the frame, and OK applies a dirty page before
// everything is let go.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "platform/com/property_frame.h"
#include "platform/mfc/mfc.h"

namespace {

TX_GUID(CLSID_TxFakePage, 0x6A1C0B7E, 0x2F4D, 0x4E51, 0x9B, 0x30, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66);
TX_GUID(CLSID_TxOtherPage, 0x6A1C0B7F, 0x2F4D, 0x4E51, 0x9B, 0x30, 0x11, 0x22, 0x33, 0x44, 0x55, 0x67);

std::vector<std::string> g_calls;
std::vector<std::pair<std::u16string, UINT>> g_shows;  // page title, SW_SHOW or SW_HIDE
IPropertyPageSite* g_site = nullptr;
HWND g_parent = nullptr;

class FakePage final : public IPropertyPage {
 public:
  explicit FakePage(std::u16string title) : m_title(std::move(title)) {}
  virtual ~FakePage() = default;
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown || riid == IID_IPropertyPage) {
      *ppv = static_cast<IPropertyPage*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++m_refs; }
  ULONG Release() override {
    ULONG n = --m_refs;
    if (n == 0) {
      g_calls.push_back("deleted");
      delete this;
    }
    return n;
  }
  HRESULT SetPageSite(IPropertyPageSite* site) override {
    g_calls.push_back(site ? "site" : "no site");
    if (site) site->AddRef();
    if (g_site) g_site->Release();
    g_site = site;
    return S_OK;
  }
  HRESULT Activate(HWND parent, LPCRECT, BOOL modal) override {
    g_calls.push_back(modal ? "activate modal" : "activate");
    g_parent = parent;
    return S_OK;
  }
  HRESULT Deactivate() override {
    g_calls.push_back("deactivate");
    return S_OK;
  }
  HRESULT GetPageInfo(PROPPAGEINFO* info) override {
    info->size = SIZE{240, 120};
    info->pszTitle = static_cast<LPOLESTR>(CoTaskMemAlloc((m_title.size() + 1) * sizeof(WCHAR)));
    std::copy(m_title.c_str(), m_title.c_str() + m_title.size() + 1, info->pszTitle);
    return S_OK;
  }
  HRESULT SetObjects(ULONG count, IUnknown**) override {
    g_calls.push_back("objects " + std::to_string(count));
    return S_OK;
  }
  HRESULT Show(UINT show) override {
    g_shows.emplace_back(m_title, show);
    return S_OK;
  }
  HRESULT Move(LPCRECT) override { return S_OK; }
  HRESULT IsPageDirty() override { return m_dirty ? S_OK : S_FALSE; }
  HRESULT Apply() override {
    g_calls.push_back("apply");
    m_dirty = false;
    return S_OK;
  }
  HRESULT Help(LPCOLESTR) override { return E_NOTIMPL; }
  HRESULT TranslateAccelerator(MSG*) override { return E_NOTIMPL; }
  bool m_dirty = false;

 private:
  std::u16string m_title;
  std::atomic<ULONG> m_refs{1};
};

FakePage* g_page = nullptr;

class FakeFactory final : public IClassFactory {
 public:
  explicit FakeFactory(std::u16string title = u"Set Property") : m_title(std::move(title)) {}
  virtual ~FakeFactory() = default;
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown || riid == IID_IClassFactory) {
      *ppv = static_cast<IClassFactory*>(this);
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
    if (outer) return CLASS_E_NOAGGREGATION;
    g_page = new FakePage(m_title);
    HRESULT hr = g_page->QueryInterface(riid, ppv);
    g_page->Release();
    return hr;
  }
  HRESULT LockServer(BOOL) override { return S_OK; }

 private:
  std::u16string m_title;
};

// An object that names the fake page, as a filter does.
class FakeFilter final : public ISpecifyPropertyPages {
 public:
  virtual ~FakeFilter() = default;
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown || riid == IID_ISpecifyPropertyPages) {
      *ppv = static_cast<ISpecifyPropertyPages*>(this);
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT GetPages(CAUUID* pages) override {
    pages->cElems = 1;
    pages->pElems = static_cast<GUID*>(CoTaskMemAlloc(sizeof(GUID)));
    pages->pElems[0] = CLSID_TxFakePage;
    return S_OK;
  }
};

TEST(PropertyFrame, OkAppliesTheDirtyPageAndLetsEverythingGo) {
  CoInitialize(nullptr);
  FakeFactory factory;
  DWORD cookie = 0;
  ASSERT_EQ(
      CoRegisterClassObject(CLSID_TxFakePage, &factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie),
      S_OK);
  FakeFilter filter;
  ISpecifyPropertyPages* specify = nullptr;
  ASSERT_EQ(filter.QueryInterface(IID_ISpecifyPropertyPages, reinterpret_cast<void**>(&specify)), S_OK);
  CAUUID pages{};
  ASSERT_EQ(specify->GetPages(&pages), S_OK);

  // While the frame runs: the page turns dirty, then the user presses OK.
  SetTimer(nullptr, 0, 10, [](HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    g_page->m_dirty = true;
    g_site->OnStatusChange(PROPPAGESTATUS_DIRTY);
    HWND frame = g_parent;
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(frame, 0x3021))) << "Apply is enabled by the dirty page";
    WCHAR title[64];
    GetWindowTextW(frame, title, 64);
    EXPECT_EQ(std::u16string(title), u"Set Property");
    PostMessageW(GetDlgItem(frame, IDOK), BM_CLICK, 0, 0);
  });
  IUnknown* objects[] = {specify};
  HRESULT hr =
      OleCreatePropertyFrame(nullptr, 0, 0, nullptr, 1, objects, pages.cElems, pages.pElems, 0, 0, nullptr);
  CoTaskMemFree(pages.pElems);
  EXPECT_EQ(hr, S_OK);
  std::vector<std::string> want{"site",       "objects 1", "activate modal", "apply",
                                "deactivate", "objects 0", "no site",        "deleted"};
  EXPECT_EQ(g_calls, want);
  EXPECT_EQ(g_site, nullptr);
  CoRevokeClassObject(cookie);

  CLSID unknown = CLSID_TxFakePage;
  EXPECT_EQ(OleCreatePropertyFrame(nullptr, 0, 0, nullptr, 0, nullptr, 1, &unknown, 0, 0, nullptr),
            REGDB_E_CLASSNOTREG);
  CoUninitialize();
}

// The frame's tab of the page with this title, found as a user would: by its text.
HWND TabOf(HWND frame, const std::u16string& title) {
  for (HWND child = GetWindow(frame, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    WCHAR text[64] = {};
    GetWindowTextW(child, text, 64);
    if (title == text) return child;
  }
  return nullptr;
}

TEST(PropertyFrame, EveryPageHasATabThatShowsIt) {
  CoInitialize(nullptr);
  FakeFactory capture(u"Capture"), enhance(u"Enhance");
  DWORD cookies[2] = {};
  ASSERT_EQ(CoRegisterClassObject(CLSID_TxFakePage, &capture, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                                  &cookies[0]),
            S_OK);
  ASSERT_EQ(CoRegisterClassObject(CLSID_TxOtherPage, &enhance, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                                  &cookies[1]),
            S_OK);
  g_shows.clear();
  SetTimer(nullptr, 0, 10, [](HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    HWND frame = g_parent;
    HWND first = TabOf(frame, u"Capture"), second = TabOf(frame, u"Enhance");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(SendMessageW(first, BM_GETCHECK, 0, 0), BST_CHECKED)
        << "the first page's tab is the current one";
    RECT a, b;
    GetWindowRect(first, &a);
    GetWindowRect(second, &b);
    EXPECT_EQ(a.top, b.top) << "tabs stand in a row";
    EXPECT_LE(a.right, b.left);
    g_shows.clear();
    SendMessageW(second, BM_CLICK, 0, 0);
    EXPECT_EQ(g_shows,
              (std::vector<std::pair<std::u16string, UINT>>{{u"Capture", SW_HIDE}, {u"Enhance", SW_SHOW}}));
    EXPECT_EQ(SendMessageW(second, BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_EQ(SendMessageW(first, BM_GETCHECK, 0, 0), BST_UNCHECKED);
    SendMessageW(second, BM_CLICK, 0, 0);
    EXPECT_EQ(g_shows.size(), 3u) << "the shown page's tab shows it again, hiding nothing";
    SendMessageW(first, BM_CLICK, 0, 0);
    EXPECT_EQ(g_shows.back(), (std::pair<std::u16string, UINT>{u"Capture", SW_SHOW}));
    PostMessageW(GetDlgItem(frame, IDCANCEL), BM_CLICK, 0, 0);
  });
  CLSID pages[] = {CLSID_TxFakePage, CLSID_TxOtherPage};
  EXPECT_EQ(OleCreatePropertyFrame(nullptr, 0, 0, u"Filter", 0, nullptr, 2, pages, 0, 0, nullptr), S_OK);
  EXPECT_FALSE(g_shows.empty());
  for (DWORD cookie : cookies) CoRevokeClassObject(cookie);
  CoUninitialize();
}

}  // namespace
