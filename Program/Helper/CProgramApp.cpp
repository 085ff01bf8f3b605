#include "Program/Helper/CProgramApp.h"

#include "Program/Helper/CSingleInstanceGuard.h"
#include "Program/Helper/SystemUtility.h"
#include "platform/kernel/module.h"

namespace {

constexpr UINT kOleFailedMessage = 156;
constexpr UINT kAnotherCopyMessage = 744;

}  // namespace

CProgramApp::CProgramApp() : CWinApp(nullptr) {}

CProgramApp::~CProgramApp() {
  delete m_pInstanceGuard;
}

BOOL CProgramApp::TakeInstanceMark(LPCWSTR szMark, LPCWSTR szWindowClass) {
  m_pInstanceGuard = CSingleInstanceGuard::Create(szMark);
  if (m_pInstanceGuard) return TRUE;
  PopupPreviousInstance(szWindowClass);
  return FALSE;
}

BOOL CProgramApp::StartOle() {
  if (!AfxOleInit()) {
    AfxMessageBox(kOleFailedMessage);
    return FALSE;
  }
  AfxEnableControlContainer();
  SetRegistryKey(u"Local AppWizard-Generated Applications");
  return TRUE;
}

BOOL CProgramApp::LoadResourceLibrary() {
  m_hResourceDll = LoadResourceDll();
  if (!m_hResourceDll) return FALSE;
  AfxSetResourceHandle(m_hResourceDll);
  return TRUE;
}

BOOL CProgramApp::CheckNoOtherCopy() {
  // Windows XP and later.
  if (GetOSVersionCode() > 6 && CSingleInstanceGuard::IsAnotherCopyRunning()) {
    AfxMessageBox(kAnotherCopyMessage);
    return FALSE;
  }
  return TRUE;
}

void CProgramApp::ReleaseFoundation() {
  if (m_hResourceDll) {
    AfxSetResourceHandle(nullptr);
    FreeLibrary(m_hResourceDll);
    m_hResourceDll = nullptr;
  }
  UninitMUITransfer();
  delete m_pInstanceGuard;
  m_pInstanceGuard = nullptr;
}
