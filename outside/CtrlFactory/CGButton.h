// A skinned button: push button, check box or radio (tab) button, drawn from a face that holds
// its states side by side (normal, hover, pressed, disabled; a face of eight cells adds the same
// four when checked), with an optional icon and a text. A click sends BN_CLICKED to the parent.
#pragma once

#include <memory>
#include <string>

#include "outside/CtrlFactory/CGSkinCtrl.h"
#include "platform/mfc/tooltip_ctrl.h"

// Text colours: normal, hover, pressed and disabled, unchecked then checked.
struct GBUTTON_TEXTCOLOR {
  COLORREF unchecked[4];
  COLORREF checked[4];
};

class CGButton : public CGSkinCtrl {
 public:
  enum class Kind { kPush, kCheck, kRadio };

  CGButton() = default;
  ~CGButton() override;

  BOOL Create(LPCWSTR text, DWORD style, const RECT& rect, CWnd* parent, UINT id);
  void SetKind(Kind kind) { m_kind = kind; }
  Kind GetKind() const { return m_kind; }
  // The face is the layout's; the button keeps it until ChangeResolution fits a copy of its own.
  void SetFace(HBITMAP face, int cells);
  HBITMAP GetFace() const { return m_face; }
  int GetCells() const { return m_cells; }

  void SetCheck(int check);
  int GetCheck() const { return m_check; }
  // The tip shown while the pointer rests on the button; an empty text shows none.
  void SetTooltip(LPCWSTR text);
  CString GetTooltip() const { return m_tooltip; }
  // What the tip shows: its own text, or without one the caption.
  CString TipText() const;
  CToolTipCtrl* GetToolTipCtrl() const { return m_tip.get(); }
  void SetWindowTextW(LPCWSTR text);
  // A string of the resource module.
  void SetWindowTextW(UINT stringId);
  void SetTextColor(const GBUTTON_TEXTCOLOR& colours);
  void SetTextDeflateRect(int left, int top = 0, int right = 0, int bottom = 0);
  void SetMultiLine(BOOL multiline);
  BOOL IsMultiLine() const { return m_multiline; }
  // Where the caption is drawn: the client area less the check box, the icon and the deflate.
  void GetTextRect(RECT* rect) const;
  // An icon (not owned) drawn at offset inside the button.
  void SetButtonIcon(HBITMAP icon, POINT offset);
  void SetButtonIcon(HBITMAP icon, int x, int y) { SetButtonIcon(icon, POINT{x, y}); }
  // Fits each state cell of the face, from the bitmap's origin, to the rectangle's size.
  BOOL ChangeResolution(HBITMAP face, const RECT& rect);

  // The state cell that a paint shows now.
  int CurrentCell() const;

 protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  void Paint(HDC dc) override;
  void Click();
  bool IsBoxBeforeText() const;

  Kind m_kind = Kind::kPush;
  HBITMAP m_face = nullptr;
  HBITMAP m_ownFace = nullptr;
  int m_cells = 4;
  HBITMAP m_icon = nullptr;
  POINT m_iconAt = {0, 0};
  int m_check = 0;
  bool m_hover = false;
  bool m_pressed = false;
  bool m_tracking = false;
  CString m_tooltip;
  std::unique_ptr<CToolTipCtrl> m_tip;
  GBUTTON_TEXTCOLOR m_colours = {
      {RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255), RGB(0x74, 0x78, 0x81)},
      {RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255), RGB(0x74, 0x78, 0x81)}};
  RECT m_deflate = {0, 0, 0, 0};
  bool m_multiline = false;
};
