// A skinned horizontal slider with an index thumb and selections (filled spans of the track).
// Dragging the thumb sends WM_HSCROLL with SB_THUMBTRACK to the parent at each move and
// SB_ENDSCROLL on release; the position travels in the high word of wParam.
#pragma once

#include <vector>

#include "outside/CtrlFactory/CGSkinCtrl.h"

class CGSelectSlider : public CGSkinCtrl {
 public:
  CGSelectSlider() = default;
  ~CGSelectSlider() override;

  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
  // The thumb's picture (not owned); null draws a plain thumb.
  void SetThumbFace(HBITMAP face) { m_thumb = face; }

  void SetRange(int minimum, int maximum, BOOL redraw = TRUE);
  int GetRangeMin() const { return m_min; }
  int GetRangeMax() const { return m_max; }
  void EnableIndexThumb(BOOL enable) { m_indexThumb = enable != FALSE; }
  void EnableMagnifyThumb(BOOL enable) { m_magnify = enable != FALSE; }
  void DrawMarkInOutLine(BOOL draw) { m_markLine = draw != FALSE; }
  void EnableMarkInOutThumb(BOOL enable) { m_markThumbs = enable != FALSE; }
  // Whether a selection may be dragged as a whole; kept for the caller.
  void EnableMove(BOOL enable) { m_movable = enable != FALSE; }
  void SetSelNum(int count);
  int GetSelNum() const { return static_cast<int>(m_selections.size()); }
  void SetSelPos(int index, int left, int right);
  void SetSelRPos(int index, int right);
  BOOL GetSelPos(int index, int* left, int* right) const;
  void SetIndexThumbPos(int position);
  int GetIndexThumbPos() const { return m_position; }

 protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  struct Selection {
    int left = 0;
    int right = 0;
  };
  int Clamp(int position) const;
  int XOf(int position) const;
  int PositionAt(int x) const;
  void Paint(HDC dc) override;
  void Notify(WORD code);

  HBITMAP m_thumb = nullptr;
  int m_min = 0;
  int m_max = 100;
  int m_position = 0;
  bool m_indexThumb = true;
  bool m_magnify = false;
  bool m_markLine = false;
  bool m_markThumbs = false;
  bool m_movable = false;
  bool m_dragging = false;
  std::vector<Selection> m_selections;
};
