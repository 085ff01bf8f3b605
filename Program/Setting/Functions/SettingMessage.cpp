/*
 * Keeps one process-wide message handler and sends the settings messages through it, falling back
 * to a plain box while the handler is empty.
 */
#include "Program/Setting/Functions/SettingMessage.h"

#include "Program/Definition/Definition.h"
#include "platform/user/controls_dialog.h"

namespace {

SettingMessageHandler& Handler() {
  static SettingMessageHandler handler;
  return handler;
}

}  // namespace

void SetSettingMessageHandler(SettingMessageHandler handler) { Handler() = std::move(handler); }

int ShowSettingMessage(const CString& strText, UINT nType) {
  if (Handler()) return Handler()(strText, nType);
  return MessageBoxW(GetActiveWindow(), strText, GetAppTitle(), nType);
}

CString FormatSettingText(UINT nStringId, LPCWSTR szArgument) {
  CString strFormat;
  // A missing resource gives an empty format, so the result is an empty string.
  if (!strFormat.LoadString(nStringId)) strFormat.Empty();
  CString strText;
  strText.Format(strFormat, szArgument);
  return strText;
}
