#include "platform/shell/folders.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/base/result.h"
#include "platform/base/wstr.h"
#include "platform/kernel/module.h"

namespace fs = std::filesystem;

namespace {

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

std::string Home() {
  std::string h = Env("HOME");
  return h.empty() ? std::string("/tmp") : h;
}

std::string ConfigHome() {
  std::string c = Env("XDG_CONFIG_HOME");
  return c.empty() ? Home() + "/.config" : c;
}

std::string DataHome() {
  std::string d = Env("XDG_DATA_HOME");
  return d.empty() ? Home() + "/.local/share" : d;
}

// XDG user folders: the environment first, then user-dirs.dirs ("$HOME/Documents" lines).
std::string UserDir(const char* name, const char* fallback) {
  std::string v = Env(name);
  if (!v.empty()) return v;
  std::ifstream in(ConfigHome() + "/user-dirs.dirs");
  std::string line, prefix = std::string(name) + "=";
  while (std::getline(in, line)) {
    if (line.compare(0, prefix.size(), prefix) != 0) continue;
    std::string value = line.substr(prefix.size());
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
      value = value.substr(1, value.size() - 2);
    if (value.compare(0, 5, "$HOME") == 0) value = Home() + value.substr(5);
    if (!value.empty()) return value;
  }
  return Home() + "/" + fallback;
}

std::string FolderOf(int csidl) {
  switch (csidl) {
    case CSIDL_PERSONAL:
      return UserDir("XDG_DOCUMENTS_DIR", "Documents");
    case CSIDL_MYPICTURES:
      return UserDir("XDG_PICTURES_DIR", "Pictures");
    case CSIDL_MYVIDEO:
      return UserDir("XDG_VIDEOS_DIR", "Videos");
    case CSIDL_APPDATA:
      return ConfigHome();
    case CSIDL_LOCAL_APPDATA:
      return DataHome();
    case CSIDL_COMMON_APPDATA: {
      std::string c = Env("TX_COMMON_APPDATA_DIR");
      return c.empty() ? DataHome() + "/TXVendalo/Public/AppData" : c;
    }
    case CSIDL_COMMON_DOCUMENTS: {
      std::string c = Env("TX_COMMON_DOCUMENTS_DIR");
      return c.empty() ? DataHome() + "/TXVendalo/Public/Documents" : c;
    }
    case CSIDL_PROGRAM_FILES_COMMON: {
      std::string c = Env("TX_PROGRAM_FILES_COMMON_DIR");
      return c.empty() ? tx::ToNativePath(tx::ProgramFolder()) + "/Common Files" : c;
    }
    default:
      return std::string();
  }
}

}  // namespace

HRESULT SHGetFolderPathW(HWND owner, int csidl, HANDLE token, DWORD flags, LPWSTR path) {
  if (!path) return E_INVALIDARG;
  path[0] = 0;
  std::string folder = FolderOf(csidl & 0xFF);
  if (folder.empty()) return E_INVALIDARG;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) {
    if (!(csidl & CSIDL_FLAG_CREATE)) return E_FAIL;
    fs::create_directories(folder, ec);
    if (ec) return E_FAIL;
  }
  std::u16string wide = tx::FromNativePath(folder);
  if (wide.size() + 1 > static_cast<size_t>(MAX_PATH)) return E_FAIL;
  lstrcpyW(path, wide.c_str());
  return S_OK;
}

BOOL SHGetSpecialFolderPathW(HWND owner, LPWSTR path, int csidl, BOOL create) {
  return SUCCEEDED(SHGetFolderPathW(owner, csidl | (create ? CSIDL_FLAG_CREATE : 0), nullptr, 0, path));
}
