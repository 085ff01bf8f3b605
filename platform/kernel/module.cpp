#include "platform/kernel/module.h"

#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <utility>

#include "platform/base/debug.h"
#include "platform/base/resource.h"
#include "platform/base/result.h"
#include "platform/base/wstr.h"

namespace tx {

namespace {

using LoadStringFn = int (*)(UINT id, WCHAR* buf, int cch);

bool ReadStrings(LoadStringFn fn, UINT id, std::u16string& out) {
  if (!fn) return false;
  std::u16string buf(512, u'\0');
  for (;;) {
    int n = fn(id, buf.data(), static_cast<int>(buf.size()));
    if (n <= 0) return false;
    if (static_cast<size_t>(n) < buf.size() - 1 || buf.size() >= 65536) {
      out.assign(buf.data(), std::min(static_cast<size_t>(n), buf.size() - 1));
      return true;
    }
    buf.assign(buf.size() * 4, u'\0');  // possibly cut: ask again with room to spare
  }
}

enum class ModuleKind { kFile, kVirtual };

struct ModuleEntry {
  ModuleKind kind = ModuleKind::kFile;
  void* dl = nullptr;
  std::string path;  // UTF-8; the registered name for a virtual module
  std::string key;   // file name as matched by name
  ModuleExports exports;
  int refs = 0;
  bool strings = false;
};

struct Modules {
  std::mutex lock;
  // Keyed by HMODULE: the dlopen handle of a file module, the entry's own address for a virtual.
  std::map<uintptr_t, std::unique_ptr<ModuleEntry>> loaded;
  std::map<std::string, uintptr_t> virtuals;  // key -> handle
};

Modules& TheModules() {
  static Modules* modules = new Modules;
  return *modules;
}

std::string Lower(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

std::string BaseName(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// "X.dll" and "X.ax" are "X.so"; a name without extension gets one, as Windows adds ".dll".
std::string MapFileName(const std::string& name) {
  size_t slash = name.rfind('/');
  size_t dot = name.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return name + ".so";
  std::string ext = Lower(name.substr(dot + 1));
  if (ext == "dll" || ext == "ax") return name.substr(0, dot) + ".so";
  return name;
}

std::string KeyOf(const std::string& name) {
  return Lower(BaseName(MapFileName(name)));
}

bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

std::string ExecutablePath() {
  static const std::string exe = [] {
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
  }();
  if (const char* dir = std::getenv("TX_PROGRAM_DIR"); dir && *dir) {
    std::string d = dir;
    if (d.back() != '/') d += '/';
    return d + BaseName(exe);
  }
  return exe;
}

HMODULE ProgramHandle() {
  static void* self = dlopen(nullptr, RTLD_NOW);
  return reinterpret_cast<HMODULE>(self);
}

void AttachStrings(HMODULE handle, ModuleEntry& entry, LoadStringFn fn) {
  if (!fn) return;
  RegisterStringTable(reinterpret_cast<HINSTANCE>(handle),
                      [fn](UINT id, std::u16string& out) { return ReadStrings(fn, id, out); });
  entry.strings = true;
}

void DetachStrings(HMODULE handle, ModuleEntry& entry) {
  if (!entry.strings) return;
  UnregisterStringTable(reinterpret_cast<HINSTANCE>(handle));
  entry.strings = false;
}

ModuleEntry* Find(Modules& m, HMODULE module) {
  auto it = m.loaded.find(reinterpret_cast<uintptr_t>(module));
  return it == m.loaded.end() ? nullptr : it->second.get();
}

std::string PathOfDl(void* dl) {
  link_map* map = nullptr;
  if (dlinfo(dl, RTLD_DI_LINKMAP, &map) != 0 || !map || !map->l_name) return {};
  return map->l_name;
}

// Windows finds files without regard to case: the program folder's file of that name in any case.
std::string InProgramFolder(const std::string& relative) {
  std::string exact = ToNativePath(ProgramFolder()) + "/" + relative;
  if (Exists(exact) || relative.find('/') != std::string::npos) return exact;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(ToNativePath(ProgramFolder()), ec)) {
    std::string file = e.path().filename().string();
    if (_stricmp(file.c_str(), relative.c_str()) == 0) return e.path().string();
  }
  return exact;
}

HMODULE LoadFile(const std::string& name) {
  std::string mapped = MapFileName(name);
  std::vector<std::string> candidates;
  if (!mapped.empty() && mapped[0] == '/') {
    candidates.push_back(mapped);
  } else {
    candidates.push_back(InProgramFolder(mapped));
    candidates.push_back(mapped);  // with a '/' relative to the current folder, else the system's search
  }
  std::string lastError;
  for (const std::string& c : candidates) {
    if (c.find('/') != std::string::npos && !Exists(c)) continue;
    if (void* dl = dlopen(c.c_str(), RTLD_NOW | RTLD_LOCAL)) {
      Modules& m = TheModules();
      std::lock_guard<std::mutex> g(m.lock);
      auto& slot = m.loaded[reinterpret_cast<uintptr_t>(dl)];
      HMODULE handle = reinterpret_cast<HMODULE>(dl);
      if (!slot) {
        slot = std::make_unique<ModuleEntry>();
        slot->dl = dl;
        slot->path = PathOfDl(dl);
        if (slot->path.empty()) slot->path = c;
        slot->key = Lower(BaseName(slot->path));
      } else {
        dlclose(dl);  // one dlopen reference per entry; ours are counted in refs
      }
      if (slot->refs++ == 0) {
        AttachStrings(handle, *slot, reinterpret_cast<LoadStringFn>(dlsym(dl, "TxLoadStringW")));
      }
      return handle;
    }
    if (const char* e = dlerror()) lastError = e;
  }
  if (!lastError.empty()) OutputDebugStringA(("LoadLibrary: " + lastError + "\n").c_str());
  SetLastError(ERROR_MOD_NOT_FOUND);
  return nullptr;
}

}  // namespace

std::u16string ProgramFolder() {
  std::string exe = ExecutablePath();
  size_t slash = exe.rfind('/');
  return FromNativePath(slash == std::string::npos ? std::string() : exe.substr(0, slash));
}

HMODULE ModuleFromAddress(const void* address) {
  Dl_info info{};
  if (!dladdr(address, &info) || !info.dli_fname) return nullptr;
  void* dl = dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD);
  if (!dl) return ProgramHandle();
  dlclose(dl);  // NOLOAD counted a reference; the module stays as loaded as it was
  HMODULE handle = reinterpret_cast<HMODULE>(dl);
  if (handle == ProgramHandle()) return handle;
  Modules& m = TheModules();
  std::lock_guard<std::mutex> g(m.lock);
  auto& slot = m.loaded[reinterpret_cast<uintptr_t>(dl)];
  if (!slot) {
    // Known from now on so that GetModuleFileNameW answers it; FreeLibrary does not unload it.
    slot = std::make_unique<ModuleEntry>();
    slot->dl = nullptr;
    slot->path = PathOfDl(dl);
    slot->key = Lower(BaseName(slot->path));
  }
  return handle;
}

void RegisterVirtualModule(const std::u16string& name, ModuleExports exports) {
  std::string key = KeyOf(ToUtf8(name));
  UnregisterVirtualModule(name);
  auto entry = std::make_unique<ModuleEntry>();
  entry->kind = ModuleKind::kVirtual;
  entry->path = ToUtf8(name);
  entry->key = key;
  entry->exports = std::move(exports);
  entry->refs = 1;  // resident: loads and frees only count
  HMODULE handle = reinterpret_cast<HMODULE>(entry.get());
  auto it = entry->exports.find("TxLoadStringW");
  LoadStringFn fn = it == entry->exports.end() ? nullptr : reinterpret_cast<LoadStringFn>(it->second);
  Modules& m = TheModules();
  std::lock_guard<std::mutex> g(m.lock);
  AttachStrings(handle, *entry, fn);
  m.virtuals[key] = reinterpret_cast<uintptr_t>(handle);
  m.loaded[reinterpret_cast<uintptr_t>(handle)] = std::move(entry);
}

void UnregisterVirtualModule(const std::u16string& name) {
  std::string key = KeyOf(ToUtf8(name));
  Modules& m = TheModules();
  std::lock_guard<std::mutex> g(m.lock);
  auto it = m.virtuals.find(key);
  if (it == m.virtuals.end()) return;
  auto entry = m.loaded.find(it->second);
  if (entry != m.loaded.end()) {
    DetachStrings(reinterpret_cast<HMODULE>(it->second), *entry->second);
    m.loaded.erase(entry);
  }
  m.virtuals.erase(it);
}

}  // namespace tx

HMODULE LoadLibraryExW(LPCWSTR fileName, HANDLE, DWORD) {
  if (!fileName || !*fileName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::string name = tx::ToNativePath(fileName);
  {
    tx::Modules& m = tx::TheModules();
    std::lock_guard<std::mutex> g(m.lock);
    if (auto it = m.virtuals.find(tx::KeyOf(name)); it != m.virtuals.end()) {
      ++m.loaded[it->second]->refs;
      return reinterpret_cast<HMODULE>(it->second);
    }
  }
  return tx::LoadFile(name);
}

HMODULE LoadLibraryW(LPCWSTR fileName) {
  return LoadLibraryExW(fileName, nullptr, 0);
}

FARPROC GetProcAddress(HMODULE module, LPCSTR procName) {
  if (reinterpret_cast<uintptr_t>(procName) < 0x10000) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  void* symbol = nullptr;
  if (!module || module == tx::ProgramHandle()) {
    symbol = dlsym(reinterpret_cast<void*>(tx::ProgramHandle()), procName);
  } else {
    tx::Modules& m = tx::TheModules();
    std::lock_guard<std::mutex> g(m.lock);
    tx::ModuleEntry* entry = tx::Find(m, module);
    if (!entry) {
      SetLastError(ERROR_INVALID_HANDLE);
      return nullptr;
    }
    if (entry->kind == tx::ModuleKind::kVirtual) {
      auto it = entry->exports.find(procName);
      symbol = it == entry->exports.end() ? nullptr : it->second;
    } else {
      symbol = dlsym(reinterpret_cast<void*>(module), procName);
    }
  }
  if (!symbol) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  return reinterpret_cast<FARPROC>(symbol);
}

BOOL FreeLibrary(HMODULE module) {
  if (module == tx::ProgramHandle()) return TRUE;
  void* doomed = nullptr;
  {
    tx::Modules& m = tx::TheModules();
    std::lock_guard<std::mutex> g(m.lock);
    auto it = m.loaded.find(reinterpret_cast<uintptr_t>(module));
    if (it == m.loaded.end()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    tx::ModuleEntry& entry = *it->second;
    if (entry.kind == tx::ModuleKind::kVirtual) {
      if (entry.refs > 1) --entry.refs;
      return TRUE;
    }
    if (!entry.dl || entry.refs == 0) return TRUE;  // known by address only, not loaded by us
    if (--entry.refs > 0) return TRUE;
    tx::DetachStrings(module, entry);
    doomed = entry.dl;
    m.loaded.erase(it);
  }
  dlclose(doomed);
  return TRUE;
}

HMODULE GetModuleHandleW(LPCWSTR moduleName) {
  if (!moduleName) return tx::ProgramHandle();
  std::string key = tx::KeyOf(tx::ToNativePath(moduleName));
  tx::Modules& m = tx::TheModules();
  std::lock_guard<std::mutex> g(m.lock);
  for (const auto& [handle, entry] : m.loaded) {
    if (entry->key == key && (entry->kind == tx::ModuleKind::kVirtual || entry->refs > 0)) {
      return reinterpret_cast<HMODULE>(handle);
    }
  }
  SetLastError(ERROR_MOD_NOT_FOUND);
  return nullptr;
}

DWORD GetModuleFileNameW(HMODULE module, LPWSTR fileName, DWORD size) {
  std::string path;
  if (!module || module == tx::ProgramHandle()) {
    path = tx::ExecutablePath();
  } else {
    tx::Modules& m = tx::TheModules();
    std::lock_guard<std::mutex> g(m.lock);
    tx::ModuleEntry* entry = tx::Find(m, module);
    if (!entry) {
      SetLastError(ERROR_MOD_NOT_FOUND);
      return 0;
    }
    path = entry->path;
  }
  std::u16string wide = tx::FromNativePath(path);
  if (!fileName || size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  if (wide.size() < size) {
    std::memcpy(fileName, wide.c_str(), (wide.size() + 1) * sizeof(WCHAR));
    return static_cast<DWORD>(wide.size());
  }
  std::memcpy(fileName, wide.data(), (size - 1) * sizeof(WCHAR));
  fileName[size - 1] = 0;
  SetLastError(ERROR_INSUFFICIENT_BUFFER);
  return size;
}
