// The MFC classes the programs use, in one include.
#pragma once

#include "platform/mfc/app.h"
#include "platform/mfc/collections.h"
#include "platform/mfc/controls.h"
#include "platform/mfc/dc.h"
#include "platform/mfc/dialog.h"
#include "platform/mfc/file_dialog.h"
#include "platform/mfc/frame.h"
#include "platform/mfc/gdi_object.h"
#include "platform/mfc/geometry.h"
#include "platform/mfc/image_list.h"
#include "platform/mfc/list_ctrl.h"
#include "platform/mfc/menu.h"
#include "platform/mfc/mfc_sync.h"
#include "platform/mfc/mfc_time.h"
#include "platform/mfc/tooltip_ctrl.h"
#include "platform/mfc/wnd.h"
