// An owning interface pointer: one reference for as long as it holds the object.
#pragma once

#include <memory>
#include <utility>

#include "platform/com/com.h"

template <typename T>
class CComPtr {
 public:
  CComPtr() = default;
  CComPtr(std::nullptr_t) {}
  // Takes a new reference of its own; Attach adopts one.
  CComPtr(T* p) : m_p(p) {
    if (m_p) m_p->AddRef();
  }
  CComPtr(const CComPtr& other) : CComPtr(other.m_p) {}
  CComPtr(CComPtr&& other) noexcept : m_p(std::exchange(other.m_p, nullptr)) {}
  ~CComPtr() { Release(); }

  CComPtr& operator=(T* p) {
    if (p) p->AddRef();
    Release();
    m_p = p;
    return *this;
  }
  CComPtr& operator=(const CComPtr& other) { return *this = other.m_p; }
  CComPtr& operator=(CComPtr&& other) noexcept {
    if (this != std::addressof(other)) {
      Release();
      m_p = std::exchange(other.m_p, nullptr);
    }
    return *this;
  }
  CComPtr& operator=(std::nullptr_t) {
    Release();
    return *this;
  }

  T* operator->() const { return m_p; }
  T& operator*() const { return *m_p; }
  operator T*() const { return m_p; }
  explicit operator bool() const { return m_p != nullptr; }
  // For out parameters; the pointer must be empty, as a filled one would leak.
  T** operator&() { return &m_p; }
  T* Get() const { return m_p; }

  void Release() {
    if (T* p = std::exchange(m_p, nullptr)) p->Release();
  }
  void Attach(T* p) {
    Release();
    m_p = p;
  }
  T* Detach() { return std::exchange(m_p, nullptr); }
  HRESULT CopyTo(T** out) const {
    if (!out) return E_POINTER;
    *out = m_p;
    if (m_p) m_p->AddRef();
    return S_OK;
  }
  template <typename Q>
  HRESULT QueryInterface(Q** out) const {
    if (!m_p) return E_POINTER;
    return m_p->QueryInterface(TxIidOf<Q>::value, reinterpret_cast<void**>(out));
  }
  HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer = nullptr, DWORD context = CLSCTX_INPROC_SERVER) {
    Release();
    return ::CoCreateInstance(clsid, outer, context, TxIidOf<T>::value, reinterpret_cast<void**>(&m_p));
  }

 private:
  T* m_p = nullptr;
};

// Queries the interface Q from any object; empty when the object does not answer it.
template <typename Q>
class CComQIPtr : public CComPtr<Q> {
 public:
  CComQIPtr() = default;
  CComQIPtr(IUnknown* unknown) {
    if (unknown) unknown->QueryInterface(TxIidOf<Q>::value, reinterpret_cast<void**>(&*this));
  }
};
