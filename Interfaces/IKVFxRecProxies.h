// The engine's mirrors of the virtual camera's custom interfaces. Each has exactly the slots of
// the filter interface it derives from, and the engine forwards every slot to the filter it holds;
// the motion-detection interface is answered under the filter's own IID (IKVMotionDetect.h).
#pragma once

#include "Interfaces/IFreeHandDrawer.h"
#include "Interfaces/IKVMotionDetect.h"
#include "Interfaces/ISetWebCameraProperty.h"
#include "Interfaces/IStillStreamConfig.h"
#include "Interfaces/ITimeStampMaker.h"
#include "Interfaces/IWebCamEffectSetting.h"

// {0E0A418B-CCA9-4718-96DC-BEDC5DF6441E}
TX_GUID(IID_IKVFxRecWebCameraProperty, 0x0E0A418B, 0xCCA9, 0x4718, 0x96, 0xDC, 0xBE, 0xDC, 0x5D, 0xF6, 0x44,
        0x1E);
// {9EC48163-0589-4F1E-B000-91570B5F63D0}
TX_GUID(IID_IKVFxRecEffectSetting, 0x9EC48163, 0x0589, 0x4F1E, 0xB0, 0x00, 0x91, 0x57, 0x0B, 0x5F, 0x63,
        0xD0);
// {70E8853D-6B60-4319-BE5A-FED1680F6982}
TX_GUID(IID_IKVFxRecStillStreamConfig, 0x70E8853D, 0x6B60, 0x4319, 0xBE, 0x5A, 0xFE, 0xD1, 0x68, 0x0F, 0x69,
        0x82);
// {F5723D6E-D514-494C-880C-96FAE756C46C}
TX_GUID(IID_IKVFxRecTimeStampMaker, 0xF5723D6E, 0xD514, 0x494C, 0x88, 0x0C, 0x96, 0xFA, 0xE7, 0x56, 0xC4,
        0x6C);
// {FF6C08BE-BBAE-408F-B954-03B23CDA4DDE}
TX_GUID(IID_IKVFxRecFreeHandDrawer, 0xFF6C08BE, 0xBBAE, 0x408F, 0xB9, 0x54, 0x03, 0xB2, 0x3C, 0xDA, 0x4D,
        0xDE);

struct IKVFxRecWebCameraProperty : ISetWebCameraProperty {};
struct IKVFxRecEffectSetting : IWebCamEffectSetting {};
struct IKVFxRecStillStreamConfig : IStillStreamConfig {};
struct IKVFxRecTimeStampMaker : ITimeStampMaker {};
struct IKVFxRecFreeHandDrawer : IFreeHandDrawer {};

TX_DECLARE_IID(IKVFxRecWebCameraProperty, IID_IKVFxRecWebCameraProperty);
TX_DECLARE_IID(IKVFxRecEffectSetting, IID_IKVFxRecEffectSetting);
TX_DECLARE_IID(IKVFxRecStillStreamConfig, IID_IKVFxRecStillStreamConfig);
TX_DECLARE_IID(IKVFxRecTimeStampMaker, IID_IKVFxRecTimeStampMaker);
TX_DECLARE_IID(IKVFxRecFreeHandDrawer, IID_IKVFxRecFreeHandDrawer);
