// The channel's client in IM mode: it queues the callers' requests by priority for the
// communicator's writer thread, holds the one immediate pen movement, and interprets the filter's
// messages (snapshot written, device selected, device list) for its owner window.
#pragma once

#include <utility>
#include <vector>

#include "Program/IShareMemoryClient.h"
#include "Program/WebCameraRequest.h"
#include "platform/base/base.h"
#include "platform/mfc/mfc_sync.h"
#include "platform/mfc/wnd.h"

class CVideoEffectClient : public IShareMemoryClient {
 public:
  explicit CVideoEffectClient(CWnd* pOwner);
  ~CVideoEffectClient() override;
  CVideoEffectClient(const CVideoEffectClient&) = delete;
  CVideoEffectClient& operator=(const CVideoEffectClient&) = delete;

  // Queues the request of that value; a value outside the vocabulary is dropped.
  void Request(int eRequest, const void* pArgument);
  // Only pen movements, and of those every second one: TRUE when it is to be sent now.
  BOOL SetImmediateRequest(int eRequest, const void* pArgument);

  bool HasPending() override;
  CCRequest* Dequeue() override;
  void WriteImmediate(BYTE* pRequestView) override;
  int OnReceive(const BYTE* pMessageView) override;

  // Before the channel runs, or under the channel lock.
  void AddDevice(const CString& strFriendlyName, const CString& strDevicePath);

  // The device information, read and written under the channel lock, since the reader thread
  // changes it.
  int GetCurrentDeviceIndex() const;
  void SetCurrentDeviceIndex(int nIndex);
  std::vector<CString> GetDeviceList() const;
  // The friendly name of the last listed device with a display alias, and that alias.
  void GetAliasedDevice(CString* pstrFriendlyName, CString* pstrAlias) const;

  // The camera-frame export size last asked for with request 1; FALSE when none was asked for.
  BOOL GetOutputFrameSize(INT* pnWidth, INT* pnHeight) const;

 private:
  struct CQueued {
    CCRequest* pRequest;
    int nPriority;
  };

  void __Push(CQueued item);
  CQueued __PopTop();
  // Under the channel lock.
  void __OnDeviceSelected(DWORD dwLength, const BYTE* pPayload);
  void __OnDeviceInfo(DWORD dwLength, const BYTE* pPayload);
  void __ClearDevices();
  void __StoreCurrentDevice() const;

  CWnd* m_pOwner;
  int m_nCurrentDevice;
  std::vector<CString> m_DeviceList;
  CString m_strAliasedDevice;
  CString m_strDeviceAlias;
  mutable CCriticalSection m_csQueue;
  std::vector<CQueued> m_RequestQueue;
  CCRequest* m_pImmediateRequest;
  BOOL m_bOutputFrameSizeSet;
  WCSIntPair m_OutputFrameSize;
};
