// The engine client's notify messages to the main frame.
#pragma once

#include "platform/base/base.h"

// wParam: the engine's device event; lParam: the arrived device's index, -1 when not found.
constexpr UINT WM_FXREC_DEVICE_ARRIVED = 0x550;
// lParam: the failed device's friendly name (const WCHAR*), valid during the call.
constexpr UINT WM_FXREC_AUTOSELECT_FAILED = 0x551;
constexpr UINT WM_FXREC_AUTOSELECT_OK = 0x552;
// wParam: the value passed to the device-lost handling.
constexpr UINT WM_FXREC_DEVICE_REMOVED = 0x553;
// Sent before anything is stopped, so that the frame ends the recording itself.
constexpr UINT WM_FXREC_DEVICE_LOST_RECORDING = 0x554;
// Posted; lParam: the selected index.
constexpr UINT WM_FXREC_DEVICE_SELECTED = 0x555;
// Posted; lParam: the CString* of the saved still's path, owned by the client.
constexpr UINT WM_FXREC_STILL_SAVED = 0xC39;
