#include "platform/shell/shell_link.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/base/wstr.h"

namespace {

// Desktop entry values escape these as \s \n \t \r \\ (freedesktop Desktop Entry, "Value types").
std::string EscapeValue(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      case '\\': out += "\\\\"; break;
      default: out += c;
    }
  }
  if (!out.empty() && out.front() == ' ') out.replace(0, 1, "\\s");
  return out;
}

std::string UnescapeValue(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    char c = text[++i];
    out += c == 's' ? ' ' : c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c;
  }
  return out;
}

// An Exec argument in double quotes, with the characters that desktop entries reserve escaped.
std::string QuoteExecArgument(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// The first argument of an Exec line, and the rest after it.
std::string SplitExec(const std::string& exec, std::string* rest) {
  std::string first;
  size_t i = 0;
  if (!exec.empty() && exec[0] == '"') {
    for (i = 1; i < exec.size() && exec[i] != '"'; ++i) {
      if (exec[i] == '\\' && i + 1 < exec.size()) ++i;
      first += exec[i];
    }
    if (i < exec.size()) ++i;
  } else {
    while (i < exec.size() && exec[i] != ' ') first += exec[i++];
  }
  while (i < exec.size() && exec[i] == ' ') ++i;
  *rest = exec.substr(i);
  return first;
}

std::string FileUrl(const std::string& path) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string url = "file://";
  for (unsigned char c : path) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
      url += static_cast<char>(c);
    } else {
      url += '%';
      url += kHex[c >> 4];
      url += kHex[c & 15];
    }
  }
  return url;
}

bool PathFromUrl(const std::string& url, std::string* path) {
  if (url.rfind("file://", 0) != 0) return false;
  std::string out;
  for (size_t i = 7; i < url.size(); ++i) {
    if (url[i] == '%' && i + 2 < url.size() && std::isxdigit(static_cast<unsigned char>(url[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(url[i + 2]))) {
      out += static_cast<char>(std::stoi(url.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += url[i];
    }
  }
  *path = out;
  return !out.empty();
}

bool IsProgram(const std::string& path) {
  struct stat st{};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

HRESULT CopyOut(const std::u16string& text, LPWSTR buffer, int cch) {
  if (!buffer || cch <= 0) return E_INVALIDARG;
  size_t n = std::min(text.size(), static_cast<size_t>(cch - 1));
  std::copy_n(text.data(), n, buffer);
  buffer[n] = 0;
  return S_OK;
}

class ShellLink final : public IShellLinkW, public IPersistFile {
 public:
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IShellLinkW) {
      *ppv = static_cast<IShellLinkW*>(this);
    } else if (riid == IID_IPersistFile || riid == IID_IPersist) {
      *ppv = static_cast<IPersistFile*>(this);
    } else {
      *ppv = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++m_refs; }
  ULONG Release() override {
    ULONG left = --m_refs;
    if (left == 0) delete this;
    return left;
  }

  HRESULT GetPath(LPWSTR file, int cch, WIN32_FIND_DATAW* data, DWORD) override {
    if (data) *data = WIN32_FIND_DATAW{};
    HRESULT hr = CopyOut(m_target, file, cch);
    return FAILED(hr) ? hr : (m_target.empty() ? S_FALSE : S_OK);
  }
  HRESULT GetDescription(LPWSTR name, int cch) override { return CopyOut(m_description, name, cch); }
  HRESULT SetDescription(LPCWSTR name) override { return Set(m_description, name); }
  HRESULT GetWorkingDirectory(LPWSTR dir, int cch) override { return CopyOut(m_folder, dir, cch); }
  HRESULT SetWorkingDirectory(LPCWSTR dir) override { return Set(m_folder, dir); }
  HRESULT GetArguments(LPWSTR args, int cch) override { return CopyOut(m_arguments, args, cch); }
  HRESULT SetArguments(LPCWSTR args) override { return Set(m_arguments, args); }
  HRESULT GetIconLocation(LPWSTR iconPath, int cch, int* icon) override {
    if (icon) *icon = 0;
    return CopyOut(m_icon, iconPath, cch);
  }
  HRESULT SetIconLocation(LPCWSTR iconPath, int) override { return Set(m_icon, iconPath); }
  HRESULT SetPath(LPCWSTR file) override { return Set(m_target, file); }

  HRESULT GetClassID(CLSID* clsid) override {
    if (!clsid) return E_POINTER;
    *clsid = CLSID_ShellLink;
    return S_OK;
  }
  HRESULT IsDirty() override { return m_dirty ? S_OK : S_FALSE; }
  HRESULT Load(LPCOLESTR fileName, DWORD) override;
  HRESULT Save(LPCOLESTR fileName, BOOL remember) override;
  HRESULT SaveCompleted(LPCOLESTR) override { return S_OK; }
  HRESULT GetCurFile(LPOLESTR* fileName) override {
    if (!fileName) return E_POINTER;
    *fileName = static_cast<LPOLESTR>(CoTaskMemAlloc((m_file.size() + 1) * sizeof(OLECHAR)));
    if (!*fileName) return E_OUTOFMEMORY;
    std::copy(m_file.begin(), m_file.end(), *fileName);
    (*fileName)[m_file.size()] = 0;
    return m_file.empty() ? S_FALSE : S_OK;
  }

 private:
  HRESULT Set(std::u16string& field, LPCWSTR text) {
    if (!text) return E_INVALIDARG;
    field = text;
    m_dirty = true;
    return S_OK;
  }

  std::atomic<ULONG> m_refs{1};
  std::u16string m_target, m_folder, m_arguments, m_description, m_icon, m_file;
  bool m_dirty = false;
};

HRESULT ShellLink::Save(LPCOLESTR fileName, BOOL remember) {
  std::u16string name = fileName ? std::u16string(fileName) : m_file;
  if (name.empty()) return E_INVALIDARG;
  std::string target = tx::ToUtf8(m_target);
  std::ostringstream entry;
  entry << "[Desktop Entry]\n";
  std::string title = tx::ToUtf8(name);
  title = title.substr(title.rfind('/') + 1);
  title = title.substr(0, title.rfind('.') == std::string::npos ? title.size() : title.rfind('.'));
  entry << "Name=" << EscapeValue(title) << "\n";
  if (IsProgram(target)) {
    entry << "Type=Application\n";
    std::string exec = QuoteExecArgument(target);
    if (!m_arguments.empty()) exec += " " + tx::ToUtf8(m_arguments);
    entry << "Exec=" << EscapeValue(exec) << "\n";
    entry << "TryExec=" << EscapeValue(target) << "\n";
  } else {
    entry << "Type=Link\n";
    entry << "URL=" << FileUrl(target) << "\n";
  }
  if (!m_folder.empty()) entry << "Path=" << EscapeValue(tx::ToUtf8(m_folder)) << "\n";
  if (!m_description.empty()) entry << "Comment=" << EscapeValue(tx::ToUtf8(m_description)) << "\n";
  if (!m_icon.empty()) entry << "Icon=" << EscapeValue(tx::ToUtf8(m_icon)) << "\n";

  // Written beside the target name and moved over it, so a reader never sees half a shortcut.
  std::string path = tx::ToUtf8(name);
  std::string temp = path + ".tmp" + std::to_string(getpid());
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << entry.str();
    out.flush();
    if (!out) {
      std::remove(temp.c_str());
      return STG_E_CANTSAVE;
    }
  }
  if (std::rename(temp.c_str(), path.c_str()) != 0) {
    std::remove(temp.c_str());
    return STG_E_CANTSAVE;
  }
  if (remember) m_file = name;
  m_dirty = false;
  return S_OK;
}

HRESULT ShellLink::Load(LPCOLESTR fileName, DWORD) {
  if (!fileName) return E_INVALIDARG;
  std::ifstream in(tx::ToUtf8(fileName), std::ios::binary);
  if (!in) return STG_E_FILENOTFOUND;
  std::string line, type, exec, url, path, comment, icon;
  bool inEntry = false, sawEntry = false;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '[') {
      inEntry = line == "[Desktop Entry]";
      sawEntry = sawEntry || inEntry;
      continue;
    }
    size_t eq = line.find('=');
    if (!inEntry || eq == std::string::npos) continue;
    std::string key = line.substr(0, eq), value = UnescapeValue(line.substr(eq + 1));
    if (key == "Type") type = value;
    if (key == "Exec") exec = value;
    if (key == "URL") url = value;
    if (key == "Path") path = value;
    if (key == "Comment") comment = value;
    if (key == "Icon") icon = value;
  }
  std::string target, rest;
  if (!sawEntry) return E_FAIL;
  if (type == "Application" && !exec.empty()) {
    target = SplitExec(exec, &rest);
  } else if (type == "Link" && !PathFromUrl(url, &target)) {
    return E_FAIL;
  }
  if (target.empty()) return E_FAIL;
  m_target = tx::FromUtf8(target);
  m_arguments = tx::FromUtf8(rest);
  m_folder = tx::FromUtf8(path);
  m_description = tx::FromUtf8(comment);
  m_icon = tx::FromUtf8(icon);
  m_file = fileName;
  m_dirty = false;
  return S_OK;
}

class ShellLinkFactory final : public IClassFactory {
 public:
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid != IID_IUnknown && riid != IID_IClassFactory) {
      *ppv = nullptr;
      return E_NOINTERFACE;
    }
    *ppv = static_cast<IClassFactory*>(this);
    return S_OK;
  }
  // The factory lives as long as the process.
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    auto* link = new ShellLink;
    HRESULT hr = link->QueryInterface(riid, ppv);
    link->Release();
    return hr;
  }
  HRESULT LockServer(BOOL) override { return S_OK; }
};

const bool g_registered = [] {
  static ShellLinkFactory factory;
  DWORD cookie = 0;
  return SUCCEEDED(CoRegisterClassObject(CLSID_ShellLink, &factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                                         &cookie));
}();

}  // namespace
