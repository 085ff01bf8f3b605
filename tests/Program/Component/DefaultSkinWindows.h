// The default skin's windows as the programs make them: the main frame's layouts they belong to,
// the About dialog, the settings sheet with its four pages and the drawing panel.
#pragma once

#include <memory>

#include "Program/Common/SkinPath.h"
#include "Program/Component/CGBaseDialog.h"
#include "Program/Component/CGBasePropertySheet.h"
#include "Program/Component/CGBaseWnd.h"
#include "platform/mfc/mfc.h"

namespace txtest {

// The layouts the programs build first: the application's style and the main frame's.
struct FrameLayouts {
  FrameLayouts() {
    WCHAR folder[MAX_PATH] = {}, skin[MAX_PATH] = {};
    GetSkinLayoutFolder(folder);
    GetSkinFolder(skin);
    CRect rect(0, 0, 800, 545);
    style = std::make_unique<CUILayoutMgr>(folder, (CString(skin) + u"DefaultStyle.xml").GetString(), nullptr,
                                           &rect);
    frame = std::make_unique<CUILayoutMgr>(folder, (CString(skin) + u"skin_MainFrame.xml").GetString(),
                                           style->GetViewTag(), &rect);
  }
  std::unique_ptr<CUILayoutMgr> style, frame;
};

class CAboutDialog : public CGBaseDialog {
 public:
  explicit CAboutDialog(CUILayoutMgr* pLayout)
      : CGBaseDialog(nullptr, 39, pLayout, u"skin_AboutDlg.xml", nullptr) {}
};

class CSettingPage : public CGBasePropertyPage {
 public:
  CSettingPage(UINT nID, LPCWSTR szFile, CUILayoutMgr* pLayout, IPageEventSink* pSink)
      : CGBasePropertyPage(nID, pLayout, szFile, pSink, nullptr), m_nID(nID) {}
  UINT GetTemplateID() override { return m_nID; }
  UINT m_nID;
};

// The settings sheet of the default skin with its four pages.
class CSettingSheet : public CGBasePropertySheet {
 public:
  explicit CSettingSheet(CUILayoutMgr* pLayout)
      : CGBasePropertySheet(nullptr, 101, pLayout, u"skin_SettingDlg.xml", 0, 0, 112, FALSE, nullptr),
        m_capture(405, u"skin_SettingPageCapture.xml", pLayout, this),
        m_enhance(406, u"skin_SettingPageEnhance.xml", pLayout, this),
        m_snapshot(851, u"skin_SettingPageSnapshot.xml", pLayout, this),
        m_about(870, u"skin_SettingPageAbout.xml", pLayout, this) {
    AddPage(&m_capture, 729);
    AddPage(&m_enhance, 730);
    AddPage(&m_snapshot, 852);
    AddPage(&m_about, 871);
  }
  void OnPageEvent(void*, int) override {}
  CSettingPage m_capture, m_enhance, m_snapshot, m_about;
};

// The drawing panel as the stand-alone frame holds it: a skinned child window of a shown host.
struct HostedDrawPanel {
  HostedDrawPanel(CUILayoutMgr* pFrame, const CRect& rcHost) {
    if (host.CreateEx(0, AfxRegisterWndClass(0), u"frame", WS_POPUP | WS_VISIBLE, rcHost, nullptr, 0))
      panel = std::make_unique<CGBaseWnd>(pFrame, u"skin_DrawPanel.xml", &host, 1051, nullptr, TRUE, 0);
  }
  ~HostedDrawPanel() {
    if (panel) panel->DestroyWindow();
    host.DestroyWindow();
  }
  CWnd host;
  std::unique_ptr<CGBaseWnd> panel;
};

}  // namespace txtest
