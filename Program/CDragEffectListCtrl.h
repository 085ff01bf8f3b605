// A list of files: draws file items with the marks of their kinds, keeps folders first and the
// rest in time order, passes the mouse to its owner for the drag animation and, where enabled,
// asks the owner to play an item clicked twice (the first click arms it and shows the play mark).
#pragma once

#include "Program/Component/CListViewBase.h"

// Sent to the owner with the item index to play as wParam.
constexpr UINT WM_THUMB_CLICK = 0x17C4;

class CDragEffectListCtrl : public CListViewBase {
 public:
  CDragEffectListCtrl(CWnd* pOwner, int nBaseStyle, BOOL bPlaySelection, int nFadeDirection);

  int GetTrackedItem() override { return m_nHotItem; }
  void Sort() override;
  void DrawItemContent(DWORD_PTR dwItemData, HDC* phItemDC, HDC* phScratchDC, const SIZE* pItemSize,
                       int nItem) override;
  void DrawOverlay(HDC hDC) override;
  void OnLButtonDown(UINT nFlags, CPoint point) override;
  void OnMouseMove(UINT nFlags, CPoint point) override;
  void OnLButtonUp(UINT nFlags, CPoint point) override;
  BOOL OnClick(NMHDR* pNMHDR, LRESULT* pResult) override;

  // The marks of presentation items; the caller keeps both bitmaps.
  void SetOverlays(HBITMAP hHotOverlay, HBITMAP hNormalOverlay);
  void SetHotItem(int nItem);
  int GetPlaySelectedItem() const { return m_nPlaySelectedItem; }

 protected:
  // Folders first; then by time, and equal times by name without regard to case, both in the
  // list's sort direction.
  static int CompareFileItems(LPARAM lParam1, LPARAM lParam2, LPARAM lParamSort);

 private:
  void ClearPlaySelection();

  int m_nHotItem;
  HBITMAP m_hHotOverlay;
  HBITMAP m_hNormalOverlay;
  int m_nFadeDirection;
  BOOL m_bPressed;
  CWnd* m_pOwner;
  int m_nPressedItem;
  int m_nPlaySelectedItem;
  BOOL m_bPlayArmed;
  BOOL m_bPlaySelection;
};
