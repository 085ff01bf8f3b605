// The builders of the four IM layouts: the large form with two rows of effects (mode 0), the small
// form (mode 1), and the second forms of each (modes 2 and 3). The small form of mode 1 is laid out
// under layout kind 2, the kind the control factory places it by.
#pragma once

#include "Program/UI_LayoutBuilder.h"

class UI_IMBuilder : public UI_LayoutBuilder {
 public:
  struct Shape {
    LPCWSTR szBorder;
    int nWidth;
    int nHeight;
    int nLayoutKind;
    BOOL bTwoRows;  // the rooms of the two-row layouts
    BOOL bLarge;    // the large components
  };
  static const Shape& GetShape(int nMode);

  UI_IMBuilder(CMainFrame* pFrame, int nMode);

  BOOL Prepare(const WCHAR* szArg) override;
  void Init() override;
  void InitBorder() override;
  void RoomSetting() override;
  void ButtonSetting() override;
  void ComponentsReposition() override;
  void SetWindowRect(RECT* pRect) override;

 private:
  void __PlaceTabs();

  int m_nMode;
  const Shape& m_shape;
};
