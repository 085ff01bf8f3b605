// The Video Renderer without a screen: it takes 32-bit RGB, as a desktop of that depth does, and
// shows nothing, so a graph that renders a hidden preview runs as it would with a window.
#include "platform/dshow/formats.h"
#include "platform/dshow/renderer.h"
#include "platform/dshow/systemfilters.h"

namespace tx::dshow {

namespace {

class CVideoRenderer : public CBaseRenderer {
 public:
  CVideoRenderer(LPUNKNOWN outer, HRESULT* phr)
      : CBaseRenderer(CLSID_VideoRenderer, u"Video Renderer", outer, phr) {}
  HRESULT CheckMediaType(const CMediaType* mt) override {
    if (!mt || mt->majortype != MEDIATYPE_Video || mt->subtype != MEDIASUBTYPE_RGB32 ||
        mt->formattype != FORMAT_VideoInfo || mt->cbFormat < sizeof(VIDEOINFOHEADER) || !mt->pbFormat)
      return VFW_E_TYPE_NOT_ACCEPTED;
    return S_OK;
  }
  HRESULT DoRenderSample(IMediaSample*) override { return S_OK; }
};

}  // namespace

CUnknown* CreateVideoRenderer(LPUNKNOWN outer, HRESULT* phr) {
  return new (std::nothrow) CVideoRenderer(outer, phr);
}

}  // namespace tx::dshow
