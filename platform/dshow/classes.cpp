// The table of system classes that CoCreateInstance finds in every process using the layer.
#include "platform/dshow/amfilter.h"
#include "platform/dshow/camera_pages.h"
#include "platform/dshow/system_filters.h"
#include "platform/dshow/video_window.h"

namespace tx::dshow {
namespace {

const CFactoryTemplate kSystemClasses[] = {
    {u"Filter Graph", &CLSID_FilterGraph, CreateFilterGraph, nullptr, nullptr},
    {u"System Clock", &CLSID_SystemClock, CreateSystemClock, nullptr, nullptr},
    {u"Memory Allocator", &CLSID_MemoryAllocator, CMemAllocator::CreateInstance, nullptr, nullptr},
    {u"SampleGrabber", &CLSID_SampleGrabber, CreateSampleGrabber, nullptr, nullptr},
    {u"Null Renderer", &CLSID_NullRenderer, CreateNullRenderer, nullptr, nullptr},
    {u"Video Renderer", &CLSID_VideoRenderer, CreateVideoRenderer, nullptr, nullptr},
    {u"Video Mixing Renderer 7", &CLSID_VideoMixingRenderer, CreateVideoMixingRenderer7, nullptr, nullptr},
    {u"Video Mixing Renderer 9", &CLSID_VideoMixingRenderer9, CreateVideoMixingRenderer9, nullptr, nullptr},
    {u"Enhanced Video Renderer", &CLSID_EnhancedVideoRenderer, CreateEnhancedVideoRenderer, nullptr, nullptr},
    {u"DSound Audio Renderer", &CLSID_DSoundRender, CreateDSoundRenderer, nullptr, nullptr},
    {u"File Source (Async.)", &CLSID_AsyncReader, CreateAsyncReader, nullptr, nullptr},
    {u"Wave Parser", &CLSID_WAVEParser, CreateWaveParser, nullptr, nullptr},
    {u"ACM Wrapper", &CLSID_ACMWrapper, CreateAcmWrapper, nullptr, nullptr},
    {u"Infinite Pin Tee Filter", &CLSID_InfTee, CreateInfTee, nullptr, nullptr},
    {u"Colour Space Converter", &CLSID_Colour, CreateColourConverter, nullptr, nullptr},
    {u"AVI Decompressor", &CLSID_AVIDec, CreateAviDecompressor, nullptr, nullptr},
    {u"Filter Mapper2", &CLSID_FilterMapper2, CreateFilterMapper, nullptr, nullptr},
    {u"Capture Graph Builder 2", &CLSID_CaptureGraphBuilder2, CreateCaptureGraphBuilder, nullptr, nullptr},
    {u"Video Proc Amp Property Page", &CLSID_TxVideoProcAmpPage, CreateVideoProcAmpPage, nullptr, nullptr},
    {u"Camera Control Property Page", &CLSID_TxCameraControlPage, CreateCameraControlPage, nullptr, nullptr},
};

}  // namespace

bool RegisterSystemClasses() {
  static const bool done = [] {
    for (const CFactoryTemplate& templ : kSystemClasses) {
      auto* factory = new CClassFactory(&templ);
      factory->AddRef();
      DWORD cookie = 0;
      CoRegisterClassObject(*templ.m_ClsID, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie);
      factory->Release();
    }
    return true;
  }();
  return done;
}

IReferenceClock* SharedSystemClock() {
  static IReferenceClock* clock = [] {
    HRESULT hr = S_OK;
    CUnknown* object = CreateSystemClock(nullptr, &hr);
    IReferenceClock* c = nullptr;
    object->NonDelegatingQueryInterface(IID_IReferenceClock, reinterpret_cast<void**>(&c));
    return c;
  }();
  return clock;
}

}  // namespace tx::dshow
