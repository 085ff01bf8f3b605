// The settings pages of a camera, as a capture driver's property pages are: one for the picture
// controls (IAMVideoProcAmp) and one for the camera controls (IAMCameraControl), each a slider per
// control the camera reports, with an automatic switch where the control has one. A change goes
// to the camera at once.
#pragma once

#include "platform/dshow/combase.h"

namespace tx::dshow {

TX_GUID(CLSID_TxVideoProcAmpPage, 0x7A3C4E20, 0x2B6F, 0x4D1A, 0x9C, 0x55, 0x61, 0x0E, 0x3D, 0x8A, 0x42, 0x01);
TX_GUID(CLSID_TxCameraControlPage, 0x7A3C4E21, 0x2B6F, 0x4D1A, 0x9C, 0x55, 0x61, 0x0E, 0x3D, 0x8A, 0x42, 0x01);

// The controls' windows on a page: one row per property, told apart by the property's number.
constexpr int kCameraPageLabel = 100;
constexpr int kCameraPageSlider = 200;
constexpr int kCameraPageValue = 300;
constexpr int kCameraPageAuto = 400;
constexpr int kCameraPageDefault = 500;

// The pages for the interfaces of camera that report at least one control; false (and no pages)
// when there are none.
bool ListCameraPages(IUnknown* camera, CAUUID* pages);

CUnknown* CreateVideoProcAmpPage(LPUNKNOWN outer, HRESULT* phr);
CUnknown* CreateCameraControlPage(LPUNKNOWN outer, HRESULT* phr);

}  // namespace tx::dshow
