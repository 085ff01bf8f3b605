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
  CComPtr(T* p) : p_(p) {
    if (p_) p_->AddRef();
  }
  CComPtr(const CComPtr& other) : CComPtr(other.p_) {}
  CComPtr(CComPtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  ~CComPtr() { Release(); }

  CComPtr& operator=(T* p) {
    if (p) p->AddRef();
    Release();
    p_ = p;
    return *this;
  }
  CComPtr& operator=(const CComPtr& other) { return *this = other.p_; }
  CComPtr& operator=(CComPtr&& other) noexcept {
    if (this != std::addressof(other)) {
      Release();
      p_ = std::exchange(other.p_, nullptr);
    }
    return *this;
  }
  CComPtr& operator=(std::nullptr_t) {
    Release();
    return *this;
  }

  T* operator->() const { return p_; }
  T& operator*() const { return *p_; }
  operator T*() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  // For out parameters; the pointer must be empty, as a filled one would leak.
  T** operator&() { return &p_; }
  T* Get() const { return p_; }

  void Release() {
    if (T* p = std::exchange(p_, nullptr)) p->Release();
  }
  void Attach(T* p) {
    Release();
    p_ = p;
  }
  T* Detach() { return std::exchange(p_, nullptr); }
  HRESULT CopyTo(T** out) const {
    if (!out) return E_POINTER;
    *out = p_;
    if (p_) p_->AddRef();
    return S_OK;
  }
  template <typename Q>
  HRESULT QueryInterface(Q** out) const {
    if (!p_) return E_POINTER;
    return p_->QueryInterface(TxIidOf<Q>::value, reinterpret_cast<void**>(out));
  }
  HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer = nullptr, DWORD context = CLSCTX_INPROC_SERVER) {
    Release();
    return ::CoCreateInstance(clsid, outer, context, TxIidOf<T>::value, reinterpret_cast<void**>(&p_));
  }

 private:
  T* p_ = nullptr;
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
