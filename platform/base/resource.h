// String resources by number, looked up in the module that carries them.
#pragma once

#include <functional>
#include <string>

#include "platform/base/types.h"

namespace tx {

// A module that carries a string table registers how to read it; the module loader does this
// for libraries that export one.
using StringTableFn = std::function<bool(UINT id, std::u16string& out)>;
void RegisterStringTable(HINSTANCE module, StringTableFn table);
void UnregisterStringTable(HINSTANCE module);

// Menus and dialogs as text by kind ("menu", "dialog") and number, for code whose module has no
// TxLoadResourceTextW export to find them by (a library linked into the program).
using ResourceTextFn = std::function<bool(const char* kind, UINT id, std::u16string& out)>;
void RegisterResourceText(HINSTANCE module, ResourceTextFn text);
void UnregisterResourceText(HINSTANCE module);
bool LoadRegisteredResourceText(HINSTANCE module, const char* kind, UINT id, std::u16string& out);

}  // namespace tx

// The module whose resources CString::LoadString and friends read.
HINSTANCE AfxGetResourceHandle();
void AfxSetResourceHandle(HINSTANCE module);

// Copies string id of the module into buf, cut at cchMax - 1 and terminated; answers the length,
// 0 when the module has no such string.
int LoadStringW(HINSTANCE module, UINT id, LPWSTR buf, int cchMax);
