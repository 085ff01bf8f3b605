// OleCreatePropertyFrame: the modal frame that shows property pages of objects, with OK, Cancel
// and Apply. Its windows come from the user area, so it lives in the mfc area's library
// (platform_mfc); this header only declares it.
#pragma once

#include "platform/base/types.h"
#include "platform/com/com.h"

// Creates each page (CoCreateInstance), gives it a page site and the objects, shows the first
// page in a modal frame owned by owner, with a tab per page (titled as the page says) that shows
// its page, and runs it until OK (Apply on dirty pages, then close), Cancel or closing. S_OK when the frame ran; the pages' creation failure when none could be made.
HRESULT OleCreatePropertyFrame(HWND owner, UINT x, UINT y, LPCOLESTR caption, ULONG objectCount,
                               IUnknown** objects, ULONG pageCount, const CLSID* pages, LCID lcid,
                               DWORD reserved, LPVOID reservedPtr);
