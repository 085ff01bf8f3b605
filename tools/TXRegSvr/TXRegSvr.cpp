// Registers an in-process server module (its DllRegisterServer) or, with /u, unregisters it
// (DllUnregisterServer). The module's path is made absolute first, since it is what the class
// registration records.
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/base/wstr.h"
#include "platform/com/com.h"
#include "platform/kernel/module.h"

namespace {

using ServerEntry = HRESULT (*)();

int Usage() {
  std::fprintf(stderr, "usage: TXRegSvr [/u] <module.so>\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  bool unregister = false;
  std::string module;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "/u" || arg == "-u" || arg == "/U") {
      unregister = true;
    } else if (module.empty()) {
      module = arg;
    } else {
      return Usage();
    }
  }
  if (module.empty()) return Usage();

  std::error_code ec;
  std::filesystem::path path = std::filesystem::absolute(module, ec);
  if (ec || !std::filesystem::exists(path)) {
    std::fprintf(stderr, "TXRegSvr: %s: no such module\n", module.c_str());
    return 1;
  }
  HMODULE handle = LoadLibraryW(tx::FromUtf8(path.string()).c_str());
  if (!handle) {
    std::fprintf(stderr, "TXRegSvr: %s: the module does not load\n", path.c_str());
    return 1;
  }
  const char* entryName = unregister ? "DllUnregisterServer" : "DllRegisterServer";
  auto entry = reinterpret_cast<ServerEntry>(GetProcAddress(handle, entryName));
  if (!entry) {
    std::fprintf(stderr, "TXRegSvr: %s has no %s\n", path.c_str(), entryName);
    FreeLibrary(handle);
    return 1;
  }
  CoInitialize(nullptr);
  HRESULT hr = entry();
  CoUninitialize();
  FreeLibrary(handle);
  if (FAILED(hr)) {
    std::fprintf(stderr, "TXRegSvr: %s of %s failed with 0x%08X\n", entryName, path.c_str(),
                 static_cast<unsigned>(hr));
    return 1;
  }
  std::printf("%s %s\n", unregister ? "Unregistered" : "Registered", path.c_str());
  return 0;
}
