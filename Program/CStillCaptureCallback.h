// The still-picture sink the engine client advises on the camera: it keeps the last saved path
// and tells the notify window. Called on the filter's still thread, so it only posts.
#pragma once

#include "Interfaces/IWebCamEffectSetting.h"
#include "platform/base/base.h"

class CStillCaptureCallback : public IKVEffectEventSink {
 public:
  explicit CStillCaptureCallback(HWND hNotify);
  virtual ~CStillCaptureCallback() = default;

  // Lives exactly as long as its owner: the reference count is not used.
  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 2; }

  HRESULT OnStillEvent(HRESULT hrResult, const WCHAR* szPath) override;
  HRESULT OnProcessingRateLow(const FLOAT* pfRate) override;

  const CString& GetLastPath() const { return m_strPath; }

 private:
  HWND m_hNotify;
  CString m_strPath;
};
