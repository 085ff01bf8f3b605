// The settings sheet's burst page: how many pictures a burst takes (2 to 10) and the interval
// between them.
#pragma once

#include "Program/Component/CGBasePropertyPage.h"
#include "platform/base/base.h"

class CGComboBox;

class CSettingPageSnapshot : public CGBasePropertyPage {
 public:
  static constexpr UINT kTemplateId = 851;
  static constexpr DWORD kMinimumBurst = 2;
  static constexpr DWORD kMaximumBurst = 10;

  CSettingPageSnapshot(CUILayoutMgr* pLayout, IPageEventSink* pSink);

  UINT GetTemplateID() override { return kTemplateId; }
  static DWORD GetBurstCount();
  // Milliseconds from the stored setting, not from the combo; a value other than 1 or 2 gives 500.
  static int GetBurstIntervalMs();
  BOOL OnApply();
  DWORD GetWorkingCount() const { return m_dwBurstCount; }

 protected:
  BOOL OnInitDialog() override;
  afx_msg void OnAddBurst();
  afx_msg void OnSubtractBurst();
  afx_msg void OnDestroy();

 private:
  void __ApplyLayout(int nKind);
  void __ShowCount();

  // The combo of the layout in use, null before OnInitDialog and after OnDestroy.
  CGComboBox* m_pIntervalCombo = nullptr;
  // The count being edited. The 3 only stands until OnInitDialog loads the stored count.
  DWORD m_dwBurstCount = 3;
  RECT m_rcBackground = {};

  DECLARE_MESSAGE_MAP()
};
