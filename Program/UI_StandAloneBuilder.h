// The builder of the two stand-alone layouts, small (mode 4, 1015 x 730) and large (mode 5,
// 1250 x 960): the same controls under the SMALL or LARGE tags of the skin.
#pragma once

#include "Program/UI_LayoutBuilder.h"

class UI_StandAloneBuilder : public UI_LayoutBuilder {
 public:
  static constexpr int kSmallWidth = 1015;
  static constexpr int kSmallHeight = 730;
  static constexpr int kLargeWidth = 1250;
  static constexpr int kLargeHeight = 960;

  // bLarge: the large layout of mode 5.
  UI_StandAloneBuilder(CMainFrame* pFrame, BOOL bLarge);

  BOOL Prepare(const WCHAR* szArg) override;
  void Init() override;
  void InitBorder() override;
  void RoomSetting() override;
  void ButtonSetting() override;
  void ComponentsReposition() override;
  void SetWindowRect(RECT* pRect) override;

 private:
  // The skin's tag with SMALL or LARGE in it.
  CString __Tag(LPCWSTR szFormat) const;

  BOOL m_bLarge;
};
