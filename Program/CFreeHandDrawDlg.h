// The IM draw dialog: a modeless skinned dialog without a system caption, in a large or a small
// layout, showing the picture the virtual camera sends the messenger (the drawing included) with
// the draw panel's three tool pages, a clear and a close button. Presses, movements and releases
// on its preview go, as fractions of the preview, to its drawing control.
#pragma once

#include "Program/CFreeHandDrawTools.h"
#include "Program/Component/CGBaseDialog.h"

class CGStatic;
class CSkinRegion;

class CFreeHandDrawDlg : public CGBaseDialog {
 public:
  enum { kLayoutSmall = 0, kLayoutLarge = 1 };
  static constexpr UINT kTemplateId = 1051;
  static constexpr UINT kPreviewId = 934;
  static constexpr UINT kCloseCommand = 1053;
  // Until the first layout.
  static constexpr int kNotLaidOut = 4;

  CFreeHandDrawDlg(CWnd* pParent, CUILayoutMgr* pLayout);
  ~CFreeHandDrawDlg() override;

  // Owned: the previous control is deleted.
  void SetDrawer(IFreeHandDrawControl* pDrawer) { m_tools.SetDrawer(pDrawer); }
  IFreeHandDrawControl* GetDrawer() const { return m_tools.GetDrawer(); }
  // SW_SHOW shows in the layout (large or small) with the remembered tools; any other hides.
  void Show(int nCmdShow, int nLayout);
  // A frame's 32-bit pixels at the preview size, shown at once.
  void UpdatePreviewBits(const BYTE* pBits);

  int GetLayoutBackgroundIndex() const { return m_nBackgroundIndex; }
  int GetLayout() const { return m_nLayout; }
  SIZE GetPreviewSize() const { return m_sizePreview; }
  const CRect& GetPreviewRect() const { return m_rcPreview; }
  CGStatic* GetPreviewChild() const { return m_pPreview; }
  const BYTE* GetPreviewPixels() const { return m_pPreviewBits; }
  const CFreeHandDrawTools& GetTools() const { return m_tools; }

  BOOL OnInitDialog() override;

 protected:
  void OnOK() override;
  void OnCancel() override;
  afx_msg void OnPaint();
  afx_msg void OnDestroy();
  afx_msg LRESULT OnNcHitTest(CPoint point);
  afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
  afx_msg void OnMouseMove(UINT nFlags, CPoint point);
  afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
  afx_msg void OnClear();
  afx_msg void OnClose();
  afx_msg void OnPageButton(UINT nId);
  afx_msg void OnToolButton(UINT nId);

  DECLARE_MESSAGE_MAP()

 private:
  BOOL __IsLarge() const { return m_nLayout == kLayoutLarge; }
  void __LayOut(int nLayout);
  void __Place();
  void __SelectPage(int nPage);
  void __DestroyPreview();
  POINT __InPreview(CPoint point) const;

  CRect m_rcWindow;
  int m_nBackgroundIndex = kNotLaidOut;
  CFreeHandDrawTools m_tools{0, 1, 0, 1};
  CGStatic* m_pPreview = nullptr;
  HBITMAP m_hPreviewBitmap = nullptr;
  BYTE* m_pPreviewBits = nullptr;
  SIZE m_sizePreview = {0, 0};
  CRect m_rcPreview;
  int m_nLayout = -1;
  CString m_strCaption;
};
