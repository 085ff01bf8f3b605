// The picture and camera controls of a capture filter (IAMVideoProcAmp, IAMCameraControl): a
// table of ranges and values, and a hook that applies a change to the device. The two interfaces
// declare the same methods, so each is a member object of its own that lends the filter's IUnknown.
#pragma once

#include <functional>
#include <map>
#include <mutex>

#include "platform/dshow/dshow.h"

namespace tx::dshow {

struct CaptureControl {
  LONG min = 0, max = 0, step = 1, def = 0;
  LONG caps = 2;  // Flags_Auto | Flags_Manual the control supports
  LONG value = 0, flags = 2;
};

template <class Interface>
class CCaptureControls : public Interface {
 public:
  using Apply = std::function<HRESULT(LONG property, LONG value, LONG flags)>;

  explicit CCaptureControls(IUnknown* owner) : m_owner(owner) {}

  HRESULT QueryInterface(REFIID riid, void** ppv) override { return m_owner->QueryInterface(riid, ppv); }
  ULONG AddRef() override { return m_owner->AddRef(); }
  ULONG Release() override { return m_owner->Release(); }

  HRESULT GetRange(LONG property, LONG* min, LONG* max, LONG* step, LONG* def, LONG* caps) override {
    std::lock_guard<std::mutex> hold(m_lock);
    auto it = m_table.find(property);
    if (it == m_table.end()) return E_PROP_ID_UNSUPPORTED;
    if (!min || !max || !step || !def || !caps) return E_POINTER;
    *min = it->second.min;
    *max = it->second.max;
    *step = it->second.step;
    *def = it->second.def;
    *caps = it->second.caps;
    return S_OK;
  }

  HRESULT Set(LONG property, LONG value, LONG flags) override {
    std::lock_guard<std::mutex> hold(m_lock);
    auto it = m_table.find(property);
    if (it == m_table.end()) return E_PROP_ID_UNSUPPORTED;
    if (!(flags & it->second.caps)) return E_INVALIDARG;
    // An automatic control keeps its value; a manual one must lie in the range.
    const bool automatic = flags & 1;
    if (!automatic && (value < it->second.min || value > it->second.max)) return E_INVALIDARG;
    if (m_apply) {
      HRESULT hr = m_apply(property, value, flags);
      if (FAILED(hr)) return hr;
    }
    if (!automatic) it->second.value = value;
    it->second.flags = flags;
    return S_OK;
  }

  HRESULT Get(LONG property, LONG* value, LONG* flags) override {
    std::lock_guard<std::mutex> hold(m_lock);
    auto it = m_table.find(property);
    if (it == m_table.end()) return E_PROP_ID_UNSUPPORTED;
    if (!value || !flags) return E_POINTER;
    *value = it->second.value;
    *flags = it->second.flags;
    return S_OK;
  }

  void Define(LONG property, const CaptureControl& control) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_table[property] = control;
  }
  void SetApply(Apply apply) { m_apply = std::move(apply); }

 private:
  IUnknown* m_owner;
  std::mutex m_lock;
  std::map<LONG, CaptureControl> m_table;
  Apply m_apply;
};

}  // namespace tx::dshow
