/*
 * Edits the two burst settings in a dialog page and gives the rest of the program their stored
 * values. OnInitDialog picks one of two combo boxes by the screen's resolution, fills it and loads
 * the stored settings. From then on the add and subtract buttons change only the page's working
 * count, and OnApply is what writes that count and the combo's selection. The static getters read
 * the settings, so they do not see an edit before it is applied.
 */
#include "Program/Setting/CSettingPageSnapshot.h"

#include "Program/Common/RegSetting.h"
#include "Program/Definition/BrandFont.h"
#include "Program/Definition/Definition.h"
#include "Program/Resource.h"
#include "Program/Setting/SettingPageLayout.h"
#include "outside/CtrlFactory/CGComboBox.h"

namespace {

// The position in this list is the number stored as the shutter speed, and GetBurstIntervalMs
// turns 0, 1 and 2 into 500, 1000 and 2000 ms. The order here and the values there must change
// together.
constexpr UINT kIntervalTexts[] = {726, 727, 728};

CString LoadText(UINT nId) {
  CString str;
  if (!str.LoadString(nId)) str.Empty();
  return str;
}

}  // namespace

BEGIN_MESSAGE_MAP(CSettingPageSnapshot, CGBasePropertyPage)
ON_BN_CLICKED(IDC_SETTING_BUTTON_SNAPSHOP_ADD_BURST_NUMBER, OnAddBurst)
ON_BN_CLICKED(IDC_SETTING_BUTTON_SNAPSHOP_SUB_BURST_NUMBER, OnSubtractBurst)
ON_WM_DESTROY()
END_MESSAGE_MAP()

CSettingPageSnapshot::CSettingPageSnapshot(CUILayoutMgr* pLayout, IPageEventSink* pSink)
    : CGBasePropertyPage(kTemplateId, pLayout, u"skin_SettingPageSnapshot.xml", pSink, nullptr) {}

DWORD CSettingPageSnapshot::GetBurstCount() {
  // The getter fills a 64-bit value, which is narrowed on return. The call needs its leading ::
  // because this member hides the global function of the same name.
  ULONGLONG ullCount = 0;
  ::GetBurstCount(&ullCount);
  return static_cast<DWORD>(ullCount);
}

int CSettingPageSnapshot::GetBurstIntervalMs() {
  DWORD dwSpeed = 0;
  GetShutterSpeed(&dwSpeed);
  if (dwSpeed == 1) return 1000;
  if (dwSpeed == 2) return 2000;
  return 500;
}

BOOL CSettingPageSnapshot::OnApply() {
  // A page whose window was never made has not loaded the stored count, so writing now would
  // replace it with the member's default of 3.
  if (!GetSafeHwnd()) return TRUE;
  SetBurstCount(m_dwBurstCount);
  // No selection gives -1, and the stored interval then stays as it was.
  if (m_pIntervalCombo && m_pIntervalCombo->GetCurSel() >= 0) {
    SetShutterSpeed(static_cast<DWORD>(m_pIntervalCombo->GetCurSel()));
  }
  return TRUE;
}

void CSettingPageSnapshot::__ShowCount() {
  CString strCount;
  strCount.Format(u"%d", static_cast<int>(m_dwBurstCount));
  if (CWnd* pCount = GetDlgItem(IDS_SETTING_STATIC_SNAPSHOT_PICS)) {
    pCount->SetWindowText(strCount);
    pCount->Invalidate();
  }
}

void CSettingPageSnapshot::OnAddBurst() {
  if (m_dwBurstCount >= kMaximumBurst) return;
  ++m_dwBurstCount;
  __ShowCount();
}

void CSettingPageSnapshot::OnSubtractBurst() {
  if (m_dwBurstCount <= kMinimumBurst) return;
  --m_dwBurstCount;
  __ShowCount();
}

void CSettingPageSnapshot::__ApplyLayout(int nKind) {
  // The dialog template holds a combo for each layout. Kind 1 uses the large one and other kinds
  // the small one, and the unused one is hidden. OnInitDialog must call this before it fills the
  // list, because m_pIntervalCombo is null until here.
  auto* pSmall = dynamic_cast<CGComboBox*>(GetDlgItem(IDC_COMBO_SHUTTER_SPEED));
  auto* pLarge = dynamic_cast<CGComboBox*>(GetDlgItem(IDC_COMBO_SHUTTER_SPEED_LARGE));
  m_pIntervalCombo = nKind == 1 ? pLarge : pSmall;
  if (CWnd* pOther = nKind == 1 ? pSmall : pLarge) pOther->ShowWindow(SW_HIDE);
  FitControlImage(this, IDC_SETTING_BUTTON_SNAPSHOP_SUB_BURST_NUMBER,
                  u"IDP_BTN_SNAPSHOP_SUB_BURST_NUMBER_SMALL", u"IDR_BTN_SNAPSHOP_SUB_BURST_NUMBER_SMALL",
                  nKind);
  FitControlImage(this, IDS_SETTING_STATIC_SNAPSHOT_PICS, u"IDP_STATIC_SNAPSHOT_PICS_SMALL",
                  u"IDR_STATIC_SNAPSHOT_PICS_SMALL", nKind);
  FitControlImage(this, IDC_SETTING_BUTTON_SNAPSHOP_ADD_BURST_NUMBER,
                  u"IDP_BTN_SNAPSHOP_ADD_BURST_NUMBER_SMALL", u"IDR_BTN_SNAPSHOP_ADD_BURST_NUMBER_SMALL",
                  nKind);
  ApplyPageLayout(this, nKind, &m_rcBackground);
}

BOOL CSettingPageSnapshot::OnInitDialog() {
  CGBasePropertyPage::OnInitDialog();
  SetStaticTexts(this, {IDS_SETTING_STATIC_SNAPSHOT_TITLE, IDS_SETTING_STATIC_BUREST, IDS_SETTING_STATIC_SHUTTER_SPEED});
  SetControlFonts(this, GetBrandFont2(),
                  {IDS_SETTING_STATIC_SNAPSHOT_TITLE, IDS_SETTING_STATIC_BUREST,
                   IDS_SETTING_STATIC_SHUTTER_SPEED, IDS_SETTING_STATIC_SNAPSHOT_PICS});
  // Drawing is held back while the controls are resized and moved, so the steps between do not
  // show. The unlock must follow on every path.
  LockWindowUpdate();
  __ApplyLayout(IsHighResolutionScreen() ? 1 : 0);
  UnlockWindowUpdate();
  if (m_pIntervalCombo) {
    m_pIntervalCombo->EnableToolTips(FALSE);
    m_pIntervalCombo->SetFont(GetBrandFont2());
    // The list has to be empty first, or the new entries would not get the indexes 0 to 2 that are
    // stored.
    m_pIntervalCombo->ResetContent();
    for (UINT nText : kIntervalTexts) m_pIntervalCombo->AddString(LoadText(nText));
    DWORD dwSpeed = 0;
    GetShutterSpeed(&dwSpeed);
    // A stored value outside the list shows no choice and means 500 ms.
    m_pIntervalCombo->SetCurSel(dwSpeed < 3 ? static_cast<int>(dwSpeed) : 0);
  }
  m_dwBurstCount = GetBurstCount();
  __ShowCount();
  return TRUE;
}

void CSettingPageSnapshot::OnDestroy() {
  m_pIntervalCombo = nullptr;
  CGBasePropertyPage::OnDestroy();
}
