// The MFC classes the programs use, in one include.
#pragma once

#include "platform/mfc/app.h"
#include "platform/mfc/collections.h"
#include "platform/mfc/controls.h"
#include "platform/mfc/dc.h"
#include "platform/mfc/dialog.h"
#include "platform/mfc/filedialog.h"
#include "platform/mfc/frame.h"
#include "platform/mfc/gdiobj.h"
#include "platform/mfc/geometry.h"
#include "platform/mfc/imagelist.h"
#include "platform/mfc/listctrl.h"
#include "platform/mfc/menu.h"
#include "platform/mfc/mfcsync.h"
#include "platform/mfc/mfctime.h"
#include "platform/mfc/tooltipctrl.h"
#include "platform/mfc/wnd.h"
