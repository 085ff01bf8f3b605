// The mark of a running program in this session: a named mapping that lives while the process
// holds it, and goes with the process however it ends. Each program names its own mark and its
// main window's class.
#pragma once

#include "platform/base/base.h"

class CSingleInstanceGuard {
 public:
  // Null when another instance holds the mark, or when it cannot be made.
  static CSingleInstanceGuard* Create(LPCWSTR szMappingName);
  ~CSingleInstanceGuard();
  CSingleInstanceGuard(const CSingleInstanceGuard&) = delete;
  CSingleInstanceGuard& operator=(const CSingleInstanceGuard&) = delete;

  // More than one running process of this program's executable, in any session: names are
  // compared without folder and extension, case-insensitively.
  static BOOL IsAnotherCopyRunning();

 private:
  explicit CSingleInstanceGuard(HANDLE hMapping) : m_hMapping(hMapping) {}

  HANDLE m_hMapping;
};

// Brings the running instance's window of that class forward, restoring it when it is minimised.
void PopupPreviousInstance(LPCWSTR szWindowClass);
