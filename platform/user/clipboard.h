// The clipboard: text and device-independent bitmaps, in the memory blocks of GlobalAlloc.
// Under GTK the clipboard is the desktop's: what a program puts there others can paste, and what
// others copied is read when a program opens the clipboard.
#pragma once

#include "platform/base/types.h"
#include "platform/kernel/memory.h"

constexpr LONG ERROR_CLIPBOARD_NOT_OPEN = 1418;

constexpr UINT CF_TEXT = 1;
constexpr UINT CF_BITMAP = 2;
constexpr UINT CF_DIB = 8;
constexpr UINT CF_UNICODETEXT = 13;

// One window (or thread, with a null window) of the process has the clipboard open at a time.
BOOL OpenClipboard(HWND owner);
BOOL CloseClipboard();
// Needs the clipboard open; the opener becomes its owner.
BOOL EmptyClipboard();
// The clipboard takes the block (an HBITMAP for CF_BITMAP) and frees it when emptied. CF_TEXT and
// CF_UNICODETEXT, and CF_DIB and CF_BITMAP, stand in for each other when read.
HANDLE SetClipboardData(UINT format, HANDLE data);
// The clipboard's own block: do not free it, and copy what is needed before closing.
HANDLE GetClipboardData(UINT format);
BOOL IsClipboardFormatAvailable(UINT format);
HWND GetClipboardOwner();
