// Class ids of the virtual camera module, in the order of its class table.
#pragma once

#include "Interfaces/IFreeHandDrawer.h"
#include "Interfaces/IKVAvatarEffectsEnum.h"
#include "Interfaces/ITimeStampMaker.h"
#include "platform/com/com.h"

// {4A3C0757-14E2-4262-9C0B-0C9015E8994C}
TX_GUID(CLSID_KVWebCameraSource, 0x4A3C0757, 0x14E2, 0x4262, 0x9C, 0x0B, 0x0C, 0x90, 0x15, 0xE8, 0x99, 0x4C);
// {345B5E9F-BA6D-48A1-AC44-7FC9BB7D3FB0}
TX_GUID(CLSID_KVWebCamProperty, 0x345B5E9F, 0xBA6D, 0x48A1, 0xAC, 0x44, 0x7F, 0xC9, 0xBB, 0x7D, 0x3F, 0xB0);
