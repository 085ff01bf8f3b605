// Stand-in of "Korvane Track Filter": passes any video through unchanged and keeps the motion
// detection settings it is given; nothing downstream reads a motion result.
#include "Interfaces/IKVMotionDetect.h"
#include "platform/dshow/baseclasses.h"

namespace {

class TrackFilter : public CTransInPlaceFilter, public IKVMotionDetect {
 public:
  TrackFilter(LPUNKNOWN outer, HRESULT* phr)
      : CTransInPlaceFilter(u"Korvane Track Filter", outer, CLSID_KVTrackFilter, phr, false) {}
  static CUnknown* CreateInstance(LPUNKNOWN outer, HRESULT* phr) { return new TrackFilter(outer, phr); }

  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IKVMotionDetect) return GetInterface(static_cast<IKVMotionDetect*>(this), ppv);
    return CTransInPlaceFilter::NonDelegatingQueryInterface(riid, ppv);
  }

  HRESULT CheckInputType(const CMediaType* mt) override {
    return mt && mt->majortype == MEDIATYPE_Video ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
  }
  HRESULT Transform(IMediaSample*) override { return S_OK; }

  HRESULT EnableMotionDetect(BOOL enable) override {
    m_bEnabled = enable != FALSE;
    return S_OK;
  }
  HRESULT SetMotionDetectParams(INT a, INT b, INT c, INT d, INT e, INT f, FLOAT g, FLOAT h,
                                INT* pair) override {
    m_params = {a, b, c, d, e, f, g, h};
    if (pair) {
      m_pair[0] = pair[0];
      m_pair[1] = pair[1];
    }
    return S_OK;
  }

 private:
  struct Params {
    INT a, b, c, d, e, f;
    FLOAT g, h;
  };
  bool m_bEnabled = false;
  Params m_params{0, 0, 50, 0, 0, 0, 1.0f, 1.0f};
  INT m_pair[2] = {};
};

const AMOVIESETUP_MEDIATYPE kTypes[] = {{&MEDIATYPE_Video, &GUID_NULL}};
const AMOVIESETUP_PIN kPins[] = {{u"Input", FALSE, FALSE, FALSE, FALSE, nullptr, nullptr, 1, kTypes},
                                 {u"Output", FALSE, TRUE, FALSE, FALSE, nullptr, nullptr, 1, kTypes}};
const AMOVIESETUP_FILTER kFilter = {&CLSID_KVTrackFilter, u"Korvane Track Filter", MERIT_DO_NOT_USE, 2,
                                    kPins};

}  // namespace

CFactoryTemplate g_Templates[] = {
    {u"Korvane Track Filter", &CLSID_KVTrackFilter, TrackFilter::CreateInstance, nullptr, &kFilter},
};
int g_cTemplates = sizeof(g_Templates) / sizeof(g_Templates[0]);

STDAPI DllRegisterServer() {
  return AMovieDllRegisterServer2(TRUE);
}

STDAPI DllUnregisterServer() {
  return AMovieDllRegisterServer2(FALSE);
}
