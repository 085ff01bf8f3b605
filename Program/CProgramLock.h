// One of the program's two shared locks (the capture lock and the channel lock): a critical
// section made on its first reference and deleted with its last, so that it outlives every
// holder however the main frame and the channel threads end.
#pragma once

#include <mutex>

#include "platform/mfc/mfc_sync.h"

class CProgramLock {
 public:
  // Snapshots and the stand-alone recorder's start and stop.
  static CProgramLock& CaptureLock();
  // The channel client's handling of a filter reply.
  static CProgramLock& ChannelLock();

  void AddRef();
  void Release();
  // Lock and Unlock need a reference held.
  void Lock();
  void Unlock();
  BOOL Exists() const;
  int GetRefCount() const;

 private:
  CProgramLock() = default;
  // Counts change under the guard even when the section exists: an unguarded increment could
  // meet the last Release deleting it.
  static std::mutex s_guard;
  CCriticalSection* m_pSection = nullptr;
  int m_nCount = 0;
};

// A reference and the lock held for a scope.
class CProgramLockScope {
 public:
  explicit CProgramLockScope(CProgramLock& lock) : m_lock(lock) {
    m_lock.AddRef();
    m_lock.Lock();
  }
  ~CProgramLockScope() {
    m_lock.Unlock();
    m_lock.Release();
  }
  CProgramLockScope(const CProgramLockScope&) = delete;
  CProgramLockScope& operator=(const CProgramLockScope&) = delete;

 private:
  CProgramLock& m_lock;
};
