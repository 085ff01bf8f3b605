/*
 * Replaces the camera filter and the WMV writer with fakes: a FakeClasses object registers a class
 * factory for each with COM, so creating either class in this process yields a fake. A test fills
 * the shared CameraConfig(), constructs FakeClasses, lets the engine create its objects, then
 * reaches them through LastCamera() and LastWriter(). The camera and its pin read the
 * configuration afresh on each call, except that the presence of the pin is settled once, at
 * construction.
 */
#include "tests/KVFxRec/Engine/FakeCamera.h"

#include <algorithm>

namespace kvtest {

namespace {

// Not owning: the newest camera puts itself here and clears it on destruction. With A then B
// alive, destroying A leaves B here, while destroying B first leaves null even though A still
// lives.
CFakeCamera* g_pLastCamera = nullptr;
CFakeWriter* g_pLastWriter = nullptr;

// A non-null result is a separate allocation that the receiver frees with DeleteMediaType, so the
// configuration's own media types stay untouched.
AM_MEDIA_TYPE* CopyOrNull(const AM_MEDIA_TYPE* pmt) {
  return pmt ? CreateMediaType(pmt) : nullptr;
}

const CFactoryTemplate kCameraTemplate = {u"Fake camera", &CLSID_KVWebCameraSource,
                                          CFakeCamera::CreateInstance, nullptr, nullptr};
const CFactoryTemplate kWriterTemplate = {u"Fake writer", &CLSID_KVWMVDump, CFakeWriter::CreateInstance,
                                          nullptr, nullptr};

}  // namespace

CFakeCamera* LastCamera() {
  return g_pLastCamera;
}

CFakeWriter* LastWriter() {
  return g_pLastWriter;
}

// The function-local static lives until the process ends, so settings made by one test remain for
// the next unless they are reset.
FakeCameraConfig& CameraConfig() {
  static FakeCameraConfig config;
  return config;
}

CFakeCameraPin::CFakeCameraPin(HRESULT* phr, CSource* pFilter)
    : CSourceStream(u"Fake camera pin", phr, pFilter, u"Capture") {}

HRESULT CFakeCameraPin::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IAMStreamConfig) return GetInterface(static_cast<IAMStreamConfig*>(this), ppv);
  return CSourceStream::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CFakeCameraPin::CheckMediaType(const CMediaType* pmt) {
  return pmt && pmt->majortype == MEDIATYPE_Video ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

// A null entry ends the enumeration just as the end of the list does: with caps {A, null, B},
// position 0 gives A and position 1 says no more items, while GetStreamCaps still answers index 2
// with B.
HRESULT CFakeCameraPin::GetMediaType(int nPosition, CMediaType* pmt) {
  const FakeCameraConfig& config = CameraConfig();
  if (nPosition < 0 || nPosition >= static_cast<int>(config.caps.size()) || !config.caps[nPosition])
    return VFW_S_NO_MORE_ITEMS;
  *pmt = *config.caps[static_cast<size_t>(nPosition)];
  return S_OK;
}

HRESULT CFakeCameraPin::DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pRequest) {
  if (!pAlloc || !pRequest) return E_POINTER;
  pRequest->cBuffers = 1;
  // A format without a sample size gets 1 << 20 = 1048576 bytes; one that states 921600 gets
  // exactly that.
  pRequest->cbBuffer = m_mt.lSampleSize > 0 ? static_cast<LONG>(m_mt.lSampleSize) : 1 << 20;
  ALLOCATOR_PROPERTIES actual = {};
  return pAlloc->SetProperties(pRequest, &actual);
}

// Only recorded: GetFormat keeps answering from pCurrent, so a format set here shows up in
// m_SetFormats alone.
HRESULT CFakeCameraPin::SetFormat(AM_MEDIA_TYPE* pmt) {
  if (!pmt) return E_POINTER;
  m_SetFormats.emplace_back(*pmt);
  return S_OK;
}

HRESULT CFakeCameraPin::GetFormat(AM_MEDIA_TYPE** ppmt) {
  if (!ppmt) return E_POINTER;
  *ppmt = CopyOrNull(CameraConfig().pCurrent);
  return *ppmt ? S_OK : E_FAIL;
}

HRESULT CFakeCameraPin::GetNumberOfCapabilities(int* pnCount, int* pnSize) {
  *pnCount = static_cast<int>(CameraConfig().caps.size());
  *pnSize = CameraConfig().nCapsSize;
  return S_OK;
}

HRESULT CFakeCameraPin::GetStreamCaps(int nIndex, AM_MEDIA_TYPE** ppmt, BYTE* pCaps) {
  const FakeCameraConfig& config = CameraConfig();
  if (nIndex < 0 || nIndex >= static_cast<int>(config.caps.size())) return E_INVALIDARG;
  // Cleared at full structure size whatever nCapsSize reports, so pCaps must have room for a whole
  // VIDEO_STREAM_CONFIG_CAPS.
  std::memset(pCaps, 0, sizeof(VIDEO_STREAM_CONFIG_CAPS));
  *ppmt = CopyOrNull(config.caps[static_cast<size_t>(nIndex)]);
  return S_OK;
}

CUnknown* CFakeCamera::CreateInstance(LPUNKNOWN pUnk, HRESULT* phr) {
  return new CFakeCamera(pUnk, phr);
}

CFakeCamera::CFakeCamera(LPUNKNOWN pUnk, HRESULT* phr)
    : CSource(u"Fake camera", pUnk, CLSID_KVWebCameraSource, phr) {
  // The pin's base constructor adds it to this filter, which then owns it; m_pPin is only a
  // shortcut to it.
  if (!CameraConfig().bNoPin) m_pPin = new CFakeCameraPin(phr, this);
  g_pLastCamera = this;
}

CFakeCamera::~CFakeCamera() {
  if (g_pLastCamera == this) g_pLastCamera = nullptr;
}

HRESULT CFakeCamera::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  const auto& refused = CameraConfig().refused;
  // Checked before anything else, so a test can also refuse interfaces of the base filter, such as
  // IBaseFilter.
  if (std::find(refused.begin(), refused.end(), riid) != refused.end()) {
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  if (riid == IID_ISetWebCameraProperty) return GetInterface(static_cast<ISetWebCameraProperty*>(this), ppv);
  if (riid == IID_IWebCamEffectSetting) return GetInterface(static_cast<IWebCamEffectSetting*>(this), ppv);
  if (riid == IID_IStillStreamConfig) return GetInterface(static_cast<IStillStreamConfig*>(this), ppv);
  if (riid == IID_ITimeStampMaker) return GetInterface(static_cast<ITimeStampMaker*>(this), ppv);
  if (riid == IID_IFreeHandDrawer) return GetInterface(static_cast<IFreeHandDrawer*>(this), ppv);
  if (riid == IID_IKVMotionDetect) return GetInterface(static_cast<IKVMotionDetect*>(this), ppv);
  if (riid == IID_IAMVideoProcAmp && !CameraConfig().bNoProcAmp)
    return GetInterface(static_cast<IAMVideoProcAmp*>(this), ppv);
  return CSource::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CFakeCamera::GetRange(LONG p, LONG* pMin, LONG* pMax, LONG* pStep, LONG* pDef, LONG* pCaps) {
  if (p != VideoProcAmp_Brightness) return E_PROP_ID_UNSUPPORTED;
  *pMin = 0;
  *pMax = 255;
  *pStep = 1;
  *pDef = 128;
  *pCaps = VideoProcAmp_Flags_Manual;
  return S_OK;
}

HRESULT CFakeCamera::Set(LONG p, LONG v, LONG) {
  if (p != VideoProcAmp_Brightness) return E_PROP_ID_UNSUPPORTED;
  // Stored without clamping to the range GetRange reports: after Set with 300, Get answers 300.
  m_lBrightness = v;
  return S_OK;
}

HRESULT CFakeCamera::Get(LONG p, LONG* pv, LONG* pf) {
  if (p != VideoProcAmp_Brightness) return E_PROP_ID_UNSUPPORTED;
  *pv = m_lBrightness;
  *pf = VideoProcAmp_Flags_Manual;
  return S_OK;
}

HRESULT CFakeCamera::IsStillStreamSupported(BYTE* pbSupported) {
  if (m_bScripted) return static_cast<HRESULT>(Record("IsStillStreamSupported", Describe(pbSupported)));
  *pbSupported = CameraConfig().bStillSupported;
  return S_OK;
}

HRESULT CFakeCamera::SetStillStreamFormat(AM_MEDIA_TYPE* pmt) {
  if (m_bScripted) return static_cast<HRESULT>(Record("SetStillStreamFormat", Describe(pmt)));
  // The format is kept before the configured result is returned, so a refused format still appears
  // in m_StillFormats.
  m_StillFormats.emplace_back(*pmt);
  return CameraConfig().hrSetStillFormat;
}

HRESULT CFakeCamera::GetStillStreamFormat(AM_MEDIA_TYPE** ppmt) {
  if (m_bScripted) return static_cast<HRESULT>(Record("GetStillStreamFormat", Describe(ppmt)));
  *ppmt = CopyOrNull(CameraConfig().pStillCurrent);
  return *ppmt ? S_OK : E_FAIL;
}

HRESULT CFakeCamera::GetStillNumberOfCapabilities(INT* pnCount, INT* pnSize) {
  if (m_bScripted)
    return static_cast<HRESULT>(Record("GetStillNumberOfCapabilities", Describe(pnCount, pnSize)));
  *pnCount = static_cast<INT>(CameraConfig().stillCaps.size());
  *pnSize = sizeof(VIDEO_STREAM_CONFIG_CAPS);
  return S_OK;
}

HRESULT CFakeCamera::GetStillStreamCaps(INT nIndex, AM_MEDIA_TYPE** ppmt, BYTE* pCaps) {
  if (m_bScripted) return static_cast<HRESULT>(Record("GetStillStreamCaps", Describe(nIndex, ppmt, pCaps)));
  const FakeCameraConfig& config = CameraConfig();
  // In this mode pCaps is left as the caller had it, unlike in the pin's GetStreamCaps, which
  // zeroes it.
  if (nIndex < 0 || nIndex >= static_cast<INT>(config.stillCaps.size())) return E_INVALIDARG;
  *ppmt = CopyOrNull(config.stillCaps[static_cast<size_t>(nIndex)]);
  return S_OK;
}

CUnknown* CFakeWriter::CreateInstance(LPUNKNOWN pUnk, HRESULT* phr) {
  auto* pWriter = new CFakeWriter(pUnk, phr);
  // Set here and not in the constructor, so a writer built directly is not seen by LastWriter().
  g_pLastWriter = pWriter;
  return pWriter;
}

CFakeWriter::~CFakeWriter() {
  if (g_pLastWriter == this) g_pLastWriter = nullptr;
}

HRESULT CFakeWriter::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IKVWMVDump) return GetInterface(static_cast<IKVWMVDump*>(this), ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CFakeWriter::SetProfile(const KVWMVDumpProfile* pProfile) {
  m_Profiles.push_back(*pProfile);
  return S_OK;
}

HRESULT CFakeWriter::SetInterval(LONGLONG llInterval) {
  m_llInterval = llInterval;
  return S_OK;
}

HRESULT CFakeWriter::GetInterval(LONGLONG* pllInterval) {
  *pllInterval = m_llInterval;
  return S_OK;
}

FakeClasses::FakeClasses(bool bCamera, bool bWriter) {
  CoInitialize(nullptr);
  auto add = [this](const CFactoryTemplate* pTemplate) {
    auto* pFactory = new CClassFactory(pTemplate);
    // The factory starts with a count of zero; this reference belongs to FakeClasses and is given
    // back in its destructor.
    pFactory->AddRef();
    DWORD dwCookie = 0;
    CoRegisterClassObject(*pTemplate->m_ClsID, pFactory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &dwCookie);
    m_cookies.push_back(dwCookie);
    m_factories.push_back(pFactory);
  };
  if (bCamera) add(&kCameraTemplate);
  if (bWriter) add(&kWriterTemplate);
}

FakeClasses::~FakeClasses() {
  // Revoked first, so that COM stops handing out a factory before this object drops its own
  // reference.
  for (DWORD dwCookie : m_cookies) CoRevokeClassObject(dwCookie);
  for (IClassFactory* pFactory : m_factories) pFactory->Release();
}

}  // namespace kvtest
