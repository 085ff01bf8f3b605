// The mirror's one layout: its mode, its region, and the window fitted on the screen at its place.
#pragma once

#include "Mirror/CLayoutBuilder.h"

namespace txmirror {

class CMirrorLayoutBuilder : public CLayoutBuilder {
 public:
  using CLayoutBuilder::CLayoutBuilder;

  void Prepare() override;
  void Init() override;
  void InitBorder() override;
  void RoomSetting() override {}
  // Fits 680 x 570 at the corner onto the primary screen, keeps it as the layout, moves the
  // window there and stores the corner for the next start.
  void SetWindowRect(RECT* pRect) override;
};

}  // namespace txmirror
