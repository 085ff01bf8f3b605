#include <gtest/gtest.h>

#include "platform/user/user.h"
#include "tests/platform/dshow/graph_helpers.h"

namespace {

class CTestPage : public CBasePropertyPage {
 public:
  CTestPage() : CBasePropertyPage(u"Test page", nullptr, 106, 101) {}
  HRESULT OnConnect(IUnknown* object) override {
    connected = object;
    return S_OK;
  }
  HRESULT OnDisconnect() override {
    connected = nullptr;
    return S_OK;
  }
  HRESULT OnActivate() override {
    ++activated;
    return S_OK;
  }
  HRESULT OnApplyChanges() override {
    ++applied;
    return S_OK;
  }
  INT_PTR OnReceiveMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_INITDIALOG) ++initialised;
    if (message == WM_APP) SetDirty();
    return CBasePropertyPage::OnReceiveMessage(hwnd, message, wParam, lParam);
  }
  IUnknown* connected = nullptr;
  int activated = 0;
  int initialised = 0;
  int applied = 0;
};

class Site : public IPropertyPageSite {
 public:
  HRESULT QueryInterface(REFIID, void** ppv) override {
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT OnStatusChange(DWORD flags) override {
    lastStatus = flags;
    return S_OK;
  }
  HRESULT GetLocaleID(LCID*) override { return E_NOTIMPL; }
  HRESULT GetPageContainer(IUnknown**) override { return E_NOTIMPL; }
  HRESULT TranslateAccelerator(MSG*) override { return E_NOTIMPL; }
  DWORD lastStatus = 0;
};

TEST(PropertyPageTest, ConnectsActivatesAndAppliesOnlyWhenDirty) {
  auto* page = new CTestPage;
  CComPtr<IPropertyPage> iface;
  ASSERT_EQ(page->NonDelegatingQueryInterface(IID_IPropertyPage, reinterpret_cast<void**>(&iface)), S_OK);
  RECT rect{0, 0, 200, 100};
  EXPECT_EQ(iface->Activate(nullptr, &rect, FALSE), E_UNEXPECTED) << "no object yet";

  Site site;
  ASSERT_EQ(iface->SetPageSite(&site), S_OK);
  CComPtr<IBaseFilter> filter = Create(CLSID_NullRenderer);
  IUnknown* objects[] = {filter};
  ASSERT_EQ(iface->SetObjects(1, objects), S_OK);
  EXPECT_EQ(page->connected, static_cast<IUnknown*>(filter));

  ASSERT_EQ(iface->Activate(nullptr, &rect, FALSE), S_OK);
  EXPECT_EQ(page->initialised, 1);
  EXPECT_EQ(page->activated, 1);
  EXPECT_EQ(iface->Apply(), S_OK);
  EXPECT_EQ(page->applied, 0) << "a clean page applies nothing";

  SendMessageW(page->PageWindow(), WM_APP, 0, 0);
  EXPECT_EQ(site.lastStatus, PROPPAGESTATUS_DIRTY);
  EXPECT_EQ(iface->IsPageDirty(), S_OK);
  EXPECT_EQ(iface->Apply(), S_OK);
  EXPECT_EQ(page->applied, 1);
  EXPECT_EQ(iface->IsPageDirty(), S_FALSE);

  PROPPAGEINFO info{};
  ASSERT_EQ(iface->GetPageInfo(&info), S_OK);
  EXPECT_GT(info.size.cx, 0);
  CoTaskMemFree(info.pszTitle);

  EXPECT_EQ(iface->Deactivate(), S_OK);
  EXPECT_EQ(iface->Deactivate(), E_UNEXPECTED);
  ASSERT_EQ(iface->SetObjects(0, nullptr), S_OK);
  EXPECT_EQ(page->connected, nullptr);
  ASSERT_EQ(iface->SetPageSite(nullptr), S_OK);
}

}  // namespace
