// What the mirror keeps across a suspend: the camera that was in use, to take again on resume.
#pragma once

#include "platform/base/base.h"

namespace txmirror {

class CSuspendRecord {
 public:
  explicit CSuspendRecord(const CString& strDevice) : m_strDevice(strDevice) {}
  virtual ~CSuspendRecord() = default;

  const CString& GetDeviceName() const { return m_strDevice; }

 private:
  CString m_strDevice;
};

}  // namespace txmirror
