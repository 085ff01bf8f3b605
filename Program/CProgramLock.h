// The main program's program-wide locks: the capture lock (snapshots, recorder start and stop) and
// the channel lock (the filter's replies and the device list they carry). Each is created with its
// first reference and deleted with its last.
#pragma once

#include "platform/base/base.h"
#include "platform/mfc/mfcsync.h"

class CProgramLock {
 public:
  static CProgramLock& CaptureLock();
  static CProgramLock& ChannelLock();

  void AddRef();
  void Release();
  // Only while a reference is held.
  void Lock();
  void Unlock();

 private:
  CProgramLock() = default;

  CCriticalSection* m_pSection = nullptr;
  LONG m_nRefs = 0;
};

// Holds a reference and the lock for a scope.
class CProgramLockHold {
 public:
  explicit CProgramLockHold(CProgramLock& lock) : m_lock(lock) {
    m_lock.AddRef();
    m_lock.Lock();
  }
  ~CProgramLockHold() {
    m_lock.Unlock();
    m_lock.Release();
  }
  CProgramLockHold(const CProgramLockHold&) = delete;
  CProgramLockHold& operator=(const CProgramLockHold&) = delete;

 private:
  CProgramLock& m_lock;
};
