#include "KVWMVDump/KVWMVDumpProp.h"

#include "KVWMVDump/KVWMVDumpStrings.h"
#include "platform/base/format.h"
#include "platform/base/wstr.h"
#include "platform/user/controls_basic.h"
#include "platform/user/controls_list.h"
#include "platform/user/user.h"

namespace {

constexpr int IDC_POLICY = 1002;
constexpr int IDC_OUTPUT_PATH = 1003;
constexpr int IDC_VIDEO_FORMAT = 1005;
constexpr int IDC_AUDIO_FORMAT = 1006;
constexpr int IDC_OUTPUT_WIDTH = 1007;
constexpr int IDC_OUTPUT_HEIGHT = 1008;
constexpr int IDC_VIDEO_BITRATE = 1009;
constexpr int IDC_AUDIO_BITRATE = 1010;
constexpr int IDC_VIDEO_FRAMERATE = 1011;
constexpr int IDC_AUDIO_SAMPLERATE = 1012;
constexpr int IDC_QUALITY_LEVEL = 1013;
constexpr int IDC_AUDIO_CHANNEL = 1014;
constexpr int IDC_LAPSED_TIME = 1016;
constexpr int IDC_OUTPUT_AUDIO = 1017;
constexpr int kTextMax = 260;

void SetNumber(HWND hEdit, long long llValue) {
  WCHAR szText[32];
  swprintf_s(szText, 32, u"%lld", llValue);
  SetWindowTextW(hEdit, szText);
}

}  // namespace

CUnknown* KVWMVDumpProp::CreateInstance(LPUNKNOWN pUnk, HRESULT* phr) {
  auto* pPage = new (std::nothrow) KVWMVDumpProp(pUnk);
  if (!pPage && phr) *phr = E_OUTOFMEMORY;
  return pPage;
}

KVWMVDumpProp::KVWMVDumpProp(LPUNKNOWN pUnk)
    : CBasePropertyPage(u"KVWMVDumpProp", pUnk, IDD_KVWMVDUMP_PROPERTY_PAGE,
                        IDS_KVWMVDUMP_PROPERTY_PAGE_TITLE) {}

KVWMVDumpProp::~KVWMVDumpProp() {
  if (m_pDump) m_pDump->Release();
}

HRESULT KVWMVDumpProp::OnConnect(IUnknown* pUnknown) {
  if (!pUnknown) return E_POINTER;
  if (FAILED(pUnknown->QueryInterface(IID_IKVWMVDump, reinterpret_cast<void**>(&m_pDump))) || !m_pDump) {
    m_pDump = nullptr;
    return E_NOINTERFACE;
  }
  m_bActive = FALSE;
  return S_OK;
}

HRESULT KVWMVDumpProp::OnDisconnect() {
  if (!m_pDump) return E_UNEXPECTED;
  m_pDump->Release();
  m_pDump = nullptr;
  return S_OK;
}

HRESULT KVWMVDumpProp::OnActivate() {
  RefreshControls();
  m_bActive = TRUE;
  return S_OK;
}

HRESULT KVWMVDumpProp::OnDeactivate() {
  m_bActive = FALSE;
  return S_OK;
}

HRESULT KVWMVDumpProp::OnApplyChanges() {
  ApplyDialogValues();
  return S_OK;
}

INT_PTR KVWMVDumpProp::OnReceiveMessage(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  switch (uMsg) {
    case WM_INITDIALOG:
      OnInitDialog();
      return 1;
    case WM_COMMAND:
      if (m_bActive) SetDirty();
      return 1;
    default:
      return CBasePropertyPage::OnReceiveMessage(hwnd, uMsg, wParam, lParam);
  }
}

void KVWMVDumpProp::OnInitDialog() {
  m_hPolicy = GetDlgItem(m_Dlg, IDC_POLICY);
  m_hInterval = GetDlgItem(m_Dlg, IDC_LAPSED_TIME);
  m_hVideoFormat = GetDlgItem(m_Dlg, IDC_VIDEO_FORMAT);
  m_hAudioFormat = GetDlgItem(m_Dlg, IDC_AUDIO_FORMAT);
  m_hWidth = GetDlgItem(m_Dlg, IDC_OUTPUT_WIDTH);
  m_hHeight = GetDlgItem(m_Dlg, IDC_OUTPUT_HEIGHT);
  m_hVBitrate = GetDlgItem(m_Dlg, IDC_VIDEO_BITRATE);
  m_hABitrate = GetDlgItem(m_Dlg, IDC_AUDIO_BITRATE);
  m_hVFrameRate = GetDlgItem(m_Dlg, IDC_VIDEO_FRAMERATE);
  m_hASampleRate = GetDlgItem(m_Dlg, IDC_AUDIO_SAMPLERATE);
  m_hVQuality = GetDlgItem(m_Dlg, IDC_QUALITY_LEVEL);
  m_hAChannels = GetDlgItem(m_Dlg, IDC_AUDIO_CHANNEL);
  m_hOutputPath = GetDlgItem(m_Dlg, IDC_OUTPUT_PATH);
  m_hOutputAudio = GetDlgItem(m_Dlg, IDC_OUTPUT_AUDIO);

  SendMessageW(m_hPolicy, CB_RESETCONTENT, 0, 0);
  const WCHAR* kPolicies[] = {u"Block Stream", u"By-pass Stream", u"Time-elapsed by-pass Stream"};
  for (int i = 0; i < 3; ++i) {
    SendMessageW(m_hPolicy, CB_INSERTSTRING, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(kPolicies[i]));
    SendMessageW(m_hPolicy, CB_SETITEMDATA, static_cast<WPARAM>(i), static_cast<LPARAM>(i));
  }
  if (!m_pDump) return;
  DWORD dwPolicy = KWMD_BLOCK;
  if (m_bActive) m_pDump->GetDeliveryPolicy(&dwPolicy);
  SelectPolicy(dwPolicy);

  KVWMVDumpProfile profile{};
  m_pDump->GetProfile(&profile);
  LONGLONG llInterval = 0;
  m_pDump->GetInterval(&llInterval);
  SetNumber(m_hInterval, llInterval);
  SetWindowTextW(m_hVideoFormat, u"WMV");
  SetWindowTextW(m_hAudioFormat, u"WMA");
  SetNumber(m_hWidth, profile.nOutputWidth);
  SetNumber(m_hHeight, profile.nOutputHeight);
  SetNumber(m_hVBitrate, static_cast<int>(profile.dwVBitrate));
  SetNumber(m_hABitrate, static_cast<int>(profile.dwABitrate));
  SetNumber(m_hVFrameRate, static_cast<int>(profile.dwVFrameRate));
  SetNumber(m_hASampleRate, static_cast<int>(profile.dwASampleRate));
  SetNumber(m_hVQuality, static_cast<int>(profile.dwVQualityLevel));
  SetNumber(m_hAChannels, static_cast<int>(profile.dwAChannels));
  // The filter's record may come without its terminator.
  WCHAR szPath[kTextMax + 1] = {};
  lstrcpynW(szPath, profile.wszOutputFileName, kTextMax + 1);
  SetWindowTextW(m_hOutputPath, szPath);

  DWORD dwRecFlags = 0;
  m_pDump->GetRecordFlags(&dwRecFlags);
  SetAudioCheck(dwRecFlags);
}

void KVWMVDumpProp::SelectPolicy(DWORD dwPolicy) {
  SendMessageW(m_hPolicy, CB_SETCURSEL, static_cast<WPARAM>(dwPolicy), 0);
}

void KVWMVDumpProp::SetAudioCheck(DWORD dwRecFlags) {
  SendMessageW(m_hOutputAudio, BM_SETCHECK,
               (dwRecFlags & KVWMVDUMP_RECFLAG_VIDEOONLY) ? BST_UNCHECKED : BST_CHECKED, 0);
}

void KVWMVDumpProp::RefreshControls() {
  if (!m_pDump) return;
  DWORD dwPolicy = KWMD_BLOCK;
  m_pDump->GetDeliveryPolicy(&dwPolicy);
  SelectPolicy(dwPolicy);
  DWORD dwRecFlags = 0;
  m_pDump->GetRecordFlags(&dwRecFlags);
  SetAudioCheck(dwRecFlags);
}

int KVWMVDumpProp::GetEditInt(HWND hEdit) {
  WCHAR szText[kTextMax] = {};
  GetWindowTextW(hEdit, szText, kTextMax);
  return _wtoi(szText);
}

void KVWMVDumpProp::ApplyDialogValues() {
  if (!m_pDump) return;
  WCHAR szText[kTextMax] = {};
  GetWindowTextW(m_hInterval, szText, kTextMax);
  m_pDump->SetInterval(_wtoi64(szText));

  KVWMVDumpProfile profile{};
  profile.dwProfileKind = 1;
  profile.dwProfileFlag = 1;
  profile.nOutputWidth = GetEditInt(m_hWidth);
  profile.nOutputHeight = GetEditInt(m_hHeight);
  profile.dwVBitrate = static_cast<DWORD>(GetEditInt(m_hVBitrate));
  profile.dwVFrameRate = static_cast<DWORD>(GetEditInt(m_hVFrameRate));
  profile.dwVQualityLevel = static_cast<DWORD>(GetEditInt(m_hVQuality));
  profile.dwABitrate = static_cast<DWORD>(GetEditInt(m_hABitrate));
  profile.dwASampleRate = static_cast<DWORD>(GetEditInt(m_hASampleRate));
  profile.dwAChannels = static_cast<DWORD>(GetEditInt(m_hAChannels));
  WCHAR szPath[kTextMax] = {};
  GetWindowTextW(m_hOutputPath, szPath, kTextMax);
  lstrcpynW(profile.wszOutputFileName, szPath, kTextMax);
  m_pDump->SetProfile(&profile);

  DWORD dwRecFlags = 0;
  m_pDump->GetRecordFlags(&dwRecFlags);
  if (SendMessageW(m_hOutputAudio, BM_GETCHECK, 0, 0) == BST_CHECKED)
    dwRecFlags &= ~KVWMVDUMP_RECFLAG_VIDEOONLY;
  else
    dwRecFlags |= KVWMVDUMP_RECFLAG_VIDEOONLY;
  m_pDump->SetRecordFlags(dwRecFlags);
  m_pDump->GetRecordFlags(&dwRecFlags);
  SetAudioCheck(dwRecFlags);

  LRESULT nSelected = SendMessageW(m_hPolicy, CB_GETCURSEL, 0, 0);
  m_pDump->SetDeliveryPolicy(static_cast<DWORD>(nSelected));
  DWORD dwPolicy = KWMD_BLOCK;
  m_pDump->GetDeliveryPolicy(&dwPolicy);
  SelectPolicy(dwPolicy);
}
