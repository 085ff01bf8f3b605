// What the stand-alone and IM modes and the stand-alone recorder need of the window that holds
// them: the window itself (the preview lies in it, their timers go to it), its busy cursor and
// message boxes, the recorded-file list a recording's files join, and the two follow-ups of a
// camera's arrival. The main frame implements it.
#pragma once

#include <vector>

#include "platform/base/base.h"

class CWnd;
class IPreviewOwner;

class IModeHost {
 public:
  virtual ~IModeHost() = default;
  virtual CWnd* GetHostWnd() = 0;
  // Whom the preview window asks for the drawing panel.
  virtual IPreviewOwner* GetPreviewOwner() = 0;
  virtual void ShowWaitCursor() = 0;
  virtual void ShowArrowCursor() = 0;
  virtual int MessageBoxText(LPCWSTR szText, UINT nType, UINT nHelpId) = 0;
  virtual int MessageBoxId(UINT nStringId, UINT nType, UINT nHelpId) = 0;
  virtual void AddNewCapturedFiles(const std::vector<CString>& paths) = 0;
  // After the message loop has run: the preview starts on the camera the user took...
  virtual void PostPreviewRestart() = 0;
  // ...or, refused, the window shows that no camera is selected.
  virtual void PostDeviceErrorRefresh() = 0;
};
