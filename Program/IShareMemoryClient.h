// What the shared-memory communicator asks of its client: queued requests, the immediate request
// and the handling of filter messages.
#pragma once

#include "platform/base/base.h"

class CCRequest;

class IShareMemoryClient {
 public:
  virtual ~IShareMemoryClient() = default;
  virtual bool HasPending() = 0;
  // Hands over the next queued request (the receiver writes and deletes it), or nullptr.
  virtual CCRequest* Dequeue() = 0;
  virtual void WriteImmediate(BYTE* pRequestView) = 0;
  // 1 leaves the message pending, -1 stops the communicator, anything else: handled.
  virtual int OnReceive(const BYTE* pMessageView) = 0;
};
