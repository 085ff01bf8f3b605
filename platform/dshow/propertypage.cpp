// The base property page.
#include "platform/dshow/propertypage.h"

#include <cstring>

#include "platform/base/resource.h"
#include "platform/kernel/module.h"
#include "platform/user/messages.h"
#include "platform/user/window.h"

namespace {

constexpr char16_t kPageClass[] = u"TxPropertyPage";

LPOLESTR TaskString(const std::u16string& s) {
  auto* out = static_cast<LPOLESTR>(CoTaskMemAlloc((s.size() + 1) * sizeof(OLECHAR)));
  if (out) std::memcpy(out, s.c_str(), (s.size() + 1) * sizeof(OLECHAR));
  return out;
}

}  // namespace

CBasePropertyPage::CBasePropertyPage(LPCTSTR name, LPUNKNOWN outer, int dialogId, int titleId)
    : CUnknown(name, outer),
      m_TitleId(titleId),
      m_DialogId(dialogId),
      m_hInstance(tx::ModuleFromAddress(reinterpret_cast<const void*>(&CBasePropertyPage::PageProc))) {}

CBasePropertyPage::~CBasePropertyPage() {
  if (m_hwnd) DestroyWindow(m_hwnd);
  if (m_pPageSite) m_pPageSite->Release();
}

HRESULT CBasePropertyPage::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == IID_IPropertyPage) return GetInterface(static_cast<IPropertyPage*>(this), ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

INT_PTR CBasePropertyPage::OnReceiveMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

LRESULT CBasePropertyPage::PageProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* page = reinterpret_cast<CBasePropertyPage*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!page) return DefWindowProcW(hwnd, message, wParam, lParam);
  return page->OnReceiveMessage(hwnd, message, wParam, lParam);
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
  WNDCLASSW wc{};
  wc.lpfnWndProc = &CBasePropertyPage::PageProc;
  wc.lpszClassName = kPageClass;
  WNDCLASSW existing{};
  if (!GetClassInfoW(nullptr, kPageClass, &existing)) RegisterClassW(&wc);
  m_hwnd =
      CreateWindowExW(0, kPageClass, u"", parent ? WS_CHILD : 0, rect->left, rect->top,
                      rect->right - rect->left, rect->bottom - rect->top, parent, nullptr, nullptr, this);
  if (!m_hwnd) return E_OUTOFMEMORY;
  m_Dlg = m_hwnd;
  OnReceiveMessage(m_hwnd, WM_INITDIALOG, 0, 0);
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

HRESULT CBasePropertyPage::GetPageInfo(PROPPAGEINFO* info) {
  if (!info) return E_POINTER;
  WCHAR title[256] = {};
  LoadStringW(m_hInstance, static_cast<UINT>(m_TitleId), title, 256);
  info->cb = sizeof(PROPPAGEINFO);
  info->pszTitle = TaskString(title);
  if (!info->pszTitle) return E_OUTOFMEMORY;
  info->size = m_PageSize;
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
