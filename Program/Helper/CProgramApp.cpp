#include "Program/Helper/CProgramApp.h"

#include "Program/Definition/BrandFont.h"
#include "Program/Helper/CSingleInstanceGuard.h"
#include "Program/Helper/SystemUtility.h"
#include "platform/kernel/module.h"
#include "platform/registry/registry.h"
#include "platform/user/controls_dialog.h"

namespace {

constexpr UINT kOleFailedMessage = 156;
constexpr UINT kAnotherCopyMessage = 744;
constexpr UINT kSettingsSetAsideMessage = 1564;
constexpr UINT kClassRegistryDamagedMessage = 1565;

// The message with the path in its place.
void ShowPathMessage(UINT nId, const std::string& strPath) {
  CString strFormat;
  if (!strFormat.LoadString(nId)) return;
  CString strText;
  strText.Format(strFormat, tx::FromUtf8(strPath).c_str());
  AfxMessageBox(strText, MB_OK | MB_ICONWARNING);
}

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
  UseSkinForMessageBoxes();
  return TRUE;
}

void CProgramApp::UseSkinForMessageBoxes() {
  // The skins' palette (scripts/make_skin.py): slate ground, white text, the blue accent; the
  // text in the face the skinned controls take.
  CFont* pFont = GetBrandFont1Small();
  tx::SetDialogLook(tx::DialogLook{RGB(42, 47, 58), RGB(240, 244, 250), RGB(30, 34, 42), RGB(240, 244, 250),
                                   RGB(70, 78, 94), RGB(52, 58, 72), RGB(240, 244, 250), RGB(47, 155, 239),
                                   pFont ? static_cast<HFONT>(*pFont) : nullptr});
}

BOOL CProgramApp::CheckNoOtherCopy() {
  // Windows XP and later.
  if (GetOSVersionCode() > 6 && CSingleInstanceGuard::IsAnotherCopyRunning()) {
    AfxMessageBox(kAnotherCopyMessage);
    return FALSE;
  }
  return TRUE;
}

BOOL CProgramApp::CheckRegistry() {
  const std::string strKept = tx::TakeSetAsideRegistryStore(HKEY_CURRENT_USER);
  if (!strKept.empty()) ShowPathMessage(kSettingsSetAsideMessage, strKept);
  HKEY hKey = nullptr;
  const LSTATUS rc = RegOpenKeyExW(HKEY_CLASSES_ROOT, u"CLSID", 0, KEY_READ, &hKey);
  if (rc == ERROR_SUCCESS) RegCloseKey(hKey);
  if (rc != ERROR_REGISTRY_CORRUPT) return TRUE;
  ShowPathMessage(kClassRegistryDamagedMessage, tx::RegistryStoreFile(HKEY_CLASSES_ROOT));
  return FALSE;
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
