// Loadable modules over dlopen, and modules registered in process for tests and for system
// libraries that have no file here.
//
// Names: "X.dll" and "X.ax" load "X.so", a name without extension gets ".so"; a relative name is
// looked for in the program folder first and then by the system's search; absolute native paths
// load as they are. A module that exports TxLoadStringW (C linkage,
// int TxLoadStringW(UINT id, WCHAR* buf, int cch), answering the length, 0 for no string) has its
// strings registered for LoadStringW while it is loaded.
#pragma once

#include <map>
#include <string>

#include "platform/base/types.h"

// Declared without a result (Windows has INT_PTR) so that callers may cast it to the export's own
// type without a function-cast warning.
using FARPROC = void (*)();

constexpr DWORD DONT_RESOLVE_DLL_REFERENCES = 0x00000001;
constexpr DWORD LOAD_LIBRARY_AS_DATAFILE = 0x00000002;
constexpr DWORD LOAD_WITH_ALTERED_SEARCH_PATH = 0x00000008;

// ERROR_MOD_NOT_FOUND when the module is missing or cannot be loaded. Loading a loaded module
// again answers the same handle and counts one more reference.
HMODULE LoadLibraryW(LPCWSTR fileName);
// The flags change nothing here: dependencies are found by the system's own rules.
HMODULE LoadLibraryExW(LPCWSTR fileName, HANDLE reserved, DWORD flags);
// ERROR_PROC_NOT_FOUND for a missing export; ordinals are not supported.
FARPROC GetProcAddress(HMODULE module, LPCSTR procName);
BOOL FreeLibrary(HMODULE module);
// NULL: the program. Otherwise a loaded (or registered) module of that name, without counting a
// reference; ERROR_MOD_NOT_FOUND when there is none.
HMODULE GetModuleHandleW(LPCWSTR moduleName);
// NULL: the running executable, or $TX_PROGRAM_DIR/<its file name> when TX_PROGRAM_DIR is set (a
// test seam that moves the program folder). Cut to size - 1 characters and terminated when the
// buffer is short, answering size with ERROR_INSUFFICIENT_BUFFER, as current Windows does.
DWORD GetModuleFileNameW(HMODULE module, LPWSTR fileName, DWORD size);

namespace tx {

// The folder of GetModuleFileNameW(NULL), without a trailing '/'.
std::u16string ProgramFolder();

// The module that holds code or data at address (a module's way to its own handle); null when
// the address lies in no loaded module. The program itself answers GetModuleHandleW(NULL).
HMODULE ModuleFromAddress(const void* address);

// Modules that exist only in this process. A registered name (matched without case, by file name,
// with ".dll"/".ax"/".so" alike) loads before any file of that name; its exports are what
// GetProcAddress finds.
using ModuleExports = std::map<std::string, void*>;
void RegisterVirtualModule(const std::u16string& name, ModuleExports exports);
void UnregisterVirtualModule(const std::u16string& name);

}  // namespace tx
