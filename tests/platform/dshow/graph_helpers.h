// Small pieces the graph tests share: pins by id, a counting grabber callback, a sink that keeps
// what it renders, and a wait on the kernel clock.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <vector>

#include "platform/base/wstr.h"
#include "platform/com/moniker.h"
#include "platform/dshow/baseclasses.h"
#include "platform/dshow/devices.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/module.h"
#include "platform/kernel/sync.h"

inline CComPtr<IPin> PinOf(IBaseFilter* filter, const char16_t* id) {
  CComPtr<IPin> pin;
  EXPECT_EQ(filter->FindPin(id, &pin), S_OK) << "no pin " << tx::ToUtf8(id);
  return pin;
}

inline CComPtr<IBaseFilter> Create(REFCLSID clsid) {
  CComPtr<IBaseFilter> filter;
  HRESULT hr = filter.CoCreateInstance(clsid);
  EXPECT_EQ(hr, S_OK) << std::hex << hr;
  return filter;
}

inline CComPtr<IBaseFilter> OwnerOf(IPin* pin) {
  CComPtr<IBaseFilter> owner;
  PIN_INFO info{};
  if (SUCCEEDED(pin->QueryPinInfo(&info))) owner.Attach(info.pFilter);
  return owner;
}

// Loads a filter module and registers its classes.
inline void RegisterModule(const char* path) {
  HMODULE module = LoadLibraryW(tx::FromUtf8(path).c_str());
  ASSERT_TRUE(module) << path;
  auto reg = reinterpret_cast<HRESULT (*)()>(GetProcAddress(module, "DllRegisterServer"));
  ASSERT_TRUE(reg);
  ASSERT_EQ(S_OK, reg());
}

// The first video capture device, bound; null when there is none.
inline CComPtr<IBaseFilter> FirstCamera() {
  CComPtr<ICreateDevEnum> devices;
  EXPECT_EQ(S_OK, devices.CoCreateInstance(CLSID_SystemDeviceEnum));
  CComPtr<IEnumMoniker> monikers;
  EXPECT_EQ(S_OK, devices->CreateClassEnumerator(CLSID_VideoInputDeviceCategory, &monikers, 0));
  CComPtr<IMoniker> moniker;
  CComPtr<IBaseFilter> camera;
  if (monikers && monikers->Next(1, &moniker, nullptr) == S_OK)
    moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(&camera));
  return camera;
}

// Polls until the condition holds or ms of kernel-clock time pass.
inline bool WaitUntil(const std::function<bool()>& done, int ms = 5000) {
  auto end = tx::Clock::Now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (tx::Clock::Now() > end) return false;
    tx::Clock::SleepFor(std::chrono::milliseconds(2));
  }
  return true;
}

// Counts BufferCB calls; a delay makes it a slow sink.
class CountingCallback : public ISampleGrabberCB {
 public:
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown || riid == IID_ISampleGrabberCB) {
      *ppv = this;
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT SampleCB(double, IMediaSample*) override {
    ++samples;
    return S_OK;
  }
  HRESULT BufferCB(double time, BYTE* buffer, LONG length) override {
    if (delayMs) tx::Clock::SleepFor(std::chrono::milliseconds(delayMs));
    lastTime = time;
    lastLength = length;
    ++buffers;
    return S_OK;
  }
  std::atomic<int> samples{0};
  std::atomic<int> buffers{0};
  std::atomic<double> lastTime{0};
  std::atomic<LONG> lastLength{0};
  int delayMs = 0;
};

// A renderer that takes only one subtype and keeps a copy of the last sample.
class CCheckSink : public CBaseRenderer {
 public:
  CCheckSink(const GUID& subtype, HRESULT* phr)
      : CBaseRenderer(GUID_NULL, u"Check sink", nullptr, phr), m_subtype(subtype) {}
  static CComPtr<IBaseFilter> Make(const GUID& subtype, CCheckSink** self = nullptr) {
    HRESULT hr = S_OK;
    auto* sink = new CCheckSink(subtype, &hr);
    if (self) *self = sink;
    CComPtr<IBaseFilter> filter;
    sink->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&filter));
    return filter;
  }
  HRESULT CheckMediaType(const CMediaType* mt) override {
    return mt->subtype == m_subtype ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
  }
  HRESULT DoRenderSample(IMediaSample* sample) override {
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    std::lock_guard<std::mutex> hold(m_lock);
    m_last.assign(data, data + sample->GetActualDataLength());
    ++rendered;
    return S_OK;
  }
  std::vector<BYTE> Last() {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_last;
  }
  std::atomic<int> rendered{0};
  HRESULT pauseResult = S_OK;
  HRESULT Pause() override { return FAILED(pauseResult) ? pauseResult : CBaseRenderer::Pause(); }

 private:
  GUID m_subtype;
  std::mutex m_lock;
  std::vector<BYTE> m_last;
};
