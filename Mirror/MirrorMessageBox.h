// The mirror's message boxes: a text of the resource library, formatted with one argument, over
// the main window under the program's title.
#pragma once

#include "platform/base/base.h"

namespace txmirror {

// szArgument null: the text as it stands.
int MirrorMessageBox(HWND hOwner, UINT nStringId, LPCWSTR szArgument, UINT nType);

}  // namespace txmirror
