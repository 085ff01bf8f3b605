// The DirectDraw area: an overlay surface is made and held as described, and shows nothing.
#include <gtest/gtest.h>

#include "platform/ddraw/ddraw.h"

namespace {

DDSURFACEDESC2 OverlayDesc() {
  DDSURFACEDESC2 desc = {};
  desc.dwSize = sizeof(desc);
  desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT | DDSD_BACKBUFFERCOUNT;
  desc.dwWidth = 720;
  desc.dwHeight = 576;
  desc.dwBackBufferCount = 4;
  desc.ddpfPixelFormat.dwSize = sizeof(desc.ddpfPixelFormat);
  desc.ddpfPixelFormat.dwFlags = DDPF_FOURCC;
  desc.ddpfPixelFormat.dwFourCC = 0x59565955;
  desc.ddpfPixelFormat.dwYUVBitCount = 16;
  desc.ddsCaps.dwCaps = DDSCAPS_OVERLAY | DDSCAPS_FLIP | DDSCAPS_COMPLEX | DDSCAPS_VIDEOMEMORY;
  return desc;
}

}  // namespace

TEST(DirectDraw, AnOverlaySurfaceIsMadeAfterTheCooperativeLevel) {
  IDirectDraw7* pDD = nullptr;
  ASSERT_EQ(DD_OK, DirectDrawCreateEx(nullptr, reinterpret_cast<void**>(&pDD), IID_IDirectDraw7, nullptr));
  ASSERT_TRUE(pDD);
  DDSURFACEDESC2 desc = OverlayDesc();
  IDirectDrawSurface7* pSurface = reinterpret_cast<IDirectDrawSurface7*>(1);
  EXPECT_EQ(DDERR_INVALIDOBJECT, pDD->CreateSurface(&desc, &pSurface, nullptr)) << "no cooperative level yet";
  EXPECT_EQ(nullptr, pSurface);
  EXPECT_EQ(DDERR_INVALIDPARAMS, pDD->SetCooperativeLevel(nullptr, DDSCL_NORMAL | DDSCL_EXCLUSIVE));
  ASSERT_EQ(DD_OK, pDD->SetCooperativeLevel(nullptr, DDSCL_NORMAL));
  ASSERT_EQ(DD_OK, pDD->CreateSurface(&desc, &pSurface, nullptr));
  // The surface outlives the object that made it.
  EXPECT_EQ(0u, pDD->Release());
  DDSURFACEDESC2 back = {};
  back.dwSize = sizeof(back);
  ASSERT_EQ(DD_OK, pSurface->GetSurfaceDesc(&back));
  EXPECT_EQ(720u, back.dwWidth);
  EXPECT_EQ(0x59565955u, back.ddpfPixelFormat.dwFourCC);
  EXPECT_EQ(0u, pSurface->Release());
}

TEST(DirectDraw, BadRequestsAreRefused) {
  void* pv = reinterpret_cast<void*>(1);
  EXPECT_EQ(DDERR_INVALIDPARAMS, DirectDrawCreateEx(nullptr, nullptr, IID_IDirectDraw7, nullptr));
  EXPECT_EQ(DDERR_INVALIDPARAMS, DirectDrawCreateEx(nullptr, &pv, IID_IUnknown, nullptr));
  EXPECT_EQ(nullptr, pv);
  GUID device = IID_IDirectDraw7;
  EXPECT_EQ(DDERR_INVALIDPARAMS, DirectDrawCreateEx(&device, &pv, IID_IDirectDraw7, nullptr));

  IDirectDraw7* pDD = nullptr;
  ASSERT_EQ(DD_OK, DirectDrawCreateEx(nullptr, reinterpret_cast<void**>(&pDD), IID_IDirectDraw7, nullptr));
  ASSERT_EQ(DD_OK, pDD->SetCooperativeLevel(nullptr, DDSCL_NORMAL));
  IDirectDrawSurface7* pSurface = nullptr;
  struct Case {
    const char* szName;
    void (*pfnSpoil)(DDSURFACEDESC2*);
  };
  const Case cases[] = {
      {"wrong size", [](DDSURFACEDESC2* d) { d->dwSize = 4; }},
      {"no caps", [](DDSURFACEDESC2* d) { d->dwFlags &= ~DDSD_CAPS; }},
      {"overlay without a pixel format", [](DDSURFACEDESC2* d) { d->dwFlags &= ~DDSD_PIXELFORMAT; }},
      {"overlay of no width", [](DDSURFACEDESC2* d) { d->dwWidth = 0; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szName);
    DDSURFACEDESC2 desc = OverlayDesc();
    c.pfnSpoil(&desc);
    EXPECT_EQ(DDERR_INVALIDPARAMS, pDD->CreateSurface(&desc, &pSurface, nullptr));
    EXPECT_EQ(nullptr, pSurface);
  }
  EXPECT_EQ(DDERR_INVALIDPARAMS, pDD->CreateSurface(nullptr, &pSurface, nullptr));
  pDD->Release();
}
