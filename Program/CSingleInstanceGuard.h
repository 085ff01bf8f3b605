// The mark of a running main program in this session: a named mapping that lives while the
// process holds it, and goes with the process however it ends.
#pragma once

#include "platform/base/base.h"

class CSingleInstanceGuard {
 public:
  // Null when another instance holds the mark, or when it cannot be made.
  static CSingleInstanceGuard* Create();
  ~CSingleInstanceGuard();
  CSingleInstanceGuard(const CSingleInstanceGuard&) = delete;
  CSingleInstanceGuard& operator=(const CSingleInstanceGuard&) = delete;

 private:
  explicit CSingleInstanceGuard(HANDLE hMapping) : m_hMapping(hMapping) {}

  HANDLE m_hMapping;
};
