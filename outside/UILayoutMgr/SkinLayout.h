// The contents of one skin layout file: the view of each state, image and rectangle tags, and the
// controls with their places. The file format is described in data/Skin/README.md.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/base/types.h"
#include "platform/mfc/geometry.h"

namespace uilayout {

struct ViewState {
  int state = 0;
  CRect rect;
  std::u16string background;  // image tag
};

// Where a control stands in one state, and what it shows there.
struct Placement {
  int state = 0;
  std::u16string rectTag;  // empty when rect is given as numbers
  CRect rect;
  std::u16string face;  // image tag; empty keeps the control's own face
};

struct ControlEntry {
  std::u16string name;  // identifier of the resource header, as "IDC_BUTTON_OK"
  std::u16string type;  // GButton, GStatic, GComboBox, GEdit, GSlider, GSelectSlider, GScrollBar
  std::u16string kind;  // buttons: push, check or radio
  std::u16string face;  // image tag of the face
  int cells = 4;        // states side by side in the face
  std::u16string icon;  // image tag drawn over the face
  POINT iconAt = {0, 0};
  std::u16string text;  // literal, or "#<number>" for a string of the resource module
  int textInset = 0;    // left inset of the text
  bool multiline = false;
  bool visible = true;
  bool enabled = true;
  bool vertical = false;  // scroll bars and sliders
  COLORREF textColor = RGB(255, 255, 255);
  std::u16string align;  // statics: left, center or right
  std::vector<Placement> places;
};

struct SkinLayout {
  std::u16string view;
  std::vector<ViewState> views;
  std::map<std::u16string, std::u16string> images;  // tag -> file below the layout folder
  std::map<std::u16string, CRect> rects;
  std::vector<ControlEntry> controls;
};

// "x,y,w,h" in pixels.
bool ParseRect(const std::u16string& text, CRect* out);

// Reads the file; false with the reason when it cannot be read or is not a layout. Entries that
// are not understood are reported in warnings and left out.
bool LoadSkinLayout(LPCWSTR path, SkinLayout* out, std::u16string* error,
                    std::vector<std::u16string>* warnings);

}  // namespace uilayout
