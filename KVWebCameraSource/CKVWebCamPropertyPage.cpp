#include "KVWebCameraSource/CKVWebCamPropertyPage.h"

#include "KVWebCameraSource/KVFilterStrings.h"
#include "platform/base/format.h"
#include "platform/user/controls_basic.h"
#include "platform/user/controls_list.h"
#include "platform/user/user.h"

namespace {

AM_MEDIA_TYPE* ItemMediaType(HWND hCombo, int nItem) {
  LRESULT lData = SendMessageW(hCombo, CB_GETITEMDATA, static_cast<WPARAM>(nItem), 0);
  if (lData == 0 || lData == CB_ERR) return nullptr;
  return reinterpret_cast<AM_MEDIA_TYPE*>(lData);
}

bool SizeText(const AM_MEDIA_TYPE* pmt, WCHAR* szText, size_t cch) {
  if (!pmt || pmt->formattype != FORMAT_VideoInfo || !pmt->pbFormat ||
      pmt->cbFormat < sizeof(VIDEOINFOHEADER))
    return false;
  const auto* pvih = reinterpret_cast<const VIDEOINFOHEADER*>(pmt->pbFormat);
  swprintf_s(szText, cch, u"%d x %d", pvih->bmiHeader.biWidth, pvih->bmiHeader.biHeight);
  return true;
}

// "Advanced.." opens the camera's own settings: off for a camera that has none.
void EnableAdvanced(ISetWebCameraProperty* pProperty, HWND hDlg) {
  EnableWindow(GetDlgItem(hDlg, IDC_ADVANCED), SUCCEEDED(pProperty->DoVideoDeviceProperty(hDlg, FALSE)));
}

}  // namespace

CUnknown* CKVWebCamPropertyPage::CreateInstance(LPUNKNOWN pUnk, HRESULT* phr) {
  auto* pPage = new (std::nothrow) CKVWebCamPropertyPage(pUnk);
  if (!pPage && phr) *phr = E_OUTOFMEMORY;
  return pPage;
}

CKVWebCamPropertyPage::CKVWebCamPropertyPage(LPUNKNOWN pUnk)
    : CBasePropertyPage(u"Set Property Page", pUnk, IDD_KVWEBCAM_PROPERTY_PAGE, IDS_PROPERTY_PAGE_TITLE) {}

CKVWebCamPropertyPage::~CKVWebCamPropertyPage() {
  // The base destroys a window still open without calling back here, so its list is freed now.
  if (m_Dlg) ClearResolutionList();
  if (m_pWebCamProperty) m_pWebCamProperty->Release();
}

HRESULT CKVWebCamPropertyPage::OnConnect(IUnknown* pUnknown) {
  if (!pUnknown) return E_POINTER;
  HRESULT hr =
      pUnknown->QueryInterface(IID_ISetWebCameraProperty, reinterpret_cast<void**>(&m_pWebCamProperty));
  if (FAILED(hr) || !m_pWebCamProperty) {
    m_pWebCamProperty = nullptr;
    return E_NOINTERFACE;
  }
  return S_OK;
}

HRESULT CKVWebCamPropertyPage::OnDisconnect() {
  if (!m_pWebCamProperty) return E_UNEXPECTED;
  m_pWebCamProperty->Release();
  m_pWebCamProperty = nullptr;
  return S_OK;
}

HRESULT CKVWebCamPropertyPage::OnApplyChanges() {
  m_bDirty = FALSE;
  return S_OK;
}

INT_PTR CKVWebCamPropertyPage::OnReceiveMessage(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  switch (uMsg) {
    case WM_INITDIALOG:
      OnInitDialog();
      return 1;
    case WM_DESTROY:
      ClearResolutionList();
      return 1;
    case WM_COMMAND: {
      int nId = LOWORD(wParam);
      WORD wCode = HIWORD(wParam);
      if (nId == IDC_VIDEO_SOURCE && wCode == CBN_SELCHANGE) {
        OnDeviceChanged();
        return 1;
      }
      if (nId == IDC_ADVANCED) {
        if (m_pWebCamProperty) m_pWebCamProperty->DoVideoDeviceProperty(m_Dlg, TRUE);
        return 1;
      }
      if (nId == IDC_RESOLUTION && wCode == CBN_SELCHANGE) {
        OnResolutionChanged();
        return 1;
      }
      break;
    }
    default:
      break;
  }
  return CBasePropertyPage::OnReceiveMessage(hwnd, uMsg, wParam, lParam);
}

void CKVWebCamPropertyPage::OnInitDialog() {
  if (m_pWebCamProperty) {
    int nCount = 0;
    if (FAILED(m_pWebCamProperty->GetVideoDeviceCounts(&nCount))) nCount = 0;
    if (nCount <= 0) {
      for (int nId : {IDC_VIDEO_SOURCE, IDC_ADVANCED, IDC_RESOLUTION})
        EnableWindow(GetDlgItem(m_Dlg, nId), FALSE);
    } else {
      HWND hDevices = GetDlgItem(m_Dlg, IDC_VIDEO_SOURCE);
      for (int i = 0; i < nCount; ++i) {
        WCHAR szName[256] = {};
        m_pWebCamProperty->GetRealVideoDeviceName(i, szName);
        szName[255] = 0;
        SendMessageW(hDevices, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(szName));
      }
      int nCurrent = -1;
      m_pWebCamProperty->GetNowSelectedVideoDevice(&nCurrent);
      SendMessageW(hDevices, CB_SETCURSEL, static_cast<WPARAM>(nCurrent), 0);
      FillResolutionList();
      SelectCurrentResolution();
      EnableAdvanced(m_pWebCamProperty, m_Dlg);
    }
  }
  m_bInitialized = TRUE;
}

IAMStreamConfig* CKVWebCamPropertyPage::GetStreamConfig() {
  if (!m_pWebCamProperty) return nullptr;
  IBaseFilter* pFilter = nullptr;
  if (FAILED(m_pWebCamProperty->QueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&pFilter))) ||
      !pFilter)
    return nullptr;
  IAMStreamConfig* pConfig = nullptr;
  IEnumPins* pEnum = nullptr;
  if (SUCCEEDED(pFilter->EnumPins(&pEnum)) && pEnum) {
    IPin* pPin = nullptr;
    ULONG cFetched = 0;
    pEnum->Reset();
    if (pEnum->Next(1, &pPin, &cFetched) == S_OK && pPin) {
      if (FAILED(pPin->QueryInterface(IID_IAMStreamConfig, reinterpret_cast<void**>(&pConfig))))
        pConfig = nullptr;
      pPin->Release();
    }
    pEnum->Release();
  }
  pFilter->Release();
  return pConfig;
}

void CKVWebCamPropertyPage::ClearResolutionList() {
  HWND hList = GetDlgItem(m_Dlg, IDC_RESOLUTION);
  if (!hList) return;
  int nCount = static_cast<int>(SendMessageW(hList, CB_GETCOUNT, 0, 0));
  for (int i = 0; i < nCount; ++i) {
    if (AM_MEDIA_TYPE* pmt = ItemMediaType(hList, i)) {
      DeleteMediaType(pmt);
      SendMessageW(hList, CB_SETITEMDATA, static_cast<WPARAM>(i), 0);
    }
  }
  SendMessageW(hList, CB_RESETCONTENT, 0, 0);
}

void CKVWebCamPropertyPage::FillResolutionList() {
  ClearResolutionList();
  IAMStreamConfig* pConfig = GetStreamConfig();
  if (!pConfig) return;
  HWND hList = GetDlgItem(m_Dlg, IDC_RESOLUTION);
  int nCount = 0, nSize = 0;
  if (SUCCEEDED(pConfig->GetNumberOfCapabilities(&nCount, &nSize))) {
    for (int i = 0; i < nCount; ++i) {
      AM_MEDIA_TYPE* pmt = nullptr;
      VIDEO_STREAM_CONFIG_CAPS caps{};
      HRESULT hr = pConfig->GetStreamCaps(i, &pmt, reinterpret_cast<BYTE*>(&caps));
      WCHAR szText[64];
      if (hr != S_OK || !SizeText(pmt, szText, 64)) {
        if (pmt) DeleteMediaType(pmt);
        continue;
      }
      LRESULT nItem = SendMessageW(hList, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(szText));
      if (nItem == CB_ERR) {
        DeleteMediaType(pmt);
        continue;
      }
      SendMessageW(hList, CB_SETITEMDATA, static_cast<WPARAM>(nItem), reinterpret_cast<LPARAM>(pmt));
    }
  }
  pConfig->Release();
}

void CKVWebCamPropertyPage::SelectCurrentResolution() {
  IAMStreamConfig* pConfig = GetStreamConfig();
  if (!pConfig) return;
  HWND hList = GetDlgItem(m_Dlg, IDC_RESOLUTION);
  AM_MEDIA_TYPE* pmt = nullptr;
  WCHAR szText[64];
  LRESULT nItem = CB_ERR;
  if (SUCCEEDED(pConfig->GetFormat(&pmt)) && SizeText(pmt, szText, 64))
    nItem =
        SendMessageW(hList, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(szText));
  if (nItem == CB_ERR && SendMessageW(hList, CB_GETCOUNT, 0, 0) > 0) nItem = 0;
  if (nItem != CB_ERR) {
    SendMessageW(hList, CB_SETCURSEL, static_cast<WPARAM>(nItem), 0);
    OnResolutionChanged();
  }
  if (pmt) DeleteMediaType(pmt);
  pConfig->Release();
}

void CKVWebCamPropertyPage::OnResolutionChanged() {
  HWND hList = GetDlgItem(m_Dlg, IDC_RESOLUTION);
  LRESULT nItem = SendMessageW(hList, CB_GETCURSEL, 0, 0);
  if (nItem == CB_ERR) return;
  AM_MEDIA_TYPE* pmt = ItemMediaType(hList, static_cast<int>(nItem));
  if (!pmt) return;
  IAMStreamConfig* pConfig = GetStreamConfig();
  if (!pConfig) return;
  pConfig->SetFormat(pmt);
  pConfig->Release();
}

void CKVWebCamPropertyPage::OnDeviceChanged() {
  if (!m_pWebCamProperty) return;
  HWND hDevices = GetDlgItem(m_Dlg, IDC_VIDEO_SOURCE);
  LRESULT nPosition = SendMessageW(hDevices, CB_GETCURSEL, 0, 0);
  if (nPosition == CB_ERR) return;
  if (FAILED(m_pWebCamProperty->SelectVideoDevice(static_cast<int>(nPosition)))) {
    int nCurrent = -1;
    if (SUCCEEDED(m_pWebCamProperty->GetNowSelectedVideoDevice(&nCurrent)) && nCurrent != nPosition) {
      m_pWebCamProperty->SelectVideoDevice(nCurrent);
      SendMessageW(hDevices, CB_SETCURSEL, static_cast<WPARAM>(nCurrent), 0);
    }
  }
  FillResolutionList();
  SelectCurrentResolution();
  EnableAdvanced(m_pWebCamProperty, m_Dlg);
}
