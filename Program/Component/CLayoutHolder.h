// What every skinned window carries: its layout manager and control factory, made when its window
// exists and released when the window goes, and the view state it paints.
#pragma once

#include "outside/CtrlFactory/CtrlFactory.h"
#include "outside/UILayoutMgr/UILayoutMgr.h"
#include "platform/base/base.h"
#include "platform/mfc/mfc.h"

class CLayoutHolder {
 public:
  CLayoutHolder();
  virtual ~CLayoutHolder();

  void Init(CUILayoutMgr* pParentLayout, LPCWSTR szLayoutFile, CWnd* pOwner);
  BOOL CreateLayout(const RECT& rect);
  BOOL CreateControls(const RECT& rect);
  BOOL Destroy();
  // Lays the layout out for the rectangle and moves the window to the view; nothing without one.
  void RefreshLayout(RECT* pRect, CWnd* pWnd);

  CCtrlFactory* m_pCtrlFactory;
  CUILayoutMgr* m_pUILayoutMgr;
  CUILayoutMgr* m_pParentLayoutMgr;
  CWnd* m_pOwner;
  CString m_strLayoutFile;
  int m_nViewState;
};

// A new screen-compatible bitmap of cx x cy tiled with the tag's image; the caller owns it.
HBITMAP LoadSkinImageToBitmap(int cx, int cy, CUILayoutMgr* pLayoutMgr, LPCWSTR szTag);
