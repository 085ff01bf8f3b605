// The virtual camera's property page: the real device behind the camera and its output size.
// Every change takes effect at once; there is nothing to apply.
#pragma once

#include "Interfaces/ISetWebCameraProperty.h"
#include "platform/dshow/baseclasses.h"

constexpr int IDC_VIDEO_SOURCE = 1000;
constexpr int IDC_ADVANCED = 1002;
constexpr int IDC_RESOLUTION = 1007;

class CKVWebCamPropertyPage : public CBasePropertyPage {
 public:
  static CUnknown* CreateInstance(LPUNKNOWN pUnk, HRESULT* phr);
  explicit CKVWebCamPropertyPage(LPUNKNOWN pUnk);
  ~CKVWebCamPropertyPage() override;

  HRESULT OnConnect(IUnknown* pUnknown) override;
  HRESULT OnDisconnect() override;
  HRESULT OnApplyChanges() override;
  INT_PTR OnReceiveMessage(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) override;

 private:
  void OnInitDialog();
  void OnDeviceChanged();
  void OnResolutionChanged();
  void FillResolutionList();
  void SelectCurrentResolution();
  void ClearResolutionList();
  // The first pin's IAMStreamConfig of the connected filter; null when any step fails.
  IAMStreamConfig* GetStreamConfig();

  ISetWebCameraProperty* m_pWebCamProperty = nullptr;
  BOOL m_bInitialized = FALSE;
};
