// The WMV writer's property page: delivery policy, interval, profile and the audio switch.
#pragma once

#include "Interfaces/IKVWMVDump.h"
#include "platform/dshow/baseclasses.h"

class KVWMVDumpProp : public CBasePropertyPage {
 public:
  static CUnknown* CreateInstance(LPUNKNOWN pUnk, HRESULT* phr);
  explicit KVWMVDumpProp(LPUNKNOWN pUnk);
  ~KVWMVDumpProp() override;

  HRESULT OnConnect(IUnknown* pUnknown) override;
  HRESULT OnDisconnect() override;
  HRESULT OnActivate() override;
  HRESULT OnDeactivate() override;
  HRESULT OnApplyChanges() override;
  INT_PTR OnReceiveMessage(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) override;

 private:
  void OnInitDialog();
  void RefreshControls();
  void ApplyDialogValues();
  void SelectPolicy(DWORD dwPolicy);
  void SetAudioCheck(DWORD dwRecFlags);
  int GetEditInt(HWND hEdit);

  BOOL m_bActive = FALSE;
  IKVWMVDump* m_pDump = nullptr;
  HWND m_hPolicy = nullptr;
  HWND m_hInterval = nullptr;
  HWND m_hVideoFormat = nullptr;
  HWND m_hAudioFormat = nullptr;
  HWND m_hWidth = nullptr;
  HWND m_hHeight = nullptr;
  HWND m_hVBitrate = nullptr;
  HWND m_hABitrate = nullptr;
  HWND m_hVFrameRate = nullptr;
  HWND m_hASampleRate = nullptr;
  HWND m_hVQuality = nullptr;
  HWND m_hAChannels = nullptr;
  HWND m_hOutputPath = nullptr;
  HWND m_hOutputAudio = nullptr;
};
