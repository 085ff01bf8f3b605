// The renderer of each type, the fall-back chain from the camera's output to it, and the placement
// of the picture, over a camera of the test's own whose output type is chosen per case.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Interfaces/KVEVRWindow.h"
#include "platform/dshow/renderer.h"
#include "platform/dshow/video_format.h"
#include "platform/dshow/video_window.h"
#include "tests/KVFxRec/Engine/EngineClient.h"
#include "tests/KVFxRec/Engine/EngineFixture.h"
#include "tests/support/hresult.h"
#include "tests/support/sandbox.h"

namespace kvtest {
namespace {

// Frame time in units of 100 ns: 10,000,000 / 30 = 333,333.
constexpr REFERENCE_TIME k30Fps = 333333;

// A Video Renderer that takes YUY2 only: no output of the colour space converter reaches it.
class CYuy2Renderer : public CBaseRenderer {
 public:
  static CUnknown* CreateInstance(LPUNKNOWN pUnk, HRESULT* phr) { return new CYuy2Renderer(pUnk, phr); }
  // It goes under the class id of the system's Video Renderer, so an engine asking for that class
  // can be given this one.
  CYuy2Renderer(LPUNKNOWN pUnk, HRESULT* phr) : CBaseRenderer(CLSID_VideoRenderer, u"YUY2 renderer", pUnk, phr) {}
  HRESULT CheckMediaType(const CMediaType* pmt) override {
    return pmt->majortype == MEDIATYPE_Video && pmt->subtype == MEDIASUBTYPE_YUY2 ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
  }
  // Samples are dropped: what matters is which connections the renderer accepts, not what it would
  // draw.
  HRESULT DoRenderSample(IMediaSample*) override { return S_OK; }
};
// The class id here is the one ClassOverride registers, so it decides which system class is
// hidden.
const CFactoryTemplate kYuy2RendererTemplate = {u"YUY2 renderer", &CLSID_VideoRenderer,
                                                CYuy2Renderer::CreateInstance, nullptr, nullptr};

// Hides the system's class behind the template's for the life of the object.
class ClassOverride {
 public:
  // AddRef takes this object's own reference, given back in the destructor. The registration is
  // known by the cookie, which is needed to revoke it.
  explicit ClassOverride(const CFactoryTemplate* pTemplate) : m_pFactory(new CClassFactory(pTemplate)) {
    m_pFactory->AddRef();
    CoRegisterClassObject(*pTemplate->m_ClsID, m_pFactory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &m_dwCookie);
  }
  // The class is revoked first, so that it can no longer be handed out by the time this object
  // lets go of the factory.
  ~ClassOverride() {
    CoRevokeClassObject(m_dwCookie);
    m_pFactory->Release();
  }
  // A copy would revoke the same cookie and release the same reference a second time.
  ClassOverride(const ClassOverride&) = delete;
  ClassOverride& operator=(const ClassOverride&) = delete;

 private:
  IClassFactory* m_pFactory;
  DWORD m_dwCookie = 0;
};

// SetUp makes no engine, because the camera's type has to be chosen first. Each test calls
// CameraOffers, then Make, then Initialize.
class VideoRendererTest : public KVFxRecTest {
 protected:
  void SetUp() override {
    KVFxRecTest::SetUp();
    ASSERT_TRUE(RegisterModules({"KVVideoRegulator.so", "KVEVRWindow.so"}));
  }

  // The camera offers one 320 x 240 type of the subtype.
  void CameraOffers(REFGUID subtype) {
    // The fixture owns the type, since the camera's configuration takes bare pointers to it.
    // Another call frees the previous type, so an engine made over that one should be gone by
    // then.
    m_pType = std::make_unique<CMediaType>();
    // The two compressed or packed types carry their four-character code; the RGB types carry 0,
    // the value for plain RGB.
    const DWORD dwCompression = subtype == MEDIASUBTYPE_YUY2   ? MAKEFOURCC('Y', 'U', 'Y', '2')
                                : subtype == MEDIASUBTYPE_MJPG ? MAKEFOURCC('M', 'J', 'P', 'G')
                                                               : 0;
    // YUY2 really has 16 bits a pixel, which makes 320 * 240 * 2 = 153,600 bytes a picture. MJPG
    // falls into the same last case, and its sample size is set separately below.
    const WORD wBits = subtype == MEDIASUBTYPE_RGB32 ? 32 : subtype == MEDIASUBTYPE_RGB24 ? 24 : 16;
    ASSERT_EQ(S_OK, tx::dshow::MakeVideoType(m_pType.get(), subtype, 320, 240, k30Fps, dwCompression, wBits));
    // A compressed picture has no fixed size, so the sample is given the room of an RGB24 picture:
    // 320 * 240 * 3 = 230,400 bytes.
    if (subtype == MEDIASUBTYPE_MJPG) m_pType->lSampleSize = 320 * 240 * 3;
    CameraConfig().caps = {m_pType.get()};
    CameraConfig().pCurrent = m_pType.get();
  }

  bool InGraph(LPCWSTR szName) {
    IBaseFilter* pFilter = nullptr;
    if (FAILED(m_pEngine->m_pGraph->FindFilterByName(szName, &pFilter)) || !pFilter) return false;
    pFilter->Release();
    return true;
  }

  // The renderer is found under the same name whatever its type, so the class id is what tells the
  // types apart. A missing filter leaves GUID_NULL, which equals none of the expected classes.
  CLSID RendererClass() {
    IBaseFilter* pFilter = nullptr;
    CLSID clsid = GUID_NULL;
    if (SUCCEEDED(m_pEngine->m_pGraph->FindFilterByName(u"Video Renderer", &pFilter)) && pFilter) {
      pFilter->GetClassID(&clsid);
      pFilter->Release();
    }
    return clsid;
  }

  std::unique_ptr<CMediaType> m_pType;
};

TEST_F(VideoRendererTest, EachRendererIsReachedThroughTheConvertersItNeeds) {
  struct Case {
    int nType;
    const GUID* pSubtype;
    const char* szWhat;
    // Only chooses between the two branches below: for a failing case the test asks for a failure,
    // not for this exact code.
    HRESULT hr;
    // Which helper filters must be in the graph after a successful start. Those marked false must
    // be absent, so a detour through a converter that was not needed fails too. The failing case
    // checks the trace instead, as its graph is emptied.
    bool bConverter, bRegulator, bDecompressor;
  };
  // The mixing renderers take the camera's RGB24 and YUY2, the Video Renderer and the EVR only
  // RGB32 (the EVR YUY2 too); the regulator takes YUY2, the decompressor MJPG. Pure preview
  // connects by type, so a regulator that cannot feed the renderer ends the chain.
  const Case cases[] = {
      {0, &MEDIASUBTYPE_RGB24, "VMR7 RGB24", S_OK, false, false, false},
      {1, &MEDIASUBTYPE_YUY2, "VMR9 YUY2", S_OK, false, false, false},
      {2, &MEDIASUBTYPE_RGB32, "VR RGB32", S_OK, false, false, false},
      {2, &MEDIASUBTYPE_RGB24, "VR RGB24", S_OK, true, false, false},
      {3, &MEDIASUBTYPE_RGB24, "EVR RGB24", S_OK, true, false, false},
      {3, &MEDIASUBTYPE_YUY2, "EVR YUY2", S_OK, false, false, false},
      {2, &MEDIASUBTYPE_YUY2, "VR YUY2", VFW_E_TYPE_NOT_ACCEPTED, false, true, false},
      {0, &MEDIASUBTYPE_MJPG, "VMR7 MJPG", S_OK, false, false, true},
      {2, &MEDIASUBTYPE_MJPG, "VR MJPG", S_OK, false, false, true},
  };
  // Indexed by the number given to SetVideoRenderer, so the order must follow it: 0 is VMR7, 1 is
  // VMR9, 2 is the Video Renderer and 3 is the EVR.
  const CLSID renderers[] = {CLSID_VideoMixingRenderer, CLSID_VideoMixingRenderer9, CLSID_VideoRenderer,
                             CLSID_EnhancedVideoRenderer};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szWhat);
    // Starts each case with an empty trace, so lines from the case before cannot satisfy the
    // search in the failing branch.
    TakeTrace();
    CameraOffers(*c.pSubtype);
    Make();
    ASSERT_EQ(S_OK, m_pRec->Initialize());
    ASSERT_EQ(S_OK, m_pRec->SetVideoRenderer(c.nType));
    const HRESULT hr = m_pRec->StartPreview(0);
    if (c.hr == S_OK) {
      EXPECT_HR_OK(hr) << std::hex << hr;
      EXPECT_TRUE(RendererClass() == renderers[c.nType]);
      // Only the EVR gets this filter beside it, so for types 0 to 2 it must be absent.
      EXPECT_EQ(c.nType == 3, InGraph(u"Korvane EVR Window"));
      EXPECT_EQ(c.bConverter, InGraph(u"Colour Space Converter"));
      EXPECT_EQ(c.bRegulator, InGraph(u"Korvane Video Regulator"));
      EXPECT_EQ(c.bDecompressor, InGraph(u"AVI Decompressor"));
      EXPECT_EQ(S_OK, m_pRec->StopPreview());
    } else {
      // The Video Renderer with YUY2 gets here: the camera connects to the regulator, the
      // regulator cannot feed the renderer, and the chain ends there.
      EXPECT_HR_FAILED(hr) << std::hex << hr;
      bool bRegulatorFailed = false, bDecompressorTried = false;
      for (const std::string& line : TakeTrace()) {
        // Matched as a prefix because the line goes on with the error code.
        bRegulatorFailed |= line.rfind("Connect Korvane Video Regulator and video renderer Failed with code", 0) == 0;
        bDecompressorTried |= line.find("AVI Decompressor") != std::string::npos;
      }
      EXPECT_TRUE(bRegulatorFailed);
      EXPECT_FALSE(bDecompressorTried) << "once the source is connected no later step is tried";
      int nStatus = -1;
      m_pRec->GetCurrentState(&nStatus);
      EXPECT_EQ(0, nStatus);
      EXPECT_FALSE(InGraph(u"Video Renderer")) << "a failed start leaves an empty graph";
    }
    // The engine is shut down and released before the next case replaces the camera's type and
    // makes another.
    m_pRec->Uninitialize();
    m_pRec.Release();
  }
}

TEST_F(VideoRendererTest, SeamlessPreviewPutsAConverterBehindARegulatorTheRendererRefuses) {
  // The tee's second output is connected by name, so the chain goes on past the regulator.
  ASSERT_TRUE(RegisterModules({"KVWMVDump.so"}));
  UseClasses(true, false);
  CameraOffers(MEDIASUBTYPE_YUY2);
  Make();
  ASSERT_EQ(S_OK, m_pRec->Initialize());
  // The same renderer and camera type as the "VR YUY2" case above, which fails in pure preview.
  // Here the start succeeds, because a converter is put between the regulator and the renderer.
  ASSERT_EQ(S_OK, m_pRec->SetVideoRenderer(2));
  TakeTrace();
  ASSERT_HR_OK(m_pRec->StartSeamlessPreview(0));
  EXPECT_TRUE(InGraph(u"Korvane Video Regulator"));
  EXPECT_TRUE(InGraph(u"Colour Space Converter"));
  EXPECT_FALSE(InGraph(u"AVI Decompressor"));
  // Shows the order of attempts: the converter was tried on the camera's output first, and the one
  // found in the graph was added after the regulator had been taken.
  EXPECT_TRUE(Traced("Color Space Converter also failed, try Korvane Video Regulator then"));
  // StopPreview is accepted for a seamless preview as well.
  EXPECT_EQ(S_OK, m_pRec->StopPreview());
}

TEST_F(VideoRendererTest, AConverterThatTheRendererRefusesEndsTheChainBeforeTheRegulator) {
  // By type (pure preview) and by pin name (seamless preview) alike.
  ASSERT_TRUE(RegisterModules({"KVWMVDump.so"}));
  UseClasses(true, false);
  // Declared outside the loop, so both passes get the YUY2 renderer. The system's class is back
  // when the test ends.
  const ClassOverride renderer(&kYuy2RendererTemplate);
  // RGB24 makes the chain stop in the middle: the renderer refuses it directly, the converter
  // accepts it, and then the renderer refuses everything the converter can put out.
  CameraOffers(MEDIASUBTYPE_RGB24);
  for (const bool bSeamless : {false, true}) {
    SCOPED_TRACE(bSeamless ? "seamless" : "pure");
    Make();
    ASSERT_EQ(S_OK, m_pRec->Initialize());
    ASSERT_EQ(S_OK, m_pRec->SetVideoRenderer(2));
    TakeTrace();
    const HRESULT hr = bSeamless ? m_pRec->StartSeamlessPreview(0) : m_pRec->StartPreview(0);
    EXPECT_HR_FAILED(hr) << std::hex << hr;
    bool bConverterTried = false, bConverterRefused = false, bLaterStep = false;
    for (const std::string& line : TakeTrace()) {
      // Both fragments must be in the same line. They are searched for separately, so the text
      // around and between them is left open.
      bConverterTried |= line.find("and video renderer failed with") != std::string::npos &&
                         line.find("try Color Space Converter first") != std::string::npos;
      bConverterRefused |= line.rfind("Connect Color Space Converter and video renderer Failed with code", 0) == 0;
      // Any mention of the regulator or the decompressor counts, even a failed attempt, since the
      // graph is emptied afterwards and could not show one.
      bLaterStep |= line.find("Korvane Video Regulator") != std::string::npos ||
                    line.find("AVI Decompressor") != std::string::npos;
    }
    EXPECT_TRUE(bConverterTried);
    EXPECT_TRUE(bConverterRefused);
    EXPECT_FALSE(bLaterStep) << "the converter took the camera's output, so no later step is tried";
    int nStatus = -1;
    m_pRec->GetCurrentState(&nStatus);
    EXPECT_EQ(0, nStatus);
    EXPECT_FALSE(InGraph(u"Colour Space Converter")) << "a failed start leaves an empty graph";
    EXPECT_FALSE(InGraph(u"Video Renderer"));
    m_pRec->Uninitialize();
    m_pRec.Release();
  }
}

TEST_F(VideoRendererTest, TheVideoWindowTakesTheOwnerPositionAndRectangles) {
  CameraOffers(MEDIASUBTYPE_RGB24);
  Make();
  ASSERT_EQ(S_OK, m_pRec->Initialize());
  // Before a preview has started there is no video window to update.
  EXPECT_EQ(E_UNEXPECTED, m_pRec->UpdateVideoWindow());
  WNDCLASSW wc = {};
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = u"VideoRendererTestOwner";
  RegisterClassW(&wc);
  // The owner is a hidden popup of the test's own, shared by all four renderers and destroyed
  // after the last preview has stopped.
  const HWND hOwner = CreateWindowExW(0, wc.lpszClassName, u"", WS_POPUP, 0, 0, 400, 300, nullptr, nullptr,
                                      nullptr, nullptr);
  ASSERT_TRUE(hOwner);

  // One engine serves all four types, and the expectations in the loop are the same for each.
  for (int nType = 0; nType < 4; ++nType) {
    SCOPED_TRACE(nType);
    // Puts back the defaults, because the engine still holds the owner and rectangles of the
    // previous pass. A width and height of -1 are the default for the two picture rectangles.
    ASSERT_EQ(S_OK, m_pRec->SetVideoRenderer(nType));
    ASSERT_EQ(S_OK, m_pRec->SetVideoWindow(nullptr));
    ASSERT_EQ(S_OK, m_pRec->SetVideoWindowPosition(0, 0, 0, 0));
    ASSERT_EQ(S_OK, m_pRec->SetSourcePosition(0, 0, -1, -1));
    ASSERT_EQ(S_OK, m_pRec->SetDestinationPosition(0, 0, -1, -1));
    ASSERT_HR_OK(m_pRec->StartPreview(0));
    CComPtr<IVideoWindow> pWindow;
    ASSERT_EQ(S_OK, m_pEngine->m_pGraph->QueryInterface(IID_IVideoWindow, reinterpret_cast<void**>(&pWindow)));
    // -1 is no width the window could answer, so the 0 expected below must come from the call. The
    // owner starts at 1 for the same reason.
    LONG lValue = -1;
    pWindow->get_Width(&lValue);
    EXPECT_EQ(0, lValue) << "the default position gives a zero-sized window";
    OAHWND owner = 1;
    pWindow->get_Owner(&owner);
    EXPECT_EQ(0, owner);

    // The client places it and asks for an update while previewing.
    ASSERT_EQ(S_OK, m_pRec->SetVideoWindow(hOwner));
    ASSERT_EQ(S_OK, m_pRec->SetVideoWindowPosition(10, 20, 160, 120));
    // The source is the upper left quarter of the 320 x 240 picture. The destination, 80 x 60 at
    // (5, 5), ends at (85, 65) and so lies inside the 160 x 120 window. All the rectangles differ,
    // so mixing them up would show.
    ASSERT_EQ(S_OK, m_pRec->SetSourcePosition(0, 0, 160, 120));
    ASSERT_EQ(S_OK, m_pRec->SetDestinationPosition(5, 5, 80, 60));
    // The preview keeps running while the owner, the window's position and both rectangles are
    // applied to it.
    EXPECT_EQ(S_OK, m_pRec->UpdateVideoWindow());
    pWindow->get_Owner(&owner);
    EXPECT_EQ(reinterpret_cast<OAHWND>(hOwner), owner);
    LONG lStyle = 0, lVisible = 0, lAutoShow = -1, lLeft = 0, lTop = 0, lWidth = 0, lHeight = 0;
    pWindow->get_WindowStyle(&lStyle);
    pWindow->get_Visible(&lVisible);
    pWindow->get_AutoShow(&lAutoShow);
    pWindow->get_Left(&lLeft);
    pWindow->get_Top(&lTop);
    pWindow->get_Width(&lWidth);
    pWindow->get_Height(&lHeight);
    // The style is compared whole, so no other style bit may be left beside WS_CHILD.
    EXPECT_EQ(static_cast<LONG>(WS_CHILD), lStyle);
    EXPECT_NE(0, lVisible);
    // AutoShow starts at -1, the value for true in this interface, so 0 proves that it was
    // answered and is off.
    EXPECT_EQ(0, lAutoShow);
    EXPECT_EQ((std::vector<LONG>{10, 20, 160, 120}), (std::vector<LONG>{lLeft, lTop, lWidth, lHeight}));
    CComPtr<IBasicVideo> pVideo;
    ASSERT_EQ(S_OK, m_pEngine->m_pGraph->QueryInterface(IID_IBasicVideo, reinterpret_cast<void**>(&pVideo)));
    LONG r[4] = {};
    // The values come as left, top, width and height, not as right and bottom edges.
    pVideo->GetSourcePosition(&r[0], &r[1], &r[2], &r[3]);
    EXPECT_EQ((std::vector<LONG>{0, 0, 160, 120}), (std::vector<LONG>(r, r + 4)));
    pVideo->GetDestinationPosition(&r[0], &r[1], &r[2], &r[3]);
    EXPECT_EQ((std::vector<LONG>{5, 5, 80, 60}), (std::vector<LONG>(r, r + 4)));
    // The Enhanced Video Renderer answers none of it itself: the filter beside it does.
    if (nType == 3) {
      IBaseFilter* pRenderer = nullptr;
      ASSERT_EQ(S_OK, m_pEngine->m_pGraph->FindFilterByName(u"Video Renderer", &pRenderer));
      IVideoWindow* pOwn = nullptr;
      // The graph answered for IVideoWindow above, yet the renderer itself does not have it. The
      // failed query gives no reference, so pOwn needs no release.
      EXPECT_EQ(E_NOINTERFACE, pRenderer->QueryInterface(IID_IVideoWindow, reinterpret_cast<void**>(&pOwn)));
      pRenderer->Release();
    }
    // The test lets go of the graph's interfaces before StopPreview takes the graph apart.
    pWindow.Release();
    pVideo.Release();
    ASSERT_EQ(S_OK, m_pRec->StopPreview());
  }
  DestroyWindow(hOwner);
}

TEST_F(VideoRendererTest, ARegistryRendererWinsOverTheClientsChoice) {
  // Set before the engine is made, so the value is there whenever the engine reads it. The number
  // follows the same order as SetVideoRenderer: 1 is VMR9.
  SetEngineSwitch(u"PreferedVideoRenderer", 1);
  CameraOffers(MEDIASUBTYPE_RGB24);
  Make();
  ASSERT_EQ(S_OK, m_pRec->Initialize());
  // S_FALSE tells the client that its choice, the EVR, was not put into effect. The class checked
  // after the start is still that of VMR9.
  EXPECT_EQ(S_FALSE, m_pRec->SetVideoRenderer(3));
  ASSERT_HR_OK(m_pRec->StartPreview(0));
  EXPECT_TRUE(RendererClass() == CLSID_VideoMixingRenderer9);
  EXPECT_EQ(S_OK, m_pRec->StopPreview());
}

}  // namespace
}  // namespace kvtest
