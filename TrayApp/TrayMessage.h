// The tray launcher's own message, commands, resources and the names by which it and the mirror
// find each other.
#pragma once

#include "platform/base/base.h"

namespace txtray {

constexpr UINT WM_TRAYICON_NOTIFY = 0x8500;

// Commands of the tray menu.
constexpr UINT ID_HIDE_WINDOW = 134;
constexpr UINT ID_EXIT_PROGRAM = 249;

// Resources: the program's tray icon, and the texts and menu of the resource library.
constexpr UINT IDI_TRAY_ICON = 153;
constexpr UINT IDR_TRAY_MENU = 247;
constexpr UINT IDS_NO_TRAY_HOST = 1561;
constexpr UINT IDS_MIRROR_MISSING = 1562;
constexpr UINT IDS_MIRROR_NOT_STARTED = 1563;

constexpr UINT kTrayIconId = 16;

constexpr WCHAR kWindowClass[] = u"DOCKWELL";
constexpr WCHAR kInstanceMark[] = u"DockwellApp_SingleInstance";
constexpr WCHAR kMirrorWindowClass[] = u"SILVANE";
constexpr WCHAR kMirrorProgram[] = u"TXVendaloMirror";

}  // namespace txtray
