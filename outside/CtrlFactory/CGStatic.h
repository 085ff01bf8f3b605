// A skinned static: a text over the parent's background (or a background bitmap of its own),
// and optionally a picture filling it. With SS_NOTIFY a click sends STN_CLICKED.
#pragma once

#include "outside/CtrlFactory/CGSkinCtrl.h"

class CGStatic : public CGSkinCtrl {
 public:
  CGStatic() = default;
  ~CGStatic() override;

  // image: a picture (not owned) stretched over the control; null for text only.
  BOOL MyCreate(LPCWSTR text, DWORD style, const RECT& rect, CWnd* parent, UINT id, HBITMAP image = nullptr);
  void SetTextColor(COLORREF colour);
  COLORREF GetTextColor() const { return m_colour; }
  // Centred across, centred down, one line only.
  void SetTextViewStyle(BOOL centerH, BOOL centerV, BOOL singleLine);
  BOOL IsSingleLine() const { return m_singleLine; }
  void SetWindowTextW(LPCWSTR text);
  void SetWindowTextW(UINT stringId);
  // A background of its own (not owned) in place of the parent's.
  void SetBkHBitmap(HBITMAP background);
  void SetImage(HBITMAP image);
  HBITMAP GetImage() const { return m_image; }
  // The picture fitted, from its origin, to the rectangle's size (a copy of its own).
  BOOL ChangeResolution(HBITMAP image, const RECT& rect);

 protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  void Paint(HDC dc) override;

  HBITMAP m_background = nullptr;
  HBITMAP m_image = nullptr;
  HBITMAP m_ownImage = nullptr;
  COLORREF m_colour = RGB(255, 255, 255);
  bool m_centerH = false;
  bool m_centerV = true;
  bool m_singleLine = true;
};
