// ShellExecute and file operations: programs started detached, documents and addresses handed to
// the desktop's opener (xdg-open), the print verb to the print spooler (lp), deletion to the
// freedesktop Trash. What the tools print joins the debug trace, never the terminal.
#pragma once

#include <string>

#include "platform/base/types.h"

// Answers a value above 32 on success, else one of these.
constexpr INT_PTR SE_ERR_FNF = 2;
constexpr INT_PTR SE_ERR_PNF = 3;
constexpr INT_PTR SE_ERR_ACCESSDENIED = 5;
constexpr INT_PTR SE_ERR_OOM = 8;
constexpr INT_PTR SE_ERR_NOASSOC = 31;
// "open" (or null) runs an executable file with the parameters, or opens a document or an
// address (scheme:...) with its associated program (an address with no program to open it, where
// the opener says so within three seconds, answers SE_ERR_NOASSOC); "print" prints a document; "explore" opens a
// folder. Every name travels as one argument of its own: no shell ever reads it.
HINSTANCE ShellExecuteW(HWND owner, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters, LPCWSTR directory,
                        INT show);

constexpr UINT FO_MOVE = 0x0001;
constexpr UINT FO_COPY = 0x0002;
constexpr UINT FO_DELETE = 0x0003;
constexpr UINT FO_RENAME = 0x0004;
using FILEOP_FLAGS = WORD;
constexpr FILEOP_FLAGS FOF_SILENT = 0x0004;
constexpr FILEOP_FLAGS FOF_NOCONFIRMATION = 0x0010;
constexpr FILEOP_FLAGS FOF_ALLOWUNDO = 0x0040;
constexpr FILEOP_FLAGS FOF_NOERRORUI = 0x0400;
constexpr FILEOP_FLAGS FOF_NO_CONNECTED_ELEMENTS = 0x2000;

struct SHFILEOPSTRUCTW {
  HWND hwnd;
  UINT wFunc;
  LPCWSTR pFrom;  // names, each ended by a 0, the list by another
  LPCWSTR pTo;
  FILEOP_FLAGS fFlags;
  BOOL fAnyOperationsAborted;
  LPVOID hNameMappings;
  LPCWSTR lpszProgressTitle;
};
using LPSHFILEOPSTRUCTW = SHFILEOPSTRUCTW*;
// FO_DELETE only: with FOF_ALLOWUNDO the files and folders move to the Trash (the home Trash, or
// the .Trash-<uid> folder at the top of another file system), otherwise they are removed. Answers
// 0, or an error code when a name could not be handled.
int SHFileOperationW(LPSHFILEOPSTRUCTW operation);

namespace tx {

// Moves one file or folder to the Trash with its restore record; false with errno's meaning in
// the last error when it cannot.
bool MoveToTrash(const std::u16string& path);

}  // namespace tx
