// A stand-in for the main program on the link: a window of the main program's class that the
// virtual camera finds through the StandAloneApp record, takes or refuses the hand-over, opens the
// channel from the information file and sends requests through the request classes. What it
// sees goes to a log file, one line each; commands come from a file beside the log.
#pragma once

#include <deque>
#include <mutex>
#include <string>

#include "Program/CShareMemoryCommunicator.h"
#include "Program/WebCameraRequest.h"
#include "platform/user/user.h"

class CTXMainStub : public IShareMemoryClient {
 public:
  CTXMainStub(const std::string& logPath, BOOL bRefuse);
  ~CTXMainStub() override;

  // Creates the window and, when asked, records it for the virtual camera to find.
  BOOL Create(BOOL bRecord);
  // Opens the channel from the information file, as after an accepted hand-over or "/p".
  void Link(LPCWSTR szInfoFile);
  int Run();

  // IShareMemoryClient
  bool HasPending() override;
  CCRequest* Dequeue() override;
  void WriteImmediate(BYTE* pRequestView) override;
  int OnReceive(const BYTE* pMessageView) override;

 private:
  static LRESULT __WndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT __OnCopyData(const COPYDATASTRUCT* pData);
  void __Log(const std::string& line);
  void __Request(EVideoEffectRequest eRequest, const void* pArgument);
  void __Command(const std::string& line);
  void __PollCommands();
  void __Unlink();

  std::string m_logPath;
  size_t m_nCommandsDone;
  BOOL m_bRefuse;
  BOOL m_bHang;
  HWND m_hWnd;
  std::u16string m_strBoundInstance;
  std::u16string m_strInfoFile;
  CShareMemoryCommunicator* m_pCommunicator;
  WCSNameBlock m_Names;
  HANDLE m_hHeldMutex;
  std::mutex m_queueLock;
  std::deque<CCRequest*> m_Queue;
};
