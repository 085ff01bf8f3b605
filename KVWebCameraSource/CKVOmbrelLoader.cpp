#include "KVWebCameraSource/CKVOmbrelLoader.h"

#include "platform/kernel/kernel.h"
#include "platform/shell/shell.h"

namespace {
constexpr DWORD kMaxVariable = 16383;
// The program search path's separator on this system.
constexpr WCHAR kPathListSeparator = u':';
}  // namespace

CString CKVOmbrelLoader::GetOwnModuleFolder() {
  WCHAR szPath[MAX_PATH] = {};
  GetModuleFileNameW(
      tx::ModuleFromAddress(reinterpret_cast<const void*>(&CKVOmbrelLoader::GetOwnModuleFolder)), szPath,
      MAX_PATH);
  PathRemoveFileSpecW(szPath);
  PathAddBackslashW(szPath);
  return CString(szPath);
}

CKVOmbrelLoader::CKVOmbrelLoader()
    : m_hModule(nullptr), m_pfnGetHost(nullptr), m_pfnReleaseHost(nullptr), m_bLibraryExists(0) {
  CString strPath = GetOwnModuleFolder() + u"Ombrel.dll";
  lstrcpynW(m_szLibraryPath, strPath, _countof(m_szLibraryPath));
  // The library is named as on Windows; the module loader maps the name to the file it loads.
  CString strFile = GetOwnModuleFolder() + u"Ombrel.so";
  m_bLibraryExists = PathFileExistsW(strFile) || PathFileExistsW(m_szLibraryPath) ? 1 : 0;
}

CKVOmbrelLoader::~CKVOmbrelLoader() {
  if (m_hModule) FreeLibrary(m_hModule);
}

bool CKVOmbrelLoader::Load(LPCWSTR szPath) {
  if (m_hModule) FreeLibrary(m_hModule);
  m_pfnGetHost = nullptr;
  m_pfnReleaseHost = nullptr;
  m_hModule = LoadLibraryW(szPath);
  if (!m_hModule) return false;
  m_pfnGetHost = reinterpret_cast<PFN_GetOmbrelHost>(GetProcAddress(m_hModule, "GetOmbrelHost"));
  m_pfnReleaseHost = reinterpret_cast<PFN_ReleaseOmbrelHost>(GetProcAddress(m_hModule, "ReleaseOmbrelHost"));
  return m_pfnGetHost && m_pfnReleaseHost;
}

bool CKVOmbrelLoader::AddFolderToPath(LPCWSTR szFolder) {
  if (!szFolder || !PathIsDirectoryW(szFolder)) return false;
  WCHAR szOld[kMaxVariable + 1] = {};
  DWORD dwLength = GetEnvironmentVariableW(u"Path", szOld, kMaxVariable + 1);
  if (dwLength > kMaxVariable) return false;
  CString strNew(szOld);
  strNew += kPathListSeparator;
  strNew += szFolder;
  if (static_cast<DWORD>(strNew.GetLength()) + 1 > kMaxVariable) return false;
  return SetEnvironmentVariableW(u"Path", strNew) != FALSE;
}
