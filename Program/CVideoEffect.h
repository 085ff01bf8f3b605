// The IM mode's facade of the channel to the virtual camera filter: it reads the filter's
// information file, opens the channel, passes requests on, sends pen movements at once, and hands
// the filter's exported camera frames to the owner window.
#pragma once

#include "Program/CShareMemoryCommunicator.h"
#include "Program/CVideoEffectClient.h"
#include "platform/base/base.h"
#include "platform/mfc/wnd.h"

class CVideoEffect {
 public:
  CVideoEffect();
  ~CVideoEffect();
  CVideoEffect(const CVideoEffect&) = delete;
  CVideoEffect& operator=(const CVideoEffect&) = delete;

  BOOL Load(LPCWSTR szInfoFilePath, CWnd* pOwner);
  // A file that is refused leaves the channel as it was.
  BOOL ReadInfoFile(LPCWSTR szInfoFilePath, CWnd* pOwner);
  void Request(int eRequest, const void* pArgument);
  void PostAndSend(int eRequest, const void* pArgument);
  HRESULT ForwardOutputFrame();
  void Close();

  // The frame export of a channel view when it carries that ready mark and code; null otherwise.
  static const BYTE* GetReadyExport(const BYTE* pView, DWORD dwReadyMark, DWORD dwCode);

  CShareMemoryCommunicator* GetCommunicator() const { return m_pCommunicator; }
  CVideoEffectClient* GetClient() const { return m_pClient; }

 private:
  CWnd* m_pOwner;
  CVideoEffectClient* m_pClient;
  CShareMemoryCommunicator* m_pCommunicator;
};
