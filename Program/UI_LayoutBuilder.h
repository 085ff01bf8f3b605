// One build of a main-window layout: the director runs its steps in order and checks between
// them whether the switch was abandoned. Each mode has a builder of its own; the base holds what
// the builders share: the frame, its layout, and placing a skinned button.
#pragma once

#include "platform/base/base.h"
#include "platform/mfc/geometry.h"

class CMainFrame;
class CUILayoutMgr;

class UI_LayoutBuilder {
 public:
  explicit UI_LayoutBuilder(CMainFrame* pFrame);
  virtual ~UI_LayoutBuilder();
  UI_LayoutBuilder(const UI_LayoutBuilder&) = delete;
  UI_LayoutBuilder& operator=(const UI_LayoutBuilder&) = delete;

  virtual BOOL Prepare(const WCHAR* szArg) = 0;
  virtual void Init() = 0;
  virtual void InitBorder() = 0;
  virtual void RoomSetting() = 0;
  virtual void ButtonSetting() = 0;
  virtual void ComponentsReposition() = 0;
  virtual void SetWindowRect(RECT* pRect) = 0;

 protected:
  // Fits the face to the rectangle tag, sets the icon at the offset and the left text inset, and
  // moves the control there. A null face or icon tag leaves that part as it is.
  void PlaceButton(LPCWSTR szControl, LPCWSTR szRectTag, LPCWSTR szFaceTag, LPCWSTR szIconTag, POINT iconAt,
                   int nInset);
  // As PlaceButton, with the face fitted to one rectangle and the control moved to another.
  void PlaceButtonAt(LPCWSTR szControl, const CRect& rcFit, const CRect& rcPlace, LPCWSTR szFaceTag,
                     LPCWSTR szIconTag, POINT iconAt, int nInset);
  // The about button's face holds four states side by side: the button is a quarter as wide.
  void PlaceAboutButton(LPCWSTR szRectTag, LPCWSTR szFaceTag);
  // A room's place, its background over the window's, its icon gaps and its skinned scroll bar
  // (pictures below the layout folder, bar and thumb sizes, and the bar's place in the room).
  struct RoomBar {
    BOOL bVertical;
    LPCWSTR szTrack;
    LPCWSTR szThumb;
    SIZE track;
    SIZE thumb;
    POINT origin;
  };
  void SetUpRoom(int nList, const CRect& rect, LPCWSTR szBackground, int nHGap, int nVGap,
                 const RoomBar& bar);
  // The emotion room and the four effect rooms take their new places and bars.
  void RefreshRooms();
  int GetImageHeight(LPCWSTR szTag) const;
  SIZE GetImageSize(LPCWSTR szTag) const;
  // The builder's size at the rectangle's corner, moved back onto the screen where it runs past
  // the screen's right or bottom edge.
  static CRect FitToScreen(const RECT& rect, int nWidth, int nHeight);

  CMainFrame* m_pFrame;
  CUILayoutMgr* m_pLayoutMgr;
};
