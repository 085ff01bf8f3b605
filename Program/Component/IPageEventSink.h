// Where a skinned property page reports its OK (0), Cancel (1) and Backspace (2) events, and the
// further codes its sheet agrees on.
#pragma once

class IPageEventSink {
 public:
  virtual ~IPageEventSink() = default;
  virtual void OnPageEvent(void* pSender, int nEvent) = 0;
};
