// The overlay surface the engine holds while initialised. Nothing draws on it; its result never
// changes Initialize's.
#include "KVFxRec/KVFxRec.h"

namespace {

// Creates and releases one DirectDraw overlay surface, kept in m_pOverlay. The DirectDraw object
// itself is needed only during CreateOverlay and is released there whether or not the surface was
// made. ReleaseOverlay nulls the pointer, so it can be called again, or without a surface.
constexpr DWORD kOverlayWidth = 720;
constexpr DWORD kOverlayHeight = 576;
constexpr DWORD kOverlayBackBuffers = 4;
// A FOURCC is stored low byte first: 0x55, 0x59, 0x56, 0x59 read as U, Y, V, Y.
constexpr DWORD kFourCCUYVY = 0x59565955;  // "UYVY"

}  // namespace

HRESULT KVFxRec::CreateOverlay() {
  Log(u"CreateOverlay");
  IDirectDraw7* pDirectDraw = nullptr;
  HRESULT hr = DirectDrawCreateEx(nullptr, reinterpret_cast<void**>(&pDirectDraw), IID_IDirectDraw7, nullptr);
  Log(u"DirectDrawCreateEx : hr = 0x%x", hr);
  if (FAILED(hr)) return hr;
  Log(u"m_pOverlay = %d", m_pOverlay ? 1 : 0);
  // CreateSurface overwrites m_pOverlay, so a surface from an earlier call must be released first
  // or its reference would be lost.
  if (m_pOverlay) ReleaseOverlay();
  hr = pDirectDraw->SetCooperativeLevel(m_hMessageWnd, DDSCL_NORMAL);
  // This result is only logged; hr is replaced by CreateSurface's below.
  Log(u"SetCooperativeLevel : hr = 0x%x", hr);

  DDSURFACEDESC2 desc = {};
  desc.dwSize = sizeof(desc);
  desc.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_BACKBUFFERCOUNT | DDSD_PIXELFORMAT;
  desc.dwWidth = kOverlayWidth;
  desc.dwHeight = kOverlayHeight;
  desc.dwBackBufferCount = kOverlayBackBuffers;
  desc.ddpfPixelFormat.dwSize = sizeof(desc.ddpfPixelFormat);
  desc.ddpfPixelFormat.dwFlags = DDPF_FOURCC;
  desc.ddpfPixelFormat.dwFourCC = kFourCCUYVY;
  desc.ddpfPixelFormat.dwYUVBitCount = 16;
  desc.ddsCaps.dwCaps = DDSCAPS_OVERLAY | DDSCAPS_FLIP | DDSCAPS_COMPLEX | DDSCAPS_VIDEOMEMORY;
  hr = pDirectDraw->CreateSurface(&desc, &m_pOverlay, nullptr);
  Log(u"CreateSurface : hr = 0x%x", hr);
  if (FAILED(hr)) m_pOverlay = nullptr;
  pDirectDraw->Release();
  return hr;
}

void KVFxRec::ReleaseOverlay() {
  Log(u"ReleaseOverlay");
  if (m_pOverlay) {
    m_pOverlay->Release();
    m_pOverlay = nullptr;
  }
}
