// A named look of the thumbnail items: the thumbnail's size, its margin and the frames drawn
// behind an item in each of its states. The frames belong to whoever registered the style.
#pragma once

#include "platform/mfc/mfc.h"

struct ListItemStyle {
  int width;
  int height;
  int margin;
  HBITMAP selectFrame;
  HBITMAP normalFrame;
  HBITMAP highlightFrame;
  HBITMAP selectShineFrame;
};
