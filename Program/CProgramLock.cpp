/*
 * Hands out two process-wide locks whose critical section exists while references are held. One
 * static mutex guards the pointer and count of both; a caller goes through AddRef, Lock, Unlock
 * and Release in that order.
 */
#include "Program/CProgramLock.h"

std::mutex CProgramLock::s_guard;

CProgramLock& CProgramLock::CaptureLock() {
  static CProgramLock lock;
  return lock;
}

CProgramLock& CProgramLock::ChannelLock() {
  static CProgramLock lock;
  return lock;
}

void CProgramLock::AddRef() {
  std::lock_guard<std::mutex> guard(s_guard);
  if (!m_pSection) m_pSection = new CCriticalSection;
  ++m_nCount;
}

void CProgramLock::Release() {
  std::lock_guard<std::mutex> guard(s_guard);
  if (!m_pSection || m_nCount <= 0) return;
  if (--m_nCount == 0) {
    delete m_pSection;
    m_pSection = nullptr;
  }
}

void CProgramLock::Lock() {
  CCriticalSection* pSection = nullptr;
  {
    // The guard covers just the pointer read: waiting for the section with it held would keep the
    // owner from getting through Unlock, which takes the same guard.
    std::lock_guard<std::mutex> guard(s_guard);
    pSection = m_pSection;
  }
  if (pSection) pSection->Lock();
}

void CProgramLock::Unlock() {
  CCriticalSection* pSection = nullptr;
  {
    std::lock_guard<std::mutex> guard(s_guard);
    pSection = m_pSection;
  }
  if (pSection) pSection->Unlock();
}

BOOL CProgramLock::Exists() const {
  std::lock_guard<std::mutex> guard(s_guard);
  return m_pSection != nullptr;
}

int CProgramLock::GetRefCount() const {
  std::lock_guard<std::mutex> guard(s_guard);
  return m_nCount;
}
