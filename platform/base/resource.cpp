#include "platform/base/resource.h"

#include <map>
#include <mutex>

#include "platform/base/cstring.h"
#include "platform/base/wstr.h"

namespace {

struct Tables {
  std::mutex lock;
  std::map<HINSTANCE, tx::StringTableFn> byModule;
  std::map<HINSTANCE, tx::ResourceTextFn> textByModule;
  HINSTANCE current = nullptr;
};

Tables& State() {
  static Tables* t = new Tables;
  return *t;
}

}  // namespace

namespace tx {

void RegisterStringTable(HINSTANCE module, StringTableFn table) {
  std::lock_guard<std::mutex> g(State().lock);
  State().byModule[module] = std::move(table);
}

void UnregisterStringTable(HINSTANCE module) {
  std::lock_guard<std::mutex> g(State().lock);
  State().byModule.erase(module);
  if (State().current == module) State().current = nullptr;
}

void RegisterResourceText(HINSTANCE module, ResourceTextFn text) {
  std::lock_guard<std::mutex> g(State().lock);
  State().textByModule[module] = std::move(text);
}

void UnregisterResourceText(HINSTANCE module) {
  std::lock_guard<std::mutex> g(State().lock);
  State().textByModule.erase(module);
}

bool LoadRegisteredResourceText(HINSTANCE module, const char* kind, UINT id, std::u16string& out) {
  ResourceTextFn fn;
  {
    std::lock_guard<std::mutex> g(State().lock);
    auto it = State().textByModule.find(module);
    if (it != State().textByModule.end()) fn = it->second;
  }
  return fn && kind && fn(kind, id, out);
}

bool LoadResourceString(UINT id, std::u16string& out) {
  HINSTANCE module = AfxGetResourceHandle();
  StringTableFn fn;
  {
    std::lock_guard<std::mutex> g(State().lock);
    auto it = State().byModule.find(module);
    if (it != State().byModule.end()) fn = it->second;
  }
  return fn && fn(id, out);
}

}  // namespace tx

HINSTANCE AfxGetResourceHandle() {
  std::lock_guard<std::mutex> g(State().lock);
  return State().current;
}

void AfxSetResourceHandle(HINSTANCE module) {
  std::lock_guard<std::mutex> g(State().lock);
  State().current = module;
}

int LoadStringW(HINSTANCE module, UINT id, LPWSTR buf, int cchMax) {
  tx::StringTableFn fn;
  {
    std::lock_guard<std::mutex> g(State().lock);
    auto it = State().byModule.find(module);
    if (it != State().byModule.end()) fn = it->second;
  }
  std::u16string text;
  if (!buf || cchMax <= 0) return 0;
  if (!fn || !fn(id, text)) {
    buf[0] = 0;
    return 0;
  }
  lstrcpynW(buf, text.c_str(), cchMax);
  return lstrlenW(buf);
}
