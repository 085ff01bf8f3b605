// The stand-alone draw panel: a skinned child window of the main frame, beside the preview, with
// three pages of tool buttons (pen with its colours and widths, stamps, eraser widths) and a
// clear button. It takes the preview window's presses, movements and releases while it shows and
// hands them, like every tool choice, to its drawing control.
#pragma once

#include "Program/CFreeHandDrawTools.h"
#include "Program/Component/CGBaseWnd.h"
#include "Program/Component/IPreviewOwner.h"

class CFreeHandDrawPanel : public CGBaseWnd, public IPreviewDrawPanel {
 public:
  // nMode: the frame's stand-alone mode, small or large; pRect: where the layout lies in the frame.
  CFreeHandDrawPanel(CWnd* pParent, int nMode, CUILayoutMgr* pLayout, LPCWSTR szLayoutFile, UINT nID,
                     const RECT* pRect);
  ~CFreeHandDrawPanel() override;

  // Owned: the previous control is deleted.
  void SetDrawer(IFreeHandDrawControl* pDrawer) { m_tools.SetDrawer(pDrawer); }
  IFreeHandDrawControl* GetDrawer() const { return m_tools.GetDrawer(); }
  // The preview scale (capture width / 320) and the preview area in the preview's pixels.
  void SetDrawArea(float fScale, const RECT& rcArea);
  void UpdateBackgroundRect(int nMode);
  const CRect& GetBackgroundRect() const { return m_rcBackground; }
  // SW_SHOW shows with the remembered tools on the pen page; any other command hides.
  void Show(int nCmdShow);
  const CFreeHandDrawTools& GetTools() const { return m_tools; }

  // IPreviewDrawPanel: points in the preview window's client pixels.
  HWND GetPanelHwnd() const override { return GetSafeHwnd(); }
  HRESULT OnDrawMouseDown(POINT* pPoint) override;
  HRESULT OnDrawMouseMove(POINT* pPoint) override;
  HRESULT OnDrawMouseUp(POINT* pPoint) override;

 protected:
  afx_msg void OnPaint();
  afx_msg void OnClear();
  afx_msg void OnPageButton(UINT nId);
  afx_msg void OnToolButton(UINT nId);

  DECLARE_MESSAGE_MAP()

 private:
  void __SelectPage(int nPage);

  CFreeHandDrawTools m_tools{1, 1, 1, 1};
  int m_nAreaWidth = 0;
  int m_nAreaHeight = 0;
  CRect m_rcBackground;
  CUILayoutMgr* m_pFrameLayout;
};
