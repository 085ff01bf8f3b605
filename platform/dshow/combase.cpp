// CUnknown, the class factory and the kernel event wrapper.
#include "platform/dshow/combase.h"

#include "platform/kernel/sync.h"

std::atomic<LONG> CBaseObject::m_cObjects{0};
std::atomic<LONG> CClassFactory::m_cLocked{0};

CAMEvent::CAMEvent(BOOL manualReset) : m_hEvent(CreateEventW(nullptr, manualReset, FALSE, nullptr)) {}

CAMEvent::~CAMEvent() {
  if (m_hEvent) CloseHandle(m_hEvent);
}

void CAMEvent::Set() {
  SetEvent(m_hEvent);
}

void CAMEvent::Reset() {
  ResetEvent(m_hEvent);
}

BOOL CAMEvent::Wait(DWORD ms) {
  return WaitForSingleObject(m_hEvent, ms) == WAIT_OBJECT_0;
}

CBaseObject::CBaseObject(LPCTSTR) {
  ++m_cObjects;
}

CBaseObject::~CBaseObject() {
  --m_cObjects;
}

CUnknown::CUnknown(LPCTSTR name, LPUNKNOWN outer, HRESULT*)
    : CBaseObject(name), m_pUnknown(outer ? outer : &m_inner) {}

HRESULT CUnknown::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IUnknown) return GetInterface(&m_inner, ppv);
  *ppv = nullptr;
  return E_NOINTERFACE;
}

ULONG CUnknown::NonDelegatingAddRef() {
  return static_cast<ULONG>(++m_cRef);
}

ULONG CUnknown::NonDelegatingRelease() {
  LONG left = --m_cRef;
  if (left == 0) {
    // A destructor that hands out and drops references must not come back here.
    m_cRef = 1;
    delete this;
    return 0;
  }
  return static_cast<ULONG>(left);
}

HRESULT GetInterface(LPUNKNOWN unknown, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = unknown;
  unknown->AddRef();
  return S_OK;
}

CClassFactory::CClassFactory(const CFactoryTemplate* templ) : m_pTemplate(templ) {}

HRESULT CClassFactory::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IClassFactory) return GetInterface(this, ppv);
  *ppv = nullptr;
  return E_NOINTERFACE;
}

ULONG CClassFactory::AddRef() {
  return static_cast<ULONG>(++m_cRef);
}

ULONG CClassFactory::Release() {
  LONG left = --m_cRef;
  if (left == 0) delete this;
  return static_cast<ULONG>(left);
}

HRESULT CClassFactory::CreateInstance(LPUNKNOWN outer, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // An aggregated object hands out its inner IUnknown only.
  if (outer && riid != IID_IUnknown) return E_NOINTERFACE;
  HRESULT hr = S_OK;
  CUnknown* object = m_pTemplate->CreateInstance(outer, &hr);
  if (!object) return FAILED(hr) ? hr : E_OUTOFMEMORY;
  if (FAILED(hr)) {
    delete object;
    return hr;
  }
  object->NonDelegatingAddRef();
  hr = object->NonDelegatingQueryInterface(riid, ppv);
  object->NonDelegatingRelease();
  return hr;
}

HRESULT CClassFactory::LockServer(BOOL lock) {
  if (lock) {
    ++m_cLocked;
  } else {
    --m_cLocked;
  }
  return S_OK;
}
