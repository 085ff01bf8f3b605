// "Start with the desktop" for the mirror: the tray launcher's autostart entry, run with "/s" so
// that at log-on it runs only while LaunchMirrorAtStartup asks for the mirror.
#pragma once

#include "platform/base/base.h"

// Writes (TRUE) or removes (FALSE) the entry. Writing needs the tray launcher beside the program
// (ERROR_FILE_NOT_FOUND otherwise); a folder that cannot be written gives E_ACCESSDENIED and
// leaves the entry as it was.
HRESULT SetMirrorStartWithDesktop(BOOL bStart);
BOOL IsMirrorStartWithDesktop();
