// Creators of the layer's system objects, as the class table registers them.
#pragma once

#include "platform/dshow/combase.h"

namespace tx::dshow {

CUnknown* CreateFilterGraph(LPUNKNOWN outer, HRESULT* phr);
CUnknown* CreateSystemClock(LPUNKNOWN outer, HRESULT* phr);
CUnknown* CreateSampleGrabber(LPUNKNOWN outer, HRESULT* phr);
CUnknown* CreateNullRenderer(LPUNKNOWN outer, HRESULT* phr);
CUnknown* CreateVideoRenderer(LPUNKNOWN outer, HRESULT* phr);
CUnknown* CreateVideoMixingRenderer7(LPUNKNOWN outer, HRESULT* phr);
CUnknown* CreateVideoMixingRenderer9(LPUNKNOWN outer, HRESULT* phr);
CUnknown* CreateEnhancedVideoRenderer(LPUNKNOWN outer, HRESULT* phr);
CUnknown* CreateDSoundRenderer(LPUNKNOWN outer, HRESULT* phr);
CUnknown* CreateAsyncReader(LPUNKNOWN outer, HRESULT* phr);
CUnknown* CreateWaveParser(LPUNKNOWN outer, HRESULT* phr);
CUnknown* CreateAcmWrapper(LPUNKNOWN outer, HRESULT* phr);
CUnknown* CreateInfTee(LPUNKNOWN outer, HRESULT* phr);
CUnknown* CreateColourConverter(LPUNKNOWN outer, HRESULT* phr);
CUnknown* CreateAviDecompressor(LPUNKNOWN outer, HRESULT* phr);
CUnknown* CreateCaptureGraphBuilder(LPUNKNOWN outer, HRESULT* phr);
CUnknown* CreateFilterMapper(LPUNKNOWN outer, HRESULT* phr);

// The clock that graphs take when no filter offers one: one per process, so every graph that
// defaults to it runs on the same time line.
IReferenceClock* SharedSystemClock();

}  // namespace tx::dshow
