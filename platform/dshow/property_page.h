// The base property page object: a page site, the objects it edits, a dirty flag, and a dialog
// made from the module's dialog template when activated, whose messages go to OnReceiveMessage
// (nonzero: handled).
#pragma once

#include <optional>

#include "platform/dshow/combase.h"
#include "platform/user/controls_dialog.h"

class CBasePropertyPage : public IPropertyPage, public CUnknown {
 public:
  // The title is string resource titleId and the dialog template dialogId of the module that
  // holds the page.
  CBasePropertyPage(LPCTSTR name, LPUNKNOWN outer, int dialogId, int titleId);
  ~CBasePropertyPage() override;

  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  virtual HRESULT OnConnect(IUnknown* object) { return S_OK; }
  virtual HRESULT OnDisconnect() { return S_OK; }
  virtual HRESULT OnActivate() { return S_OK; }
  virtual HRESULT OnDeactivate() { return S_OK; }
  virtual HRESULT OnApplyChanges() { return S_OK; }
  virtual INT_PTR OnReceiveMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

  // IPropertyPage
  HRESULT SetPageSite(IPropertyPageSite* site) override;
  HRESULT Activate(HWND parent, LPCRECT rect, BOOL modal) override;
  HRESULT Deactivate() override;
  HRESULT GetPageInfo(PROPPAGEINFO* info) override;
  HRESULT SetObjects(ULONG count, IUnknown** objects) override;
  HRESULT Show(UINT cmdShow) override;
  HRESULT Move(LPCRECT rect) override;
  HRESULT IsPageDirty() override { return m_bDirty ? S_OK : S_FALSE; }
  HRESULT Apply() override;
  HRESULT Help(LPCOLESTR) override { return E_NOTIMPL; }
  HRESULT TranslateAccelerator(MSG*) override { return E_NOTIMPL; }

  HWND PageWindow() const { return m_hwnd; }

 protected:
  // Marks the page changed and tells the site.
  void SetDirty();
  void SetResourceModule(HINSTANCE module) { m_hInstance = module; }
  void SetPageSize(SIZE size) { m_PageSize = size; }
  // The page's dialog: the module's template of the dialog id; a page may build its own.
  virtual std::optional<DialogTemplate> LoadTemplate() const;
  // The page's tab title: the module's string of the title id.
  virtual std::u16string PageTitle() const;

  IPropertyPageSite* m_pPageSite = nullptr;
  HWND m_hwnd = nullptr;  // the page window while active
  HWND m_Dlg = nullptr;   // the same window, under the name dialog pages use
  BOOL m_bDirty = FALSE;
  int m_TitleId;
  int m_DialogId;
  bool m_bObjectSet = false;

 private:
  static INT_PTR DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  HINSTANCE ResourceModule() const;
  HINSTANCE m_hInstance;  // set by the page, else found from the page's own code
  SIZE m_PageSize{300, 200};
};
