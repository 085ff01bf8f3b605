// The settings sheet's about page: the program's caption with its version and the notices.
#pragma once

#include "Program/Component/CGBasePropertyPage.h"
#include "platform/base/base.h"

class CSettingPageAbout : public CGBasePropertyPage {
 public:
  static constexpr UINT kTemplateId = 870;

  CSettingPageAbout(CUILayoutMgr* pLayout, IPageEventSink* pSink);

  UINT GetTemplateID() override { return kTemplateId; }

 protected:
  BOOL OnInitDialog() override;

 private:
  RECT m_rcBackground = {};
};
