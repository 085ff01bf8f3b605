// The thumbnail list of the main program: a list-view control whose items it paints itself from
// pictures its owner supplies through callbacks, over a tiled background, double-buffered. It
// tracks the hovered item (with an optional growing progress bar), lets the user reorder the
// selection by dragging, hides its own scroll bar (the owner shows a skinned one) and tells its
// parent through the messages below.
#pragma once

#include "Program/Component/CLibHeaderCtrl.h"
#include "platform/mfc/mfc.h"

constexpr UINT WM_LIBLIST_VSCROLL = 0x17BA;
constexpr UINT WM_LIBLIST_HSCROLL = 0x17BB;
constexpr UINT NM_LIBLIST_KEYUP = 6076;
constexpr UINT NM_LIBLIST_DRAGDROP = 6077;
constexpr UINT WM_LIBLIST_HOVERDONE = 0x17BE;
constexpr UINT WM_LIBLIST_DROPFILES = 0x17C2;

// The key record of NM_LIBLIST_KEYUP.
struct NMLIBLISTKEY {
  NMHDR hdr;
  UINT nKey;
  UINT nReserved;
};

// Supplies an item's picture; the list deletes it after drawing.
using ITEMINFOPROC = BOOL (*)(int nItem, HBITMAP* phPicture, void* pContext);
// Draws an item's texts in report view into the row's DC.
using ITEMPAINTPROC = void (*)(int nItem, int nSubItem, RECT* pLabel, HDC* phDC, void* pContext);
// Draws the background of the whole list (item -1) or of one report row.
using BKPAINTPROC = void (*)(RECT* pArea, int nItem, RECT* pClip, HDC* phDC, void* pContext);

class CLibListCtrl : public CListCtrl {
 public:
  CLibListCtrl();
  ~CLibListCtrl() override;

  virtual void SyncScrollInfo();
  // Draws over the composed list before it goes to the window; the base draws nothing.
  virtual void DrawOverlay(HDC hDC);
  virtual BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID, BOOL bTallerByScrollBar);
  virtual void MoveList(const RECT* pRect, BOOL bRepaint);
  virtual void MoveList(int x, int y, int nWidth, int nHeight, BOOL bRepaint);
  virtual BOOL Scroll(int dx, int dy);
  afx_msg virtual void OnMouseMove(UINT nFlags, CPoint point);
  afx_msg virtual void OnLButtonDown(UINT nFlags, CPoint point);
  afx_msg virtual BOOL OnClick(NMHDR* pNMHDR, LRESULT* pResult);
  afx_msg virtual void OnLButtonUp(UINT nFlags, CPoint point);
  virtual void DrawItemTexts(int nItem, RECT* pRect, HDC* phDC);

  void SetImageCallback(ITEMINFOPROC pfnProc, void* pContext);
  void SetTextCallback(ITEMPAINTPROC pfnProc, void* pContext);
  void SetBackgroundCallback(BKPAINTPROC pfnProc, void* pContext);
  void SetItemBitmap(HBITMAP hBitmap);
  void SetImageRect(int left, int top, int right, int bottom, BOOL bReport);
  void SetHotRect(int left, int top, int right, int bottom, BOOL bReport);
  void SetOverlayText(LPCWSTR szText, const RECT* pRect, COLORREF crColour, CFont* pFont);
  void SetHoverButton(BOOL bEnable, int left, int top, int right, int bottom);
  void SetDragReorder(BOOL bEnable) { m_bDragReorder = bEnable; }
  void SetHoverProgress(BOOL bEnable) { m_bHoverProgress = bEnable; }
  void SetWheelScroll(BOOL bEnable) { m_bWheel = bEnable; }
  void SetSwallowEmptyClick(BOOL bEnable) { m_bSwallowEmptyClick = bEnable; }
  void SetRedrawFlag(BOOL bRedraw) { m_bRedraw = bRedraw; }
  void SetOption(BOOL bOption) { m_bOption = bOption; }
  void SetScrollKind(int nBar) { m_nScrollBarKind = nBar; }
  int GetScrollKind() const { return m_nScrollBarKind; }
  void SetSortArrow(int nColumn, BOOL bAscending);
  BOOL GetSortAscending() const { return m_bAscending; }
  void UpdateHeader();
  CEdit* EditLabel(int nItem);
  void StopHoverProgress();

  int HitTestCursor();
  int HitTestItemIcon();
  BOOL IsSelectionContiguous() const;
  BOOL GetImageOffset(int nItem, POINT* pOffset) const;
  BOOL IsMouseDown() const { return m_bMouseDown; }
  int GetDropMark() const { return m_nDropMark; }
  int GetHoverItem() const { return m_nHoverItem; }
  float GetProgress() const { return m_fProgress; }
  const CStringList* GetDroppedFiles() const { return &m_droppedFiles; }
  CLibHeaderCtrl* GetLibHeader() { return &m_header; }

  BOOL DrawItems(int nFirst, int nLast, HDC hDC);
  void DrawItemImage(int nItem, HBITMAP hPicture, int x, int y, int cx, int cy, BOOL bHoverEffects, HDC hDC);

 protected:
  BOOL IsIconView() const { return (GetStyle() & LVS_TYPEMASK) == LVS_ICON; }
  BOOL IsReportView() const { return (GetStyle() & LVS_TYPEMASK) == LVS_REPORT; }
  void MakePaintBuffer();
  void ReleasePaintBuffer();
  void PaintBackground(HDC hDC, const RECT& rcArea, int nItem, POINT ptOrigin);
  void DrawReportRow(int nItem, const CRect& rcBounds, UINT nState, HBITMAP hPicture, HDC hDC);
  void DrawHoverComposite(HBITMAP hPicture, const CRect& rc, int cx, int cy, HDC hDC);
  void UpdateDropMark(CPoint point);
  void DrawDropMark(HDC hDC);
  int FirstSelected() const;
  int LastSelected() const;
  void RedrawItem(int nItem);
  void SetHandCursorOverItem(int nItem);

  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
  afx_msg void OnPaint();
  afx_msg BOOL OnEraseBkgnd(CDC* pDC);
  afx_msg void OnNcPaint();
  afx_msg void OnTimer(UINT_PTR nIDEvent);
  afx_msg void OnMouseLeave();
  afx_msg BOOL OnMouseWheel(UINT nFlags, short zDelta, CPoint pt);
  afx_msg void OnLButtonDblClk(UINT nFlags, CPoint point);
  afx_msg void OnKeyUp(UINT nChar, UINT nRepCnt, UINT nFlags);
  afx_msg LRESULT OnDropFiles(WPARAM wParam, LPARAM lParam);
  afx_msg BOOL OnRClick(NMHDR* pNMHDR, LRESULT* pResult);
  afx_msg void OnMarqueeBegin(NMHDR* pNMHDR, LRESULT* pResult);
  afx_msg void OnBeginLabelEdit(NMHDR* pNMHDR, LRESULT* pResult);
  afx_msg void OnEndLabelEdit(NMHDR* pNMHDR, LRESULT* pResult);
  afx_msg void OnItemChanged(NMHDR* pNMHDR, LRESULT* pResult);

  CLibHeaderCtrl m_header;
  BOOL m_bAscending;
  BOOL m_bTallerByScrollBar;
  BOOL m_bTracking;
  int m_nScrollMin, m_nScrollMax, m_nScrollPage, m_nScrollPos, m_nScrollTrackPos;
  int m_nHoverItem;
  int m_nHotItem;
  BOOL m_bMarquee;
  int m_nEditedItem;
  ITEMINFOPROC m_pfnItemInfo;
  ITEMPAINTPROC m_pfnItemPaint;
  BKPAINTPROC m_pfnBkPaint;
  void* m_pContext;
  HDC m_hPaintDC;
  HBITMAP m_hPaintBitmap;
  HGDIOBJ m_hPaintOldBitmap;
  HDC m_hItemBkDC;
  HBITMAP m_hItemBkBitmap;
  HGDIOBJ m_hItemBkOldBitmap;
  int m_nItemBkWidth, m_nItemBkHeight;
  RECT m_rcImage[2];
  RECT m_rcHot[2];
  BOOL m_bDragReorder;
  BOOL m_bMouseDown;
  UINT_PTR m_nProgressTimer;
  float m_fProgress;
  BOOL m_bHoverProgress;
  BOOL m_bHoverButton;
  RECT m_rcHoverButton;
  int m_nLastHoveredItem;
  BOOL m_bWheel;
  BOOL m_bSwallowEmptyClick;
  int m_nDropMark;
  BOOL m_bVista;
  BOOL m_bRedraw;
  BOOL m_bOption;
  CStringList m_droppedFiles;
  CString m_strOverlayText;
  COLORREF m_crOverlay;
  CFont* m_pOverlayFont;
  RECT m_rcOverlay;
  int m_nScrollBarKind;

  DECLARE_MESSAGE_MAP()
};
