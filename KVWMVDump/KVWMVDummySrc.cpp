#include "KVWMVDump/KVWMVDummySrc.h"

#include "Interfaces/IKVWMVDump.h"
#include "KVWMVDump/KVWMVDump.h"

KVWMVDummySrc::KVWMVDummySrc(LPUNKNOWN pUnk, HRESULT* phr, BOOL bAudio)
    : CSource(u"KVWMVDummySrc", pUnk, CLSID_KVWMVDummySrc, phr), m_pStream(nullptr) {
  m_pStream = new (std::nothrow) KVWMVDummyStream(phr, this, bAudio ? u"Audio" : u"Video", bAudio);
  if (!m_pStream && phr) *phr = E_OUTOFMEMORY;
}

KVWMVDummySrc::~KVWMVDummySrc() {
  KVWMVDump::Log(u"KVWMVDummySrc::Destructor");
  delete m_pStream;
}

int KVWMVDummySrc::GetPinCount() {
  return 1;
}

CBasePin* KVWMVDummySrc::GetPin(int n) {
  return n == 0 ? m_pStream : nullptr;
}

HRESULT KVWMVDummySrc::Pause() {
  KVWMVDump::Log(u"KVWMVDummySrc::Pause");
  CAutoLock lock(&m_cStateLock);
  return CSource::Pause();
}

HRESULT KVWMVDummySrc::Run(REFERENCE_TIME tStart) {
  KVWMVDump::Log(u"KVWMVDummySrc::Run");
  CAutoLock lock(&m_cStateLock);
  return CSource::Run(tStart);
}

HRESULT KVWMVDummySrc::Stop() {
  KVWMVDump::Log(u"KVWMVDummySrc::Stop");
  CAutoLock lock(&m_cStateLock);
  return CSource::Stop();
}
