// Special folders mapped to the XDG folders of the desktop session.
#pragma once

#include "platform/base/types.h"

constexpr int CSIDL_PERSONAL = 0x0005;
constexpr int CSIDL_MYDOCUMENTS = CSIDL_PERSONAL;
constexpr int CSIDL_MYVIDEO = 0x000e;
constexpr int CSIDL_APPDATA = 0x001a;
constexpr int CSIDL_LOCAL_APPDATA = 0x001c;
constexpr int CSIDL_COMMON_APPDATA = 0x0023;
constexpr int CSIDL_MYPICTURES = 0x0027;
constexpr int CSIDL_PROGRAM_FILES_COMMON = 0x002b;
constexpr int CSIDL_COMMON_DOCUMENTS = 0x002e;
constexpr int CSIDL_FLAG_CREATE = 0x8000;
constexpr DWORD SHGFP_TYPE_CURRENT = 0;

// Documents, pictures and videos: XDG_DOCUMENTS_DIR (etc.) from the environment or
// user-dirs.dirs, else ~/Documents. Application data: XDG_CONFIG_HOME; local data: XDG_DATA_HOME.
// The all-users documents folder is TX_COMMON_DOCUMENTS_DIR, else
// $XDG_DATA_HOME/TXVendalo/Public/Documents (Linux has no shared writable documents folder).
// The common program files are TX_PROGRAM_FILES_COMMON_DIR, else "Common Files" in the program
// folder, where the build puts the tools the programs share.
// With CSIDL_FLAG_CREATE a missing folder is created. The path has no trailing separator.
HRESULT SHGetFolderPathW(HWND owner, int csidl, HANDLE token, DWORD flags, LPWSTR path);
BOOL SHGetSpecialFolderPathW(HWND owner, LPWSTR path, int csidl, BOOL create);
