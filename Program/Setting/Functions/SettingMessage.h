// The settings pages' message boxes: the owning program decides how they are shown (the main
// frame runs them under its modal overlay); without a handler they are plain message boxes.
#pragma once

#include <functional>

#include "platform/base/base.h"

using SettingMessageHandler = std::function<int(const CString& strText, UINT nType)>;

void SetSettingMessageHandler(SettingMessageHandler handler);
int ShowSettingMessage(const CString& strText, UINT nType);
// A resource string formatted with one string argument.
CString FormatSettingText(UINT nStringId, LPCWSTR szArgument);
