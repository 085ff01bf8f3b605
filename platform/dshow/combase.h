// The COM side of the filter base classes: locks, the aggregatable CUnknown, class factory
// templates and the standard registration of a filter module.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "platform/dshow/dshow.h"

// A recursive lock of one process.
class CCritSec {
 public:
  CCritSec() = default;
  CCritSec(const CCritSec&) = delete;
  CCritSec& operator=(const CCritSec&) = delete;
  void Lock() { m_mutex.lock(); }
  void Unlock() { m_mutex.unlock(); }

 private:
  std::recursive_mutex m_mutex;
};

class CAutoLock {
 public:
  explicit CAutoLock(CCritSec* lock) : m_pLock(lock) { m_pLock->Lock(); }
  ~CAutoLock() { m_pLock->Unlock(); }
  CAutoLock(const CAutoLock&) = delete;
  CAutoLock& operator=(const CAutoLock&) = delete;

 private:
  CCritSec* m_pLock;
};

// A kernel event owned for the object's life, so it can join WaitForMultipleObjects.
class CAMEvent {
 public:
  explicit CAMEvent(BOOL manualReset = FALSE);
  ~CAMEvent();
  CAMEvent(const CAMEvent&) = delete;
  CAMEvent& operator=(const CAMEvent&) = delete;
  operator HANDLE() const { return m_hEvent; }
  void Set();
  void Reset();
  // TRUE when signalled within ms (kernel clock).
  BOOL Wait(DWORD ms = INFINITE);
  BOOL Check() { return Wait(0); }

 private:
  HANDLE m_hEvent;
};

// The interface a CUnknown answers for itself; IUnknown calls of an aggregated object go to the
// outer object instead.
struct INonDelegatingUnknown {
  virtual HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) = 0;
  virtual ULONG NonDelegatingAddRef() = 0;
  virtual ULONG NonDelegatingRelease() = 0;

 protected:
  ~INonDelegatingUnknown() = default;
};
using PNDUNKNOWN = INonDelegatingUnknown*;

// Counts the live objects of the module, which DllCanUnloadNow answers from.
class CBaseObject {
 public:
  explicit CBaseObject(LPCTSTR name);
  virtual ~CBaseObject();
  CBaseObject(const CBaseObject&) = delete;
  CBaseObject& operator=(const CBaseObject&) = delete;
  static LONG ObjectsActive() { return m_cObjects.load(); }

 private:
  static std::atomic<LONG> m_cObjects;
};

// The reference-counted base of every object: deletes itself on the last non-delegating release.
// Its IUnknown identity (GetOwner) is the outer object when aggregated and an inner forwarder of
// its own otherwise, so no interface pointer is ever reinterpreted.
class CUnknown : public INonDelegatingUnknown, public CBaseObject {
 public:
  CUnknown(LPCTSTR name, LPUNKNOWN outer, HRESULT* phr = nullptr);
  ~CUnknown() override = default;

  LPUNKNOWN GetOwner() const { return m_pUnknown; }
  // The object's own IUnknown, which an outer object keeps to reach the inner interfaces.
  LPUNKNOWN GetNonDelegatingUnknown() { return &m_inner; }

  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
  ULONG NonDelegatingAddRef() override;
  ULONG NonDelegatingRelease() override;

 protected:
  std::atomic<LONG> m_cRef{0};

 private:
  class Inner : public IUnknown {
   public:
    explicit Inner(CUnknown* owner) : m_owner(owner) {}
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
      return m_owner->NonDelegatingQueryInterface(riid, ppv);
    }
    ULONG AddRef() override { return m_owner->NonDelegatingAddRef(); }
    ULONG Release() override { return m_owner->NonDelegatingRelease(); }

   private:
    CUnknown* m_owner;
  };
  Inner m_inner{this};
  LPUNKNOWN m_pUnknown;
};

// Answers an interface pointer with one reference added.
HRESULT GetInterface(LPUNKNOWN unknown, void** ppv);

// The IUnknown of an object derived from CUnknown and its interfaces.
#define DECLARE_IUNKNOWN                                     \
  HRESULT QueryInterface(REFIID riid, void** ppv) override { \
    return GetOwner()->QueryInterface(riid, ppv);            \
  }                                                          \
  ULONG AddRef() override {                                  \
    return GetOwner()->AddRef();                             \
  }                                                          \
  ULONG Release() override {                                 \
    return GetOwner()->Release();                            \
  }

// Registration data of a filter.
struct AMOVIESETUP_MEDIATYPE {
  const CLSID* clsMajorType;
  const CLSID* clsMinorType;
};
struct AMOVIESETUP_PIN {
  LPCWSTR strName;
  BOOL bRendered;
  BOOL bOutput;
  BOOL bZero;
  BOOL bMany;
  const CLSID* clsConnectsToFilter;
  LPCWSTR strConnectsToPin;
  UINT nMediaTypes;
  const AMOVIESETUP_MEDIATYPE* lpMediaType;
};
struct AMOVIESETUP_FILTER {
  const CLSID* clsID;
  LPCWSTR strName;
  DWORD dwMerit;
  UINT nPins;
  const AMOVIESETUP_PIN* lpPin;
};

using LPFNNewCOMObject = CUnknown* (*)(LPUNKNOWN outer, HRESULT* phr);
using LPFNInitRoutine = void (*)(BOOL loading, const CLSID* clsid);

// One creatable class of a module: its name, class id, creator, optional init routine and optional
// filter registration data.
class CFactoryTemplate {
 public:
  const WCHAR* m_Name;
  const CLSID* m_ClsID;
  LPFNNewCOMObject m_lpfnNew;
  LPFNInitRoutine m_lpfnInit;
  const AMOVIESETUP_FILTER* m_pAMovieSetup_Filter;

  BOOL IsClassID(REFCLSID clsid) const { return *m_ClsID == clsid; }
  CUnknown* CreateInstance(LPUNKNOWN outer, HRESULT* phr) const { return m_lpfnNew(outer, phr); }
};

// The factory of one template. An object whose creator reported a failure through phr is deleted
// and the failure answered. Factories are not counted as live objects: the layer's own system
// classes keep theirs for the life of the process, and a module's DllCanUnloadNow counts objects
// and server locks.
class CClassFactory : public IClassFactory {
 public:
  explicit CClassFactory(const CFactoryTemplate* templ);
  virtual ~CClassFactory() = default;
  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT CreateInstance(LPUNKNOWN outer, REFIID riid, void** ppv) override;
  HRESULT LockServer(BOOL lock) override;
  static BOOL IsLocked() { return m_cLocked.load() > 0; }

 private:
  const CFactoryTemplate* m_pTemplate;
  std::atomic<LONG> m_cRef{0};
  static std::atomic<LONG> m_cLocked;
};

// A filter module defines these two; the layer's DllGetClassObject and DllCanUnloadNow, and
// AMovieDllRegisterServer2, read them.
extern CFactoryTemplate g_Templates[];
extern int g_cTemplates;

STDAPI DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv);
STDAPI DllCanUnloadNow();

// The standard registration of a module's templates: each class under HKEY_CLASSES_ROOT\CLSID
// with this module's path and ThreadingModel "Both", and each template with setup data as a filter
// of the DirectShow filter category. Unregistering removes both; what is not there counts as
// removed.
HRESULT AMovieDllRegisterServer2(BOOL doRegister);
// The module holding the templates (its own handle, as DllMain would have received).
HINSTANCE TxModuleInstance();

namespace tx::dshow {

// Filter registrations within a category, as the filter mapper keeps them:
// HKEY_CLASSES_ROOT\CLSID\{category}\Instance\{clsid} with FriendlyName, CLSID and Merit.
HRESULT RegisterFilterInCategory(REFCLSID category, REFCLSID clsid, const std::u16string& name, DWORD merit);
HRESULT UnregisterFilterInCategory(REFCLSID category, REFCLSID clsid);

struct RegisteredFilter {
  CLSID clsid;
  std::u16string name;
  DWORD merit;
};
std::vector<RegisteredFilter> FiltersInCategory(REFCLSID category);

}  // namespace tx::dshow
