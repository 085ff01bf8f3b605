#include "outside/MWRc/MWRc.h"

#include <cstring>

#include "outside/MWRc/embedded_files.h"
#include "outside/MWRc/resource_text.h"

extern const char kMWRcText[];

namespace {

const mwrc::Resources& Table() {
  static const mwrc::Resources table = mwrc::Parse(kMWRcText);
  return table;
}

int CopyOut(const std::u16string& text, WCHAR* buf, int cch) {
  if (!buf || cch <= 0) return static_cast<int>(text.size());
  size_t n = std::min(text.size(), static_cast<size_t>(cch - 1));
  std::memcpy(buf, text.data(), n * sizeof(WCHAR));
  buf[n] = 0;
  return static_cast<int>(n);
}

}  // namespace

extern "C" int TxLoadStringW(UINT id, WCHAR* buf, int cch) {
  if (!buf || cch <= 0) return 0;
  auto it = Table().strings.find(id);
  if (it == Table().strings.end()) {
    buf[0] = 0;
    return 0;
  }
  return CopyOut(it->second, buf, cch);
}

extern "C" int TxLoadResourceTextW(const char* kind, UINT id, WCHAR* buf, int cch) {
  if (!kind) return 0;
  const auto* table = std::strcmp(kind, "menu") == 0     ? &Table().menus
                      : std::strcmp(kind, "dialog") == 0 ? &Table().dialogs
                                                         : nullptr;
  if (!table) return 0;
  auto it = table->find(id);
  if (it == table->end()) {
    if (buf && cch > 0) buf[0] = 0;
    return 0;
  }
  return CopyOut(it->second, buf, cch);
}

extern "C" int TxLoadResourceData(const char* kind, UINT id, void* buf, int cb) {
  const auto* table = !kind                             ? nullptr
                      : std::strcmp(kind, "icon") == 0   ? &Table().icons
                      : std::strcmp(kind, "bitmap") == 0 ? &Table().bitmaps
                                                         : nullptr;
  if (!table) return 0;
  auto it = table->find(id);
  if (it == table->end()) return 0;
  for (const mwrc::EmbeddedFile* f = mwrc::kEmbeddedFiles; f->name; ++f) {
    if (it->second != f->name) continue;
    if (!buf) return static_cast<int>(f->size);
    if (cb < 0 || static_cast<size_t>(cb) < f->size) return 0;
    std::memcpy(buf, f->data, f->size);
    return static_cast<int>(f->size);
  }
  return 0;
}
