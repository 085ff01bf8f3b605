#include "Program/CProgramLock.h"

namespace {

// Guards the creation, the counts and the deletion of both locks. The count is never raised
// without it: a reference taken beside a last release would find the section being deleted.
CCriticalSection& Guard() {
  static CCriticalSection s_guard;
  return s_guard;
}

}  // namespace

CProgramLock& CProgramLock::CaptureLock() {
  static CProgramLock s_lock;
  return s_lock;
}

CProgramLock& CProgramLock::ChannelLock() {
  static CProgramLock s_lock;
  return s_lock;
}

void CProgramLock::AddRef() {
  CSingleLock guard(&Guard(), TRUE);
  if (!m_pSection) m_pSection = new CCriticalSection;
  ++m_nRefs;
}

void CProgramLock::Release() {
  CSingleLock guard(&Guard(), TRUE);
  if (!m_pSection || --m_nRefs > 0) return;
  delete m_pSection;
  m_pSection = nullptr;
  m_nRefs = 0;
}

void CProgramLock::Lock() {
  CCriticalSection* pSection;
  {
    CSingleLock guard(&Guard(), TRUE);
    pSection = m_pSection;
  }
  if (pSection) pSection->Lock();
}

void CProgramLock::Unlock() {
  CCriticalSection* pSection;
  {
    CSingleLock guard(&Guard(), TRUE);
    pSection = m_pSection;
  }
  if (pSection) pSection->Unlock();
}
