/*
 * Loads a text by its number, fills in the argument and shows it in a message box.
 */
#include "Mirror/MirrorMessageBox.h"

#include "Program/Definition/Definition.h"
#include "platform/user/controls_dialog.h"

namespace txmirror {

int MirrorMessageBox(HWND hOwner, UINT nStringId, LPCWSTR szArgument, UINT nType) {
  CString strFormat;
  // A text that cannot be loaded appears as its number.
  if (!strFormat.LoadString(nStringId)) strFormat.Format(u"%u", nStringId);
  CString strText;
  if (szArgument) {
    strText.Format(strFormat, szArgument);
  } else {
    strText = strFormat;
  }
  return MessageBoxW(hOwner, strText, GetAppTitle(), nType);
}

}  // namespace txmirror
