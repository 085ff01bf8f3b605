// The property frame over the pages an object names through ISpecifyPropertyPages: each page gets
// its site and the objects, is activated in the frame, and OK applies a dirty page before
// everything is let go.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "platform/com/propertyframe.h"
#include "platform/mfc/mfc.h"

namespace {

TX_GUID(CLSID_TxFakePage, 0x6A1C0B7E, 0x2F4D, 0x4E51, 0x9B, 0x30, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66);

std::vector<std::string> g_calls;
IPropertyPageSite* g_site = nullptr;
HWND g_parent = nullptr;

class FakePage final : public IPropertyPage {
 public:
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
    static const char16_t kTitle[] = u"Set Property";
    info->pszTitle = static_cast<LPOLESTR>(CoTaskMemAlloc(sizeof kTitle));
    std::copy(std::begin(kTitle), std::end(kTitle), info->pszTitle);
    return S_OK;
  }
  HRESULT SetObjects(ULONG count, IUnknown**) override {
    g_calls.push_back("objects " + std::to_string(count));
    return S_OK;
  }
  HRESULT Show(UINT) override { return S_OK; }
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
  std::atomic<ULONG> m_refs{1};
};

FakePage* g_page = nullptr;

class FakeFactory final : public IClassFactory {
 public:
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
    g_page = new FakePage;
    HRESULT hr = g_page->QueryInterface(riid, ppv);
    g_page->Release();
    return hr;
  }
  HRESULT LockServer(BOOL) override { return S_OK; }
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

}  // namespace
