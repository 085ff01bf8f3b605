// The clipboard (text and device-independent bitmaps) and the movable memory blocks it trades in.
// Under GTK the clipboard is the desktop's: what a program puts there others can paste, and what
// others copied is read when a program opens the clipboard.
#pragma once

#include "platform/base/types.h"

// Memory blocks: the handle stays valid until GlobalFree; GlobalLock gives the bytes.
constexpr UINT GMEM_FIXED = 0x0000;
constexpr UINT GMEM_MOVEABLE = 0x0002;
constexpr UINT GMEM_ZEROINIT = 0x0040;
constexpr UINT GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;
HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes);
LPVOID GlobalLock(HGLOBAL block);
BOOL GlobalUnlock(HGLOBAL block);
SIZE_T GlobalSize(HGLOBAL block);
HGLOBAL GlobalFree(HGLOBAL block);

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
