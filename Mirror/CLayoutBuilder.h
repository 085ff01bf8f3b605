// One build of the mirror's layout; the director runs its steps in order.
#pragma once

#include "platform/base/base.h"

class CUILayoutMgr;

namespace txmirror {

class CMainFrame;

class CLayoutBuilder {
 public:
  explicit CLayoutBuilder(CMainFrame* pFrame);
  virtual ~CLayoutBuilder() = default;
  CLayoutBuilder(const CLayoutBuilder&) = delete;
  CLayoutBuilder& operator=(const CLayoutBuilder&) = delete;

  virtual void Prepare() = 0;
  virtual void Init() = 0;
  virtual void InitBorder() = 0;
  virtual void RoomSetting() = 0;
  virtual void SetWindowRect(RECT* pRect) = 0;

 protected:
  CMainFrame* m_pFrame;
  CUILayoutMgr* m_pLayoutMgr;
};

}  // namespace txmirror
