// A room of effects: draws effect items, with a live preview of the effects the decoder can
// render, fades the items out where the room can scroll further, and passes the mouse to its
// owner, the main frame, for the drag animation.
#pragma once

#include "Program/Component/CListViewBase.h"

// What the owner knows of the picture the decoder renders the previews from: while the camera's
// picture is not there, a preview would show whatever the decoder rendered last.
class IThumbnailSource {
 public:
  virtual ~IThumbnailSource() = default;
  virtual BOOL IsThumbnailSourceReady() const = 0;
};

class CEffectListCtrl : public CListViewBase {
 public:
  // The owner receives NM_LIST_MOUSE and, as an IThumbnailSource, says whether previews may be
  // drawn (an owner that is none never has them); the decoder comes with the shared list resources.
  CEffectListCtrl(CWnd* pOwner, int nBaseStyle, int nFadeDirection);

  // Takes the fade from the scroll bar's orientation.
  void UpdateLayout() override;
  void DrawItemContent(DWORD_PTR dwItemData, HDC* phItemDC, HDC* phScratchDC, const SIZE* pItemSize,
                       int nItem) override;
  void DrawOverlay(HDC hDC) override;
  void OnLButtonDown(UINT nFlags, CPoint point) override;
  void OnMouseMove(UINT nFlags, CPoint point) override;
  void OnLButtonUp(UINT nFlags, CPoint point) override;

  int GetFadeDirection() const { return m_nFadeDirection; }

 private:
  CWnd* m_pOwner;
  BOOL m_bPressed;
  int m_nFadeDirection;
};
