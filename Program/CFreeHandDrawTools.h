// The drawing vocabulary both drawing windows share (tool kinds, the colour table, the pen and
// eraser widths, the stamps, the four remembered choices) and what both do with it: their groups
// of tool buttons, the three pages, and the choices handed to their drawer when they show.
#pragma once

#include <memory>
#include <vector>

#include "Program/CStampItem.h"
#include "Program/IFreeHandDrawControl.h"
#include "platform/mfc/mfc.h"

class CGButton;

// The message-map entries of a drawing window's page buttons and tool buttons (colours, pens,
// stamps and erasers), each handler taking the button's command.
#define ON_FREE_HAND_DRAW_BUTTONS(pageFxn, toolFxn)     \
  ON_CONTROL_RANGE(BN_CLICKED, 1054, 1056, pageFxn)     \
  ON_CONTROL_RANGE(BN_CLICKED, 1070, 1078, toolFxn)     \
  ON_CONTROL_RANGE(BN_CLICKED, 1461, 1475, toolFxn)     \
  ON_CONTROL_RANGE(BN_CLICKED, 1100, 1108, toolFxn)     \
  ON_CONTROL_RANGE(BN_CLICKED, 1476, 1498, toolFxn)     \
  ON_CONTROL_RANGE(BN_CLICKED, 1121, 1137, toolFxn)

class CFreeHandDrawTools {
 public:
  enum { kToolPen = 0, kToolStamp = 1, kToolEraser = 2 };
  static constexpr int kColorCount = 24;
  static constexpr int kPenCount = 7;
  static constexpr int kStampCount = 32;
  static constexpr int kEraserCount = 10;
  // The drawing windows' commands.
  static constexpr UINT kClearCommand = 1049;
  static constexpr UINT kPageCommands[3] = {1054, 1055, 1056};
  // Posted to the main frame by the clear command.
  static constexpr UINT kMsgClearDrawing = 0xC4A;

  // The table colour (0x00BBGGRR) at an index; entry 0 outside the table.
  static COLORREF GetColor(int nIndex);
  // What the drawers take: opaque 0xAARRGGBB.
  static DWORD ToArgb(COLORREF color);
  // Before scaling; entry 0 outside the table.
  static float GetPenWidth(int nIndex);
  static float GetEraserWidth(int nIndex);
  // A remembered index: the default when absent, 0 when outside 0..nCount-1.
  static int ReadIndex(LPCWSTR szName, DWORD dwDefault, int nCount);
  // The command of the n-th button (from 1) of a tool group, 0 outside the group.
  static UINT GetColorCommand(int n);
  static UINT GetPenCommand(int n);
  static UINT GetStampCommand(int n);
  static UINT GetEraserCommand(int n);

  CFreeHandDrawTools(int nColor, int nPen, int nStamp, int nEraser);
  ~CFreeHandDrawTools();

  // Owned: the previous drawer is deleted.
  void SetDrawer(IFreeHandDrawControl* pDrawer);
  IFreeHandDrawControl* GetDrawer() const { return m_pDrawer.get(); }
  void SetScale(float fScale) { m_fScale = fScale; }
  float GetScale() const { return m_fScale; }
  int GetPage() const { return m_nPage; }
  int GetColorIndex() const { return m_nColor; }
  int GetPenIndex() const { return m_nPen; }
  int GetStampIndex() const { return m_nStamp; }
  int GetEraserIndex() const { return m_nEraser; }
  // The table of the 32 stamps, built on first use.
  const std::vector<CStampItem>& GetStamps();

  // Finds the window's buttons and makes them up: the clear button's caption, the tool groups;
  // stamps whose picture cannot be used are disabled. Only the pen page's buttons show after it.
  void SetupButtons(CWnd* pWnd);
  // Showing: the canvas and the drawing flag on, the remembered choices marked and handed to the
  // drawer. The caller then selects the pen page.
  void ApplyRemembered();
  // Hiding: the drawing flag off and the choices remembered. The canvas stays.
  void SaveRemembered();
  // The page's tool to the drawer, its buttons shown and the others hidden, its button marked.
  void SelectPage(int nPage);
  // A colour, pen, stamp or eraser button: TRUE when the command is one.
  BOOL OnToolCommand(UINT nId);
  // The clear command: the frame clears the canvas of its mode.
  static void PostClear(CWnd* pFrame);
  // A point of the drawing area, relative to its top-left corner, as fractions of its size.
  HRESULT MouseDown(POINT pt, int nWidth, int nHeight);
  HRESULT MouseMove(POINT pt, int nWidth, int nHeight);
  HRESULT MouseUp(POINT pt, int nWidth, int nHeight);

 private:
  struct Group {
    std::vector<CGButton*> buttons;
    // Marks the button at the index and clears the others.
    void CheckButtonAt(int nIndex) const;
    void Show(BOOL bShow) const;
  };
  void __SelectColor(int nIndex);
  void __SelectPen(int nIndex);
  void __SelectStamp(int nIndex);
  void __SelectEraser(int nIndex);

  std::unique_ptr<IFreeHandDrawControl> m_pDrawer;
  int m_nPage = kToolPen;
  int m_nColor;
  int m_nPen;
  int m_nStamp;
  int m_nEraser;
  float m_fScale = 1.0f;
  Group m_pages;
  Group m_colors;
  Group m_pens;
  Group m_stampButtons;
  Group m_erasers;
  std::vector<CStampItem> m_stamps;
};
