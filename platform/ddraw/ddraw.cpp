#include "platform/ddraw/ddraw.h"

#include <atomic>
#include <new>

namespace {

// A reference-counted object answering one interface besides IUnknown.
template <typename Interface>
class RefCounted : public Interface {
 public:
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == TxIidOf<Interface>::value) {
      *ppv = static_cast<Interface*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return static_cast<ULONG>(++m_refs); }
  ULONG Release() override {
    const LONG left = --m_refs;
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
  }

 protected:
  virtual ~RefCounted() = default;

 private:
  std::atomic<LONG> m_refs{1};
};

class Surface final : public RefCounted<IDirectDrawSurface7> {
 public:
  explicit Surface(const DDSURFACEDESC2& desc) : m_desc(desc) {}
  HRESULT GetSurfaceDesc(DDSURFACEDESC2* pDesc) override {
    if (!pDesc || pDesc->dwSize != sizeof(DDSURFACEDESC2)) return DDERR_INVALIDPARAMS;
    *pDesc = m_desc;
    return DD_OK;
  }

 private:
  DDSURFACEDESC2 m_desc;
};

class DirectDraw final : public RefCounted<IDirectDraw7> {
 public:
  HRESULT SetCooperativeLevel(HWND, DWORD dwFlags) override {
    const bool normal = (dwFlags & DDSCL_NORMAL) != 0;
    const bool exclusive = (dwFlags & (DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN)) != 0;
    if (normal == exclusive) return DDERR_INVALIDPARAMS;
    m_bLevelSet = true;
    return DD_OK;
  }

  HRESULT CreateSurface(DDSURFACEDESC2* pDesc, IDirectDrawSurface7** ppSurface, IUnknown* pOuter) override {
    if (!ppSurface) return DDERR_INVALIDPARAMS;
    *ppSurface = nullptr;
    if (pOuter || !pDesc || pDesc->dwSize != sizeof(DDSURFACEDESC2) || !(pDesc->dwFlags & DDSD_CAPS))
      return DDERR_INVALIDPARAMS;
    if (!m_bLevelSet) return DDERR_INVALIDOBJECT;
    if (pDesc->ddsCaps.dwCaps & DDSCAPS_OVERLAY) {
      const DWORD needed = DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
      if ((pDesc->dwFlags & needed) != needed || pDesc->dwWidth == 0 || pDesc->dwHeight == 0)
        return DDERR_INVALIDPARAMS;
    }
    auto* surface = new (std::nothrow) Surface(*pDesc);
    if (!surface) return E_OUTOFMEMORY;
    *ppSurface = surface;
    return DD_OK;
  }

 private:
  bool m_bLevelSet = false;
};

}  // namespace

HRESULT DirectDrawCreateEx(GUID* pDeviceGuid, void** ppDD, REFIID riid, IUnknown* pOuter) {
  if (!ppDD) return DDERR_INVALIDPARAMS;
  *ppDD = nullptr;
  if (pOuter || pDeviceGuid || riid != IID_IDirectDraw7) return DDERR_INVALIDPARAMS;
  auto* object = new (std::nothrow) DirectDraw();
  if (!object) return E_OUTOFMEMORY;
  *ppDD = static_cast<IDirectDraw7*>(object);
  return DD_OK;
}
