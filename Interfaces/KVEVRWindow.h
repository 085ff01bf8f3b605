// "Korvane EVR Window": the outside filter that stands beside the Enhanced Video Renderer and
// answers its video window.
#pragma once

#include "platform/com/com.h"

TX_GUID(CLSID_KVEVRWindow, 0x3DD7F128, 0x8044, 0x4299, 0x8A, 0x8A, 0xEA, 0xEC, 0x98, 0x5C, 0xC9, 0xA5);
