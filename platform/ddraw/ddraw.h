// DirectDraw 7 as far as a caller creates an overlay surface and holds it. Linux has no overlay
// planes to give a program, and nothing is ever shown on such a surface: the object and its
// surfaces are accepted and kept, and have no effect.
#pragma once

#include "platform/com/com.h"

constexpr HRESULT DD_OK = S_OK;
constexpr HRESULT DDERR_INVALIDPARAMS = E_INVALIDARG;
constexpr HRESULT DDERR_INVALIDOBJECT = TxHr(0x88760082);

// SetCooperativeLevel
constexpr DWORD DDSCL_FULLSCREEN = 0x00000001;
constexpr DWORD DDSCL_NORMAL = 0x00000008;
constexpr DWORD DDSCL_EXCLUSIVE = 0x00000010;

// DDSURFACEDESC2::dwFlags
constexpr DWORD DDSD_CAPS = 0x00000001;
constexpr DWORD DDSD_HEIGHT = 0x00000002;
constexpr DWORD DDSD_WIDTH = 0x00000004;
constexpr DWORD DDSD_BACKBUFFERCOUNT = 0x00000020;
constexpr DWORD DDSD_PIXELFORMAT = 0x00001000;

// DDSCAPS2::dwCaps
constexpr DWORD DDSCAPS_COMPLEX = 0x00000008;
constexpr DWORD DDSCAPS_FLIP = 0x00000010;
constexpr DWORD DDSCAPS_OVERLAY = 0x00000080;
constexpr DWORD DDSCAPS_PRIMARYSURFACE = 0x00000200;
constexpr DWORD DDSCAPS_VIDEOMEMORY = 0x00004000;

// DDPIXELFORMAT::dwFlags
constexpr DWORD DDPF_FOURCC = 0x00000004;

struct DDPIXELFORMAT {
  DWORD dwSize;
  DWORD dwFlags;
  DWORD dwFourCC;
  DWORD dwYUVBitCount;
};

struct DDSCAPS2 {
  DWORD dwCaps;
  DWORD dwCaps2;
  DWORD dwCaps3;
  DWORD dwCaps4;
};

struct DDSURFACEDESC2 {
  DWORD dwSize;
  DWORD dwFlags;
  DWORD dwHeight;
  DWORD dwWidth;
  DWORD dwBackBufferCount;
  DDPIXELFORMAT ddpfPixelFormat;
  DDSCAPS2 ddsCaps;
};

TX_GUID(IID_IDirectDraw7, 0x15E65EC0, 0x3B9C, 0x11D2, 0xB9, 0x2F, 0x00, 0x60, 0x97, 0x97, 0xEA, 0x5B);
TX_GUID(IID_IDirectDrawSurface7, 0x06675A80, 0x3B9B, 0x11D2, 0xB9, 0x2F, 0x00, 0x60, 0x97, 0x97, 0xEA, 0x5B);

struct IDirectDrawSurface7 : IUnknown {
  virtual HRESULT GetSurfaceDesc(DDSURFACEDESC2* pDesc) = 0;
};

struct IDirectDraw7 : IUnknown {
  virtual HRESULT SetCooperativeLevel(HWND hWnd, DWORD dwFlags) = 0;
  // A primary or overlay surface as described; the description must carry its caps, and an
  // overlay its size and pixel format.
  virtual HRESULT CreateSurface(DDSURFACEDESC2* pDesc, IDirectDrawSurface7** ppSurface, IUnknown* pOuter) = 0;
};

TX_DECLARE_IID(IDirectDraw7, IID_IDirectDraw7);
TX_DECLARE_IID(IDirectDrawSurface7, IID_IDirectDrawSurface7);

// Only the primary display (a null device GUID) and IID_IDirectDraw7 are offered.
HRESULT DirectDrawCreateEx(GUID* pDeviceGuid, void** ppDD, REFIID riid, IUnknown* pOuter);
