// The base property page.
#include "platform/dshow/property_page.h"

#include <cstring>

#include "platform/base/resource.h"
#include "platform/kernel/module.h"
#include "platform/user/controls_dialog.h"
#include "platform/user/messages.h"
#include "platform/user/window.h"

namespace {

LPOLESTR TaskString(const std::u16string& s) {
  auto* out = static_cast<LPOLESTR>(CoTaskMemAlloc((s.size() + 1) * sizeof(OLECHAR)));
  if (out) std::memcpy(out, s.c_str(), (s.size() + 1) * sizeof(OLECHAR));
  return out;
}

// The loader registers a module's strings with its own copy of the layer; a module that carries
// another copy (its own static one) finds them through its export instead.
int LoadModuleString(HINSTANCE module, UINT id, WCHAR* buf, int cch) {
  if (int n = LoadStringW(module, id, buf, cch)) return n;
  using LoadStringFn = int (*)(UINT, WCHAR*, int);
  auto load = reinterpret_cast<LoadStringFn>(GetProcAddress(module, "TxLoadStringW"));
  return load ? load(id, buf, cch) : 0;
}

}  // namespace

CBasePropertyPage::CBasePropertyPage(LPCTSTR name, LPUNKNOWN outer, int dialogId, int titleId)
    : CUnknown(name, outer),
      m_TitleId(titleId),
      m_DialogId(dialogId),
      m_hInstance(nullptr) {}

HINSTANCE CBasePropertyPage::ResourceModule() const {
  if (m_hInstance) return m_hInstance;
  // The resources are those of the module that defines the page: the one its vtable lies in
  // (the layer itself is shared by every module of the process).
  return tx::ModuleFromAddress(*reinterpret_cast<const void* const*>(this));
}

CBasePropertyPage::~CBasePropertyPage() {
  if (m_hwnd) {
    // The derived page is gone already; its window must not call back into it.
    SetWindowLongPtrW(m_hwnd, DWLP_USER, 0);
    DestroyWindow(m_hwnd);
  }
  if (m_pPageSite) m_pPageSite->Release();
}

HRESULT CBasePropertyPage::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == IID_IPropertyPage) return GetInterface(static_cast<IPropertyPage*>(this), ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

// Unhandled: the dialog manager does the default.
INT_PTR CBasePropertyPage::OnReceiveMessage(HWND, UINT, WPARAM, LPARAM) {
  return 0;
}

INT_PTR CBasePropertyPage::DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    auto* page = reinterpret_cast<CBasePropertyPage*>(lParam);
    SetWindowLongPtrW(hwnd, DWLP_USER, lParam);
    // The page's handlers read m_Dlg while WM_INITDIALOG is still being sent.
    page->m_hwnd = page->m_Dlg = hwnd;
  }
  auto* page = reinterpret_cast<CBasePropertyPage*>(GetWindowLongPtrW(hwnd, DWLP_USER));
  if (!page) return 0;
  return page->OnReceiveMessage(hwnd, message, wParam, lParam);
}

std::optional<DialogTemplate> CBasePropertyPage::LoadTemplate() const {
  return tx::LoadDialogTemplate(ResourceModule(), static_cast<UINT>(m_DialogId));
}

void CBasePropertyPage::SetDirty() {
  m_bDirty = TRUE;
  if (m_pPageSite) m_pPageSite->OnStatusChange(PROPPAGESTATUS_DIRTY);
}

HRESULT CBasePropertyPage::SetPageSite(IPropertyPageSite* site) {
  if (site) {
    if (m_pPageSite) return E_UNEXPECTED;
    m_pPageSite = site;
    site->AddRef();
  } else {
    if (!m_pPageSite) return E_UNEXPECTED;
    m_pPageSite->Release();
    m_pPageSite = nullptr;
  }
  return S_OK;
}

HRESULT CBasePropertyPage::Activate(HWND parent, LPCRECT rect, BOOL) {
  if (!rect) return E_POINTER;
  if (!m_bObjectSet || m_hwnd) return E_UNEXPECTED;
  // A page without a template still gets its (empty) window and its messages.
  DialogTemplate t = LoadTemplate().value_or(DialogTemplate{});
  if (t.style == 0) t.style = WS_CHILD | DS_CONTROL;
  if (!parent) t.style &= ~WS_CHILD;
  t.style &= ~WS_VISIBLE;  // the frame shows the page with Show
  HWND dialog =
      tx::CreateDialogFromTemplate(t, parent, &CBasePropertyPage::DialogProc, reinterpret_cast<LPARAM>(this));
  if (!dialog) {
    m_hwnd = m_Dlg = nullptr;
    return E_OUTOFMEMORY;
  }
  MoveWindow(dialog, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, FALSE);
  HRESULT hr = OnActivate();
  if (FAILED(hr)) {
    DestroyWindow(m_hwnd);
    m_hwnd = m_Dlg = nullptr;
  }
  return hr;
}

HRESULT CBasePropertyPage::Deactivate() {
  if (!m_hwnd) return E_UNEXPECTED;
  HRESULT hr = OnDeactivate();
  DestroyWindow(m_hwnd);
  m_hwnd = m_Dlg = nullptr;
  return hr;
}

std::u16string CBasePropertyPage::PageTitle() const {
  WCHAR title[256] = {};
  LoadModuleString(ResourceModule(), static_cast<UINT>(m_TitleId), title, 256);
  return title;
}

HRESULT CBasePropertyPage::GetPageInfo(PROPPAGEINFO* info) {
  if (!info) return E_POINTER;
  info->cb = sizeof(PROPPAGEINFO);
  info->pszTitle = TaskString(PageTitle());
  if (!info->pszTitle) return E_OUTOFMEMORY;
  info->size = m_PageSize;
  if (auto t = LoadTemplate()) info->size = SIZE{t->width, t->height};
  info->pszDocString = nullptr;
  info->pszHelpFile = nullptr;
  info->dwHelpContext = 0;
  return S_OK;
}

HRESULT CBasePropertyPage::SetObjects(ULONG count, IUnknown** objects) {
  if (count == 1) {
    if (!objects || !objects[0]) return E_POINTER;
    OnDisconnect();
    HRESULT hr = OnConnect(objects[0]);
    m_bObjectSet = SUCCEEDED(hr);
    return hr;
  }
  if (count == 0) {
    OnDisconnect();
    m_bObjectSet = false;
    return S_OK;
  }
  return E_UNEXPECTED;
}

HRESULT CBasePropertyPage::Show(UINT cmdShow) {
  if (!m_hwnd) return E_UNEXPECTED;
  ShowWindow(m_hwnd, static_cast<int>(cmdShow));
  return S_OK;
}

HRESULT CBasePropertyPage::Move(LPCRECT rect) {
  if (!rect) return E_POINTER;
  if (!m_hwnd) return E_UNEXPECTED;
  MoveWindow(m_hwnd, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, TRUE);
  return S_OK;
}

HRESULT CBasePropertyPage::Apply() {
  if (!m_bObjectSet) return E_UNEXPECTED;
  if (!m_pPageSite) return E_UNEXPECTED;
  if (!m_bDirty) return S_OK;
  HRESULT hr = OnApplyChanges();
  if (SUCCEEDED(hr)) m_bDirty = FALSE;
  return hr;
}
